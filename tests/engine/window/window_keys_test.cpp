#include "engine/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "sdl_test_support.h"

namespace {

SDL_KeyboardEvent sdl_key(bool down, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_KeyboardEvent k{};
    k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    k.state = down ? SDL_PRESSED : SDL_RELEASED;
    k.repeat = repeat ? 1 : 0;
    k.keysym.sym = sym;
    k.keysym.scancode = sdl().SDL_GetScancodeFromKey(sym);
    k.keysym.mod = mod;
    return k;
}

WindowKey game_key(KeyCode code, uint8_t down) {
    return {WindowKeyKind::KEY, key_event(code, down)};
}
const WindowKey NOTHING{WindowKeyKind::NONE, {}};

TEST(WindowKeys, EveryKeyOfTheTableComesFromItsSdlKey) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        int want;
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, KMOD_NONE, KEY_BACKSPACE},
        {SDLK_TAB, KMOD_NONE, KEY_TAB},
        {SDLK_RETURN, KMOD_NONE, KEY_ENTER},
        {SDLK_KP_ENTER, KMOD_NONE, KEY_ENTER},
        {SDLK_ESCAPE, KMOD_NONE, KEY_ESCAPE},
        {SDLK_SPACE, KMOD_NONE, KEY_SPACE},
        {SDLK_SPACE, KMOD_LCTRL, KEY_SPACE},
        {SDLK_UP, KMOD_NONE, KEY_UP},
        {SDLK_DOWN, KMOD_SHIFT, KEY_DOWN},
        {SDLK_RIGHT, KMOD_NONE, KEY_RIGHT},
        {SDLK_LEFT, KMOD_CTRL, KEY_LEFT},
        {SDLK_LSHIFT, KMOD_LSHIFT, KEY_SHIFT},
        {SDLK_RSHIFT, KMOD_NONE, KEY_SHIFT},
        {SDLK_LCTRL, KMOD_LCTRL, KEY_CTRL},
        {SDLK_RCTRL, KMOD_NONE, KEY_CTRL},
        {SDLK_LALT, KMOD_LALT, KEY_ALT},
        {SDLK_RALT, KMOD_NONE, KEY_ALT},
        {SDLK_F1, KMOD_NONE, KEY_F1},
        {SDLK_F5, KMOD_NONE, 16},
        {SDLK_F12, KMOD_NONE, KEY_F12},
        {SDLK_0, KMOD_NONE, KEY_0},
        {SDLK_7, KMOD_NONE, 31},
        {SDLK_KP_7, KMOD_NUM, 31},
        {SDLK_KP_0, KMOD_NUM, KEY_0},
        {SDLK_h, KMOD_NONE, KEY_H},
        {SDLK_h, KMOD_SHIFT, KEY_H},
        {SDLK_h, KMOD_CAPS, KEY_H},
        {SDLK_a, KMOD_NONE, KEY_A},
        {SDLK_z, KMOD_ALT, KEY_Z},
        // Without Num Lock the keypad is the cursor block.
        {SDLK_KP_8, KMOD_NONE, KEY_UP},
        {SDLK_KP_2, KMOD_NONE, KEY_DOWN},
        {SDLK_KP_4, KMOD_NONE, KEY_LEFT},
        {SDLK_KP_6, KMOD_SHIFT, KEY_RIGHT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_key_code(c.sym, c.mod), c.want)
            << sdl().SDL_GetKeyName(c.sym) << " mod " << c.mod;
}

TEST(WindowKeys, TheCharacterDecidesSoControlLettersAndShiftedDigitsGiveNothing) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
    };
    const Case cases[] = {
        {SDLK_h, KMOD_LCTRL},
        {SDLK_a, KMOD_RCTRL},
        {SDLK_1, KMOD_LSHIFT},
        {SDLK_5, KMOD_CTRL},
        {SDLK_KP_3, KMOD_NUM | KMOD_SHIFT},
        {SDLK_HOME, KMOD_NONE},
        {SDLK_END, KMOD_NONE},
        {SDLK_PAGEUP, KMOD_NONE},
        {SDLK_KP_7, KMOD_NONE},
        {SDLK_EXCLAIM, KMOD_SHIFT},
        {SDLK_F13, KMOD_NONE},
        {SDLK_CAPSLOCK, KMOD_NONE},
        {SDLK_LGUI, KMOD_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_key_code(c.sym, c.mod), -1)
            << sdl().SDL_GetKeyName(c.sym) << " mod " << c.mod;
}

TEST(WindowKeys, DownsArePressesRepeatsArePressesAgainAndUpsAreReleases) {
    WindowKeyState state{};
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_LEFT)), game_key(KEY_LEFT, 1));
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_LEFT, KMOD_NONE, true)),
              game_key(KEY_LEFT, 1));
    EXPECT_EQ(map_window_key(state, sdl_key(false, SDLK_LEFT)), game_key(KEY_LEFT, 0));
    // Ctrl held over a letter: the Ctrl key itself is a key, the letter is not.
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_LCTRL, KMOD_LCTRL)), game_key(KEY_CTRL, 1));
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_h, KMOD_LCTRL)), NOTHING);
    EXPECT_EQ(map_window_key(state, sdl_key(false, SDLK_h, KMOD_LCTRL)), NOTHING);
}

// A key of another layout: the place it has on the keyboard (its scancode) and what it types.
SDL_KeyboardEvent layout_key(bool down, SDL_Scancode place, SDL_Keycode sym, Uint16 mod = 0) {
    SDL_KeyboardEvent k{};
    k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    k.state = down ? SDL_PRESSED : SDL_RELEASED;
    k.keysym.scancode = place;
    k.keysym.sym = sym;
    k.keysym.mod = mod;
    return k;
}

TEST(WindowKeys, LettersGivenToGameKeysAreAPlaceOnTheKeyboardAndOthersWhatTheKeyTypes) {
    KeyMap wasd = default_key_map();
    ASSERT_TRUE(apply_key_set(wasd, "wasd"));
    constexpr int NONE = -1;
    struct Case {
        const char* layout;
        SDL_Scancode place;
        SDL_Keycode sym;
        bool with_wasd;
        int want;
    };
    const Case cases[] = {
        {"US", SDL_SCANCODE_W, SDLK_w, true, KEY_W},
        {"US", SDL_SCANCODE_H, SDLK_h, true, KEY_H},
        // AZERTY: z where US has w, q where it has a, a where it has q, w where it has z.
        {"AZERTY", SDL_SCANCODE_W, SDLK_z, true, KEY_W},
        {"AZERTY", SDL_SCANCODE_A, SDLK_q, true, KEY_A},
        {"AZERTY", SDL_SCANCODE_W, SDLK_z, false, KEY_Z},
        {"AZERTY", SDL_SCANCODE_A, SDLK_q, false, KEY_Q},
        // The keys that type the letters given away are the letters of their places, so that
        // Q and Z are still somewhere.
        {"AZERTY", SDL_SCANCODE_Q, SDLK_a, true, KEY_Q},
        {"AZERTY", SDL_SCANCODE_Z, SDLK_w, true, KEY_Z},
        {"AZERTY", SDL_SCANCODE_Q, SDLK_a, false, KEY_A},
        // QWERTZ's y, where US has z, stays the game's Y.
        {"QWERTZ", SDL_SCANCODE_Z, SDLK_y, true, KEY_Y},
        // Dvorak: a comma where US has w; its w, where US has a comma, is given away.
        {"Dvorak", SDL_SCANCODE_W, SDLK_COMMA, true, KEY_W},
        {"Dvorak", SDL_SCANCODE_COMMA, SDLK_w, true, NONE},
        {"Dvorak", SDL_SCANCODE_COMMA, SDLK_w, false, KEY_W},
        {"Dvorak", SDL_SCANCODE_J, SDLK_h, true, KEY_H},
        // Another alphabet types no letter: the place decides.
        {"Russian", SDL_SCANCODE_H, 0x0440, false, KEY_H},
        {"Russian", SDL_SCANCODE_D, 0x0432, true, KEY_D},
        // A key at no letter's place that types no letter is what it was.
        {"US", SDL_SCANCODE_SPACE, SDLK_SPACE, true, KEY_SPACE},
    };
    for (const Case& c : cases) {
        const KeyMap* map = c.with_wasd ? &wasd : nullptr;
        const std::string what = std::string(c.layout) + " " + std::to_string(int(c.place)) +
                                 (c.with_wasd ? " wasd" : "");
        WindowKeyState state{};
        const WindowKey down = map_window_key(state, layout_key(true, c.place, c.sym), map);
        const WindowKey up = map_window_key(state, layout_key(false, c.place, c.sym), map);
        if (c.want == NONE) {
            EXPECT_EQ(down, NOTHING) << what;
            EXPECT_EQ(up, NOTHING) << what;
        } else {
            EXPECT_EQ(down, game_key(KeyCode(c.want), 1)) << what;
            EXPECT_EQ(up, game_key(KeyCode(c.want), 0)) << what;
        }
        // Ctrl still keeps every letter from the game.
        EXPECT_EQ(map_window_key(state, layout_key(true, c.place, c.sym, KMOD_LCTRL), map),
                  c.place == SDL_SCANCODE_SPACE ? game_key(KEY_SPACE, 1) : NOTHING)
            << what;
    }
}

TEST(WindowKeys, CtrlCQuitsOnItsPressAlone) {
    WindowKeyState state{};
    const WindowKey quit{WindowKeyKind::QUIT, {}};
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_c, KMOD_LCTRL)), quit);
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_c, KMOD_RCTRL | KMOD_SHIFT)), quit);
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_c, KMOD_LCTRL, true)), NOTHING);
    EXPECT_EQ(map_window_key(state, sdl_key(false, SDLK_c, KMOD_LCTRL)), NOTHING);
    EXPECT_EQ(map_window_key(state, sdl_key(true, SDLK_c)), game_key(key_for_letter('C'), 1));
}

TEST(WindowKeys, AltEnterAndF11ToggleFullScreenAndNeverReachTheGame) {
    const WindowKey toggle{WindowKeyKind::FULLSCREEN, {}};
    struct Step {
        SDL_KeyboardEvent key;
        WindowKey want;
    };
    const Step steps[] = {
        {sdl_key(true, SDLK_LALT, KMOD_LALT), game_key(KEY_ALT, 1)},
        {sdl_key(true, SDLK_RETURN, KMOD_LALT), toggle},
        {sdl_key(true, SDLK_RETURN, KMOD_LALT, true), NOTHING},
        // Alt let go first: the Enter still held belongs to the window until it is released.
        {sdl_key(false, SDLK_LALT), game_key(KEY_ALT, 0)},
        {sdl_key(true, SDLK_RETURN, KMOD_NONE, true), NOTHING},
        {sdl_key(false, SDLK_RETURN), NOTHING},
        {sdl_key(true, SDLK_RETURN), game_key(KEY_ENTER, 1)},
        {sdl_key(false, SDLK_RETURN), game_key(KEY_ENTER, 0)},
        {sdl_key(true, SDLK_F11), toggle},
        {sdl_key(true, SDLK_F11, KMOD_NONE, true), NOTHING},
        {sdl_key(false, SDLK_F11), NOTHING},
        {sdl_key(true, SDLK_F10), game_key(key_for_function(10), 1)},
    };
    WindowKeyState state{};
    int i = 0;
    for (const Step& s : steps)
        EXPECT_EQ(map_window_key(state, s.key), s.want) << "step " << i++;
}

// A desktop that scales windows gives the surface more pixels than the window has points: a
// mouse position lands in the middle of its point's block, and never outside the surface.
TEST(WindowMouse, PointsBecomeThePixelsTheyCover) {
    const struct {
        int32_t v, points, pixels, want;
    } cases[] = {
        {0, 640, 640, 0},     {639, 640, 640, 639},   // one to one
        {0, 640, 1280, 1},    {639, 640, 1280, 1279}, // 200 %
        {0, 640, 800, 0},     {639, 640, 800, 799},   // 125 %
        {320, 640, 960, 480}, {639, 640, 960, 959},   // 150 %
        {100, 0, 1280, 100},  {100, 640, 0, 100},     // a size not known yet
        {-1, 640, 1280, -1},                          // left of the window, still outside
    };
    for (const auto& c : cases)
        EXPECT_EQ(points_to_pixels(c.v, c.points, c.pixels), c.want)
            << c.v << " of " << c.points << " points in " << c.pixels << " pixels";
}

} // namespace
