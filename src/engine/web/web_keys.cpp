#include "engine/web/web_keys.h"

#include <cstring>

namespace {

constexpr int NO_KEY = -1;

struct Named {
    const char* code;
    KeyCode key;
};

// Keys the game takes whatever Ctrl and Shift say; Alt and Meta leave every key to the browser.
constexpr Named NAMED[] = {
    {"Backspace", KEY_BACKSPACE}, {"Tab", KEY_TAB},           {"Enter", KEY_ENTER},
    {"NumpadEnter", KEY_ENTER},   {"Escape", KEY_ESCAPE},     {"Space", KEY_SPACE},
    {"ArrowUp", KEY_UP},          {"ArrowDown", KEY_DOWN},    {"ArrowRight", KEY_RIGHT},
    {"ArrowLeft", KEY_LEFT},      {"ShiftLeft", KEY_SHIFT},   {"ShiftRight", KEY_SHIFT},
    {"ControlLeft", KEY_CTRL},    {"ControlRight", KEY_CTRL},
};

bool starts_with(const char* s, const char* prefix, size_t& rest) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(s, prefix, n) != 0)
        return false;
    rest = n;
    return true;
}

} // namespace

int web_key_code(const char* code, uint8_t modifiers) {
    if (!code || (modifiers & (WEB_ALT | WEB_META)))
        return NO_KEY;
    const bool ctrl = modifiers & WEB_CTRL, shift = modifiers & WEB_SHIFT;
    for (const Named& n : NAMED)
        if (std::strcmp(code, n.code) == 0)
            return n.key;
    size_t at = 0;
    // "KeyA".."KeyZ": the letter keys of a US layout, wherever the user's layout puts letters.
    if (starts_with(code, "Key", at) && code[at] >= 'A' && code[at] <= 'Z' && !code[at + 1])
        return ctrl ? NO_KEY : key_for_letter(code[at]);
    if ((starts_with(code, "Digit", at) || starts_with(code, "Numpad", at)) && code[at] >= '0' &&
        code[at] <= '9' && !code[at + 1])
        return ctrl || shift ? NO_KEY : key_for_digit(code[at] - '0');
    return NO_KEY;
}
