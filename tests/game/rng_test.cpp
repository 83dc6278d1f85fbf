/*
 * Pins the generator's arithmetic: state times 1103515245 plus 12345, modulo 2^32, with bits 16 to
 * 30 as the draw, so state 1 gives 1103527590 >> 16 = 16838.
 */
#include "game/rng.h"

#include <gtest/gtest.h>

namespace {

TEST(RngDraw, StepsFromTheStartState) {
    rng.state = 1;
    EXPECT_EQ(rng_draw(), 16838u);
    EXPECT_EQ(rng.state, 1103527590u);
}

TEST(RngDraw, WrapsModulo32BitsAndKeeps15Bits) {
    rng.state = 0xffffffffu;
    const uint32_t want_state = 0xffffffffu * 1103515245u + 12345u;
    const uint32_t r = rng_draw();
    EXPECT_EQ(rng.state, want_state);
    EXPECT_EQ(r, (want_state >> 16) & 0x7fffu);
    EXPECT_LT(r, 32768u);
    rng.state = 1;
}

} // namespace
