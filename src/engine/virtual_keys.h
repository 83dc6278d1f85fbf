#pragma once
// Windows' virtual-key codes and the game's keys for them. One translation serves both places
// where Windows key records arrive: the console's own records and the same records sent as
// text by a terminal in win32-input-mode.
#include <cstdint>

#include "engine/keycodes.h"

// Virtual-key codes as Windows numbers them, under names that the VK_ macros of windows.h
// cannot clash with.
constexpr uint16_t VK_CODE_BACK = 0x08;
constexpr uint16_t VK_CODE_TAB = 0x09;
constexpr uint16_t VK_CODE_RETURN = 0x0d;
constexpr uint16_t VK_CODE_SHIFT = 0x10;
constexpr uint16_t VK_CODE_CONTROL = 0x11;
constexpr uint16_t VK_CODE_MENU = 0x12; // Alt
constexpr uint16_t VK_CODE_ESCAPE = 0x1b;
constexpr uint16_t VK_CODE_SPACE = 0x20;
constexpr uint16_t VK_CODE_LEFT = 0x25;
constexpr uint16_t VK_CODE_UP = 0x26;
constexpr uint16_t VK_CODE_RIGHT = 0x27;
constexpr uint16_t VK_CODE_DOWN = 0x28;
constexpr uint16_t VK_CODE_C = 'C';
constexpr uint16_t VK_CODE_F1 = 0x70;
constexpr uint16_t VK_CODE_F12 = 0x7b;

// The game's key for a key record's character and virtual-key code. The character decides
// first, so a letter or digit is the same key whichever key typed it (the number pad's 7 with
// Num Lock on is the 7); then the virtual-key code of a key that has no letter or digit of its
// own. False for any other key, and for a letter's key that typed something else (Ctrl+H is a
// control character, not the H).
bool key_for_virtual_key(uint32_t ch, uint16_t virtual_key, KeyCode& out);
