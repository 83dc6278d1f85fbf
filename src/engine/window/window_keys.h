#pragma once
// SDL key events to the engine's key records, by the same rules as the terminal's keyboard
// protocol: the character a key types decides before the key's identity, so a letter or a
// digit with Ctrl gives nothing and a digit with Shift (a symbol) gives nothing.
#include <SDL.h>

#include "engine/input_event.h"
#include "engine/key_map.h"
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
// The letter key a key stands for by its scancode and what it types (letter_by_place in
// key_map.h), or -1 when it is no letter; `map` is null while every key is itself.
int window_letter(const SDL_Keysym& key, const KeyMap* map);
// One SDL_KEYDOWN or SDL_KEYUP event.
WindowKey map_window_key(WindowKeyState& state, const SDL_KeyboardEvent& key,
                         const KeyMap* map = nullptr);

// A mouse coordinate in the window's own units as a pixel of its surface, which has `pixels`
// where the window has `points` (more where the desktop scales windows up): the pixel at the
// middle of the point's block. As it is where the two agree or either is unknown.
int32_t points_to_pixels(int32_t v, int32_t points, int32_t pixels);
