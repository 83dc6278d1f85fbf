// The keys of the ready sets and of single bindings, as the game's key codes they give.
#include "engine/key_map.h"

#include <gtest/gtest.h>

namespace {

// Checks the key map from two sides: what code a key gives once a ready set is applied, and which
// names the lookups accept for keyboard keys and for game keys. Maps start from the default one,
// where a key gives its own code, and a set then changes the map in place. Lookups by name return
// whether the name is known and pass the result out through their second argument.
TEST(KeyMap, EveryKeyStandsForItselfByDefault) {
    const KeyMap map = default_key_map();
    for (int code = 0; code < KEY_COUNT; ++code)
        EXPECT_EQ(map_key(map, KeyCode(code)), code);
    EXPECT_EQ(map_key(map, KeyCode(KEY_COUNT)), KEY_COUNT);
}

TEST(KeyMap, ReadySetsGiveTheirKeysAndKeepTheOthers) {
    struct Case {
        const char* set;
        KeyCode key;
        KeyCode gives;
    };
    const Case cases[] = {
        {"wasd", KEY_W, KEY_UP},        {"wasd", KEY_A, KEY_LEFT},
        {"wasd", KEY_S, KEY_DOWN},      {"wasd", KEY_D, KEY_RIGHT},
        {"wasd", KEY_H, KEY_H},         {"wasd", KEY_LEFT, KEY_LEFT},
        {"vi", KEY_H, KEY_LEFT},        {"vi", KEY_J, KEY_DOWN},
        {"vi", KEY_K, KEY_UP},          {"vi", KEY_L, KEY_RIGHT},
        {"vi", KEY_I, KEY_H},           {"vi", KEY_SPACE, KEY_SPACE},
        {"left-hand", KEY_W, KEY_UP},   {"left-hand", KEY_E, KEY_ENTER},
        {"left-hand", KEY_Q, KEY_H},    {"left-hand", KEY_3, KEY_3},
        {"Left-Hand", KEY_A, KEY_LEFT}, {"vi", KEY_ENTER, KEY_ENTER},
    };
    for (const Case& c : cases) {
        // A fresh map for each row, so that bindings from an earlier set can't affect the result.
        KeyMap map = default_key_map();
        ASSERT_TRUE(apply_key_set(map, c.set)) << c.set;
        EXPECT_EQ(map_key(map, c.key), c.gives) << c.set << " key " << int(c.key);
        // No set takes the pause.
        EXPECT_EQ(map_key(map, PAUSE_KEY), PAUSE_KEY) << c.set;
        EXPECT_EQ(map_key(map, KEY_ESCAPE), KEY_ESCAPE) << c.set;
    }
    KeyMap map = default_key_map();
    EXPECT_FALSE(apply_key_set(map, "emacs"));
    EXPECT_FALSE(apply_key_set(map, ""));
}

TEST(KeyMap, NamesOfKeysAndGameKeys) {
    struct Case {
        const char* name;
        bool known;
        KeyCode code;
    };
    const Case keys[] = {
        {"a", true, KEY_A},
        {"Z", true, KEY_Z},
        {"0", true, KEY_0},
        {"Left", true, KEY_LEFT},
        {"SPACE", true, KEY_SPACE},
        {"enter", true, KEY_ENTER},
        {"Tab", true, KEY_TAB},
        {"backspace", true, KEY_BACKSPACE},
        {"p", false, 0},
        {"Escape", false, 0},
        {"", false, 0},
        {"F1", false, 0},
        {"?", false, 0},
        {"leftt", false, 0},
    };
    for (const Case& c : keys) {
        // KEY_COUNT is no key's code, so a lookup that returns true without setting the code fails
        // the comparison below.
        KeyCode got = KEY_COUNT;
        EXPECT_EQ(keyboard_key_by_name(c.name, got), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(got, c.code) << c.name;
        }
    }
    struct GameCase {
        const char* name;
        KeyCode code;
    };
    const GameCase game[] = {
        {"left", KEY_LEFT},      {"right", KEY_RIGHT}, {"up", KEY_UP},
        {"down", KEY_DOWN},      {"fire", KEY_SPACE},  {"enter", KEY_ENTER},
        {"encyclopedia", KEY_H}, {"creature1", KEY_1}, {"creature5", KEY_5},
    };
    for (const GameCase& g : game) {
        GameKey key;
        // Stops the test on failure, because key has no initial value to compare.
        ASSERT_TRUE(game_key_by_name(g.name, key)) << g.name;
        EXPECT_EQ(game_key_code(key), g.code) << g.name;
    }
    GameKey key;
    EXPECT_FALSE(game_key_by_name("creature6", key));
    EXPECT_FALSE(game_key_by_name("pause", key));
}

} // namespace
