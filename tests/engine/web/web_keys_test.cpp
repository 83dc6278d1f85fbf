/*
 * Runs two tables of browser key names and modifier bits through web_key_code, one of keys the
 * game takes and one of keys it must refuse.
 */
#include "engine/web/web_keys.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* code;
    uint8_t modifiers;
    // An int rather than a KeyCode, so that -1 can stand for a key left to the browser.
    int want;
};

TEST(WebKeys, PhysicalKeysBecomeTheGamesKeys) {
    const Case cases[] = {
        {"ArrowUp", 0, KEY_UP},
        {"ArrowLeft", 0, KEY_LEFT},
        {"ArrowDown", WEB_SHIFT, KEY_DOWN},
        {"Enter", 0, KEY_ENTER},
        {"NumpadEnter", 0, KEY_ENTER},
        {"Space", 0, KEY_SPACE},
        {"KeyH", 0, KEY_H},
        {"KeyH", WEB_SHIFT, KEY_H},
        {"KeyA", 0, KEY_A},
        {"KeyZ", 0, KEY_Z},
        {"Digit1", 0, KEY_1},
        {"Digit5", 0, KEY_5},
        {"Numpad3", 0, KEY_3},
        {"ShiftLeft", WEB_SHIFT, KEY_SHIFT},
        {"ControlRight", WEB_CTRL, KEY_CTRL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web_key_code(c.code, c.modifiers), c.want) << c.code;
}

// What the game does not take stays the browser's: reload, full screen, copy, tab switching.
TEST(WebKeys, TheBrowsersOwnKeysAreLeftAlone) {
    // The near misses show that a known prefix is not enough: exactly one capital letter or digit
    // must follow. Shift spoils Digit1 but not KeyH, which the table above accepts with it.
    const Case cases[] = {
        {"KeyR", WEB_CTRL, -1},
        {"KeyC", WEB_CTRL, -1},
        {"Digit1", WEB_CTRL, -1},
        {"Digit1", WEB_SHIFT, -1},
        {"F11", 0, -1},
        {"F5", 0, -1},
        {"ArrowLeft", WEB_ALT, -1},
        {"KeyH", WEB_META, -1},
        {"Key", 0, -1},
        {"KeyAB", 0, -1},
        {"Digit10", 0, -1},
        {"Keya", 0, -1},
        {"", 0, -1},
        {"MediaPlayPause", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web_key_code(c.code, c.modifiers), c.want) << c.code;
    // A null name is no key either, just like the empty one.
    EXPECT_EQ(web_key_code(nullptr, 0), -1);
}

} // namespace
