/*
 * Turns SDL keyboard events into game key events or into the window's own quit and fullscreen
 * commands. map_window_key tests for Ctrl+C, then looks for a letter with window_letter; a key
 * that gives none and typed no Latin letter goes to window_key_code, which leaves what it doesn't
 * list to keypad_key. The same WindowKeyState must be passed for successive events, as it carries
 * a swallowed key from press to release.
 */
#include "engine/window/window_keys.h"

namespace {

constexpr int NO_KEY = -1;

int keypad_key(SDL_Keycode sym, bool num_lock, bool ctrl_or_shift) {
    if (num_lock) {
        if (ctrl_or_shift)
            return NO_KEY;
        // SDL numbers keypad 0 after 9, so it can't join the range below.
        if (sym == SDLK_KP_0)
            return key_for_digit(0);
        if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
            return key_for_digit(int(sym - SDLK_KP_1) + 1);
        return NO_KEY;
    }
    // Without Num Lock the keypad is the cursor block.
    switch (sym) {
    case SDLK_KP_8:
        return KEY_UP;
    case SDLK_KP_2:
        return KEY_DOWN;
    case SDLK_KP_6:
        return KEY_RIGHT;
    case SDLK_KP_4:
        return KEY_LEFT;
    default:
        return NO_KEY;
    }
}

} // namespace

int window_key_code(SDL_Keycode sym, Uint16 mod) {
    const bool ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT;
    if (sym >= SDLK_a && sym <= SDLK_z)
        return ctrl ? NO_KEY : key_for_letter(char('A' + (sym - SDLK_a)));
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return ctrl || shift ? NO_KEY : key_for_digit(int(sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return key_for_function(int(sym - SDLK_F1) + 1);
    switch (sym) {
    case SDLK_BACKSPACE:
        return KEY_BACKSPACE;
    case SDLK_TAB:
        return KEY_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KEY_ENTER;
    case SDLK_ESCAPE:
        return KEY_ESCAPE;
    case SDLK_SPACE:
        return KEY_SPACE;
    case SDLK_UP:
        return KEY_UP;
    case SDLK_DOWN:
        return KEY_DOWN;
    case SDLK_RIGHT:
        return KEY_RIGHT;
    case SDLK_LEFT:
        return KEY_LEFT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return KEY_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return KEY_CTRL;
    case SDLK_LALT:
    case SDLK_RALT:
        return KEY_ALT;
    default:
        return keypad_key(sym, mod & KMOD_NUM, ctrl || shift);
    }
}

// Offers both readings of a key to letter_by_place: on a French layout the key at the US Q
// position gives place Q and typed A. Under a non-Latin layout typed is NO_KEY and only the place
// is left.
int window_letter(const SDL_Keysym& key, const KeyMap* map) {
    const int place = key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z
                          ? key_for_letter(char('A' + (key.scancode - SDL_SCANCODE_A)))
                          : NO_KEY;
    const int typed = key.sym >= SDLK_a && key.sym <= SDLK_z
                          ? key_for_letter(char('A' + (key.sym - SDLK_a)))
                          : NO_KEY;
    return letter_by_place(place, typed, letters_given_away(map));
}

WindowKey map_window_key(WindowKeyState& state, const SDL_KeyboardEvent& key, const KeyMap* map) {
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    const WindowKey none{WindowKeyKind::NONE, {}};
    const bool typed_letter = sym >= SDLK_a && sym <= SDLK_z;
    // Another alphabet's Ctrl+C is the key where the C is.
    const bool c_key = sym == SDLK_c || (!typed_letter && key.keysym.scancode == SDL_SCANCODE_C);
    if (down && c_key && (mod & KMOD_CTRL))
        return key.repeat ? none : WindowKey{WindowKeyKind::QUIT, {}};
    const int letter = window_letter(key.keysym, map);
    int code = NO_KEY;
    if (letter != NO_KEY)
        code = mod & KMOD_CTRL ? NO_KEY : letter;
    else if (!typed_letter)
        code = window_key_code(sym, mod);
    // Also keeps NO_KEY from indexing state.kept.
    if (code < 0)
        return none;
    // The key that toggled fullscreen stays hidden from the game, repeats included, until its
    // release clears the mark, even if Alt was let go first.
    if (state.kept[code]) {
        if (!down)
            state.kept[code] = false;
        return none;
    }
    const bool toggles = (code == KEY_ENTER && (mod & KMOD_ALT)) || code == key_for_function(11);
    if (down && toggles) {
        state.kept[code] = true;
        return key.repeat ? none : WindowKey{WindowKeyKind::FULLSCREEN, {}};
    }
    return {WindowKeyKind::KEY, key_event(KeyCode(code), down ? 1 : 0)};
}

// Maps the middle of a point, hence 2v + 1 over 2 * points: with 100 points on 200 pixels, 10
// gives 21 * 200 / 200 = 21. The 64-bit product avoids overflow, and a size of zero or less
// returns v unchanged.
int32_t points_to_pixels(int32_t v, int32_t points, int32_t pixels) {
    if (points <= 0 || pixels <= 0 || points == pixels)
        return v;
    return int32_t((2 * int64_t(v) + 1) * pixels / (2 * int64_t(points)));
}
