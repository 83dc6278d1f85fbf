// Every key of the table has its name, and the names agree with the helpers that compute codes.
#include "engine/keycodes.h"

#include <gtest/gtest.h>

namespace {

// Compares the named key constants with the codes that the helpers compute from a number or a
// letter, so the two can't drift apart.
TEST(KeyCodes, NamesAgreeWithTheHelpers) {
    const KeyCode functions[] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4,  KEY_F5,  KEY_F6,
                                 KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12};
    // Function keys count from 1 and the array from 0, so F1 is functions[0].
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(functions[n - 1], key_for_function(n)) << "F" << n;
    const KeyCode digits[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(digits[d], key_for_digit(d)) << d;
    const KeyCode letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                               KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                               KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    for (char c = 'A'; c <= 'Z'; ++c)
        EXPECT_EQ(letters[c - 'A'], key_for_letter(c)) << c;
    // Z must stay the last code, with KEY_COUNT one past it.
    EXPECT_EQ(KEY_Z + 1, KEY_COUNT);
}

} // namespace
