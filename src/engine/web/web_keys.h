#pragma once
// A browser's key events to the engine's key records. Keys are read by KeyboardEvent.code, the
// physical key, so a keyboard layout does not move the arrows; a letter or a digit with Ctrl
// (or a digit with Shift) gives nothing, as in the window, and the browser keeps its own keys.
#include <cstdint>

#include "engine/keycodes.h"

// The modifiers held with a key, as bits.
enum WebModifier : uint8_t {
    WEB_SHIFT = 1,
    WEB_CTRL = 2,
    WEB_ALT = 4,
    WEB_META = 8,
};

// The KeyCode of a KeyboardEvent.code with these modifiers, or -1 when the game has no use for
// it: the page then leaves the key to the browser.
int web_key_code(const char* code, uint8_t modifiers);
