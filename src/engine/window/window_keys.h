#pragma once
// SDL key events to the engine's key records, by the same rules as the terminal's keyboard
// protocol: the character a key types decides before the key's identity, so a letter or a
// digit with Ctrl gives nothing and a digit with Shift (a symbol) gives nothing.
#include <SDL.h>

#include "engine/input_event.h"
#include "engine/keycodes.h"

enum class WindowKeyKind : uint8_t {
    NONE,       // nothing for the game
    KEY,        // event is a press (also an auto-repeat) or a release
    FULLSCREEN, // Alt+Enter or F11: the window's own keys
    QUIT,       // Ctrl+C, as in a terminal
};

struct WindowKey {
    WindowKeyKind kind;
    InputEvent event;
    bool operator==(const WindowKey&) const = default;
};

// Keys the window kept for itself: their repeats and their release stay away from the game
// too, so Alt+Enter does not also start a game.
struct WindowKeyState {
    bool kept[KEY_COUNT];
};

// The KeyCode of an SDL key with these modifiers, or -1.
int window_key_code(SDL_Keycode sym, Uint16 mod);
// One SDL_KEYDOWN or SDL_KEYUP event.
WindowKey map_window_key(WindowKeyState& state, const SDL_KeyboardEvent& key);
