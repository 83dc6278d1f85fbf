/*
 * Turns a key record into a game key, by range checks on the character for ASCII letters and
 * digits and by a table search on the virtual-key code for the rest.
 */
#include "engine/virtual_keys.h"

namespace {

struct VirtualKey {
    uint16_t code;
    KeyCode key;
};

// The keys of the game that have no letter or digit of their own.
constexpr VirtualKey VIRTUAL_KEYS[] = {
    {VK_CODE_BACK, KEY_BACKSPACE}, {VK_CODE_TAB, KEY_TAB},      {VK_CODE_RETURN, KEY_ENTER},
    {VK_CODE_ESCAPE, KEY_ESCAPE},  {VK_CODE_SPACE, KEY_SPACE},  {VK_CODE_UP, KEY_UP},
    {VK_CODE_DOWN, KEY_DOWN},      {VK_CODE_RIGHT, KEY_RIGHT},  {VK_CODE_LEFT, KEY_LEFT},
    {VK_CODE_SHIFT, KEY_SHIFT},    {VK_CODE_CONTROL, KEY_CTRL}, {VK_CODE_MENU, KEY_ALT},
    {VK_CODE_F1, KEY_F1},          {VK_CODE_F1 + 1, KEY_F2},    {VK_CODE_F1 + 2, KEY_F3},
    {VK_CODE_F1 + 3, KEY_F4},      {VK_CODE_F1 + 4, KEY_F5},    {VK_CODE_F1 + 5, KEY_F6},
    {VK_CODE_F1 + 6, KEY_F7},      {VK_CODE_F1 + 7, KEY_F8},    {VK_CODE_F1 + 8, KEY_F9},
    {VK_CODE_F1 + 9, KEY_F10},     {VK_CODE_F1 + 10, KEY_F11},  {VK_CODE_F12, KEY_F12},
};

} // namespace

bool key_for_virtual_key(uint32_t ch, uint16_t virtual_key, KeyCode& out) {
    if (ch >= 'a' && ch <= 'z') {
        // Folds to upper case so both cases give one key: 'q' is 113 - 97 + 65 = 81, which is 'Q'.
        out = key_for_letter(char(ch - 'a' + 'A'));
        return true;
    }
    if (ch >= 'A' && ch <= 'Z') {
        out = key_for_letter(char(ch));
        return true;
    }
    if (ch >= '0' && ch <= '9') {
        // Passes the digit's value, not its character: '7' gives 55 - 48 = 7.
        out = key_for_digit(int(ch - '0'));
        return true;
    }
    // A space, a control character or a zero ch ends up here, where only the code counts.
    for (const VirtualKey& v : VIRTUAL_KEYS) {
        if (v.code == virtual_key) {
            out = v.key;
            return true;
        }
    }
    // out has not been written on this path.
    return false;
}
