#pragma once
// What the Windows console backend makes of the console's records, as plain fields: key and
// mouse records to engine input, a cell's colours to a console attribute, and where the 80 by
// 25 screen sits in the console window. Pure code that builds and is tested on any platform;
// only console_backend.cpp talks to Windows.
#include <cstdint>

#include "engine/input_event.h"
#include "engine/screen_layout.h"
#include "engine/virtual_keys.h"

// The fields of a KEY_EVENT_RECORD that the game reads.
struct ConsoleKey {
    bool down;             // bKeyDown
    uint16_t virtual_key;  // wVirtualKeyCode
    char ch;               // uChar.AsciiChar
    uint32_t control_keys; // dwControlKeyState
};

// The fields of a MOUSE_EVENT_RECORD that the game reads.
struct ConsoleMouse {
    uint32_t button_state; // dwButtonState
    uint32_t event_flags;  // dwEventFlags
    int16_t x;             // dwMousePosition, in console buffer cells
    int16_t y;
};

// Flags of the console's records, as Windows numbers them.
constexpr uint32_t LEFT_ALT_HELD = 0x0002;
constexpr uint32_t RIGHT_ALT_HELD = 0x0001;
constexpr uint32_t LEFT_CTRL_HELD = 0x0008;
constexpr uint32_t RIGHT_CTRL_HELD = 0x0004;
constexpr uint32_t MOUSE_BUTTON_CHANGED = 0; // dwEventFlags 0
constexpr uint32_t MOUSE_MOVED_FLAG = 1;
constexpr uint32_t LEFT_BUTTON_HELD = 0x0001;
constexpr uint32_t RIGHT_BUTTON_HELD = 0x0002;

// The key event of a key record, translated by key_for_virtual_key. False when the record is
// not one of the game's keys.
bool console_key_event(const ConsoleKey& key, InputEvent& out);

// Ctrl+C as a key record, which is how it arrives while the console does not process it.
bool console_key_is_interrupt(const ConsoleKey& key);

// The event of a mouse record, with its cell taken relative to the screen's top left cell at
// (origin_x, origin_y) of the console buffer. False for double clicks and wheels.
bool console_mouse_event(const ConsoleMouse& mouse, int32_t origin_x, int32_t origin_y,
                         InputEvent& out);

// The console attribute of a cell: background colour in the high four bits, foreground in the
// low four.
uint16_t console_attribute(uint8_t bg, uint8_t fg);

// Where the screen goes in a console window whose visible part starts at buffer cell
// (left, top) and is width by height cells: centred when it fits, otherwise nowhere.
struct ConsoleLayout {
    bool fits;
    int32_t origin_x; // console buffer cell of the screen's top left corner, when it fits
    int32_t origin_y;
};
ConsoleLayout console_layout(int32_t left, int32_t top, int32_t width, int32_t height);

// What stands in for the screen while the console window, width by height cells, is too small
// for it: the notice in the console's own words. Where the console lets the game set its size
// (offer_enter), the notice says how to get it back both ways: by hand, or by Enter, which has
// the game set it.
constexpr NoticeWords CONSOLE_NOTICE_WORDS{"console window", nullptr};
constexpr NoticeWords CONSOLE_NOTICE_WORDS_WITH_ENTER{"console window",
                                                      "Drag its edges, or press Enter"};
Notice console_notice(int32_t width, int32_t height, bool offer_enter);

// Whether a key record, while the notice shows, asks the game to set the console's size.
bool console_key_asks_for_size(const ConsoleKey& key);

// A watch over the keys the game holds against the keyboard's own state, because the console's
// focus records cannot be relied on (Wine sends none): a key let go while another window has
// the focus sends its release there, and the game would hold it for ever. A key counts as let
// go elsewhere only once the keyboard has said it was down since its press, so a keyboard that
// says nothing (no access to it) changes nothing, and only after it has been up for
// STALE_KEY_MS without its release coming, since the release record follows the keyboard's
// state by a moment.
constexpr uint32_t STALE_KEY_MS = 100;
struct KeyWatch {
    uint16_t virtual_key[KEY_COUNT]; // of the record that pressed the key; 0: none
    bool seen_down[KEY_COUNT];       // the keyboard has said the key is down since
    bool up[KEY_COUNT];              // and has said it is up since up_since
    uint32_t up_since[KEY_COUNT];
};

// Each key record the game was given: a press is watched, a release ends the watch.
void watch_key(KeyWatch& watch, KeyCode code, const ConsoleKey& key);

// Whether the keyboard has the key of this virtual-key code down now.
using KeyboardState = bool (*)(uint16_t virtual_key);

// Looks at the keyboard for every key that key_down says the game holds; true when one of them
// has been let go elsewhere, and then the watch is cleared for the game's keys to be cancelled.
bool watched_keys_let_go(KeyWatch& watch, const uint8_t (&key_down)[KEY_COUNT],
                         KeyboardState is_down, uint32_t now);
