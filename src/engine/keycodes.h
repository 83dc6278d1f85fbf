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
    KEY_F12 = 23,
    KEY_0 = 24,
    KEY_1 = 25,
    KEY_2 = 26,
    KEY_3 = 27,
    KEY_4 = 28,
    KEY_5 = 29,
    KEY_9 = 33,
    KEY_A = 34,
    KEY_H = 41,
    KEY_Z = 59,
};
constexpr int KEY_COUNT = 60;

constexpr KeyCode key_for_digit(int digit) {
    return KeyCode(KEY_0 + digit);
}
constexpr KeyCode key_for_letter(char upper) {
    return KeyCode(KEY_A + (upper - 'A'));
}
constexpr KeyCode key_for_function(int n) {
    return KeyCode(KEY_F1 + n - 1);
}
