/*
 * Numbers the keys as one dense range, so that a code serves directly as an index into per-key
 * arrays.
 */
#pragma once
// Platform-independent key codes 0..59.
#include <cstdint>

using KeyCode = uint8_t;

enum : KeyCode {
    KEY_BACKSPACE = 0,
    KEY_TAB = 1,
    KEY_ENTER = 2,
    KEY_ESCAPE = 3,
    KEY_SPACE = 4,
    KEY_UP = 5,
    KEY_DOWN = 6,
    KEY_RIGHT = 7,
    KEY_LEFT = 8,
    KEY_SHIFT = 9,
    KEY_CTRL = 10,
    KEY_ALT = 11,
    KEY_F1 = 12,
    KEY_F2 = 13,
    KEY_F3 = 14,
    KEY_F4 = 15,
    KEY_F5 = 16,
    KEY_F6 = 17,
    KEY_F7 = 18,
    KEY_F8 = 19,
    KEY_F9 = 20,
    KEY_F10 = 21,
    KEY_F11 = 22,
    KEY_F12 = 23,
    KEY_0 = 24,
    KEY_1 = 25,
    KEY_2 = 26,
    KEY_3 = 27,
    KEY_4 = 28,
    KEY_5 = 29,
    KEY_6 = 30,
    KEY_7 = 31,
    KEY_8 = 32,
    KEY_9 = 33,
    KEY_A = 34,
    KEY_B = 35,
    KEY_C = 36,
    KEY_D = 37,
    KEY_E = 38,
    KEY_F = 39,
    KEY_G = 40,
    KEY_H = 41,
    KEY_I = 42,
    KEY_J = 43,
    KEY_K = 44,
    KEY_L = 45,
    KEY_M = 46,
    KEY_N = 47,
    KEY_O = 48,
    KEY_P = 49,
    KEY_Q = 50,
    KEY_R = 51,
    KEY_S = 52,
    KEY_T = 53,
    KEY_U = 54,
    KEY_V = 55,
    KEY_W = 56,
    KEY_X = 57,
    KEY_Y = 58,
    KEY_Z = 59,
};
// One past KEY_Z. It sizes the down array in KeyReleaseSynth, and synth_feed drops codes from here
// up, so it must grow with the enum.
constexpr int KEY_COUNT = 60;

// Plain offset arithmetic, here and in the next two: digits, letters and function keys must each
// stay consecutive in the enum, and digit must be 0 to 9.
constexpr KeyCode key_for_digit(int digit) {
    return KeyCode(KEY_0 + digit);
}
constexpr KeyCode key_for_letter(char upper) {
    return KeyCode(KEY_A + (upper - 'A'));
}
// Counts from 1: n = 12 gives 12 + 12 - 1 = 23, KEY_F12.
constexpr KeyCode key_for_function(int n) {
    return KeyCode(KEY_F1 + n - 1);
}
