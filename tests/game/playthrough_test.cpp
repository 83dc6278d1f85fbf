// Whole games played headless by key events alone. Under the sanitizer build these also prove
// that a game's memory is released exactly once, however it ends.
#include <gtest/gtest.h>

#include "autoplayer/autoplayer.h"
#include "battle/outcome.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

// A seed for which the computer player wins, with the generator as at program start.
constexpr uint32_t WINNING_SEED = 42;
// One for which it loses a battle early on.
constexpr uint32_t LOSING_SEED = 1;
constexpr uint64_t PASS_LIMIT = 3'000'000;

struct Playthrough : ::testing::Test {
    HeadlessGame g;
    void SetUp() override {
        headless().record_frames = false;
    }
    void TearDown() override {
        set_calendar_clock(nullptr);
    }
};

TEST_F(Playthrough, TheComputerPlayerWinsTheWholeGame) {
    autoplayer_set_seed(WINNING_SEED);
    const PlayResult r = autoplay(g.engine, PASS_LIMIT);
    EXPECT_TRUE(r.won) << "stopped: " << r.stopped_at << " on level " << r.deepest_level
                       << " after " << r.battles_won << " battles won";
    EXPECT_EQ(r.deepest_level, 7);
    EXPECT_EQ(r.battles_lost, 0);
    EXPECT_GT(r.battles_won, 0);
    // Once the victory message is gone, the title shows the winner letter.
    g.passes(2);
    EXPECT_EQ(screen_text(g.engine->screen, 1, 0, 17), "| Hi there Winner,");
}

TEST_F(Playthrough, ALostGameIsReleasedAndANewOneStarts) {
    autoplayer_set_seed(LOSING_SEED);
    const PlayResult r = autoplay(g.engine, PASS_LIMIT);
    ASSERT_EQ(r.battles_lost, 1) << r.stopped_at;
    ASSERT_EQ(game.current_scene.draw, lost_draw);
    g.passes(2);
    g.tap(KEY_ENTER); // the lost box: the game is released, the title comes back
    EXPECT_EQ(game.current_scene.draw, title_draw);
    EXPECT_EQ(game.levels_generated, 0);
    EXPECT_EQ(game.arena.codes, nullptr);
    g.passes(2);
    EXPECT_EQ(screen_text(g.engine->screen, 1, 0, 21), "| Hi there Adventurer,");
    g.tap(KEY_ENTER); // a new game, whose memory the close handler releases at the end
    EXPECT_EQ(game.current_scene.draw, world_draw);
    EXPECT_EQ(game.levels_generated, 1);
    g.passes(10);
}

} // namespace
