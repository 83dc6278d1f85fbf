#pragma once
// Which key of the keyboard is which of the game's keys. Each backend makes the game's key
// events through it, so the game, its journal and its recordings see only the game's own key
// codes, whatever keys the player chose. A map is a plain table: every key code stands for
// itself unless the player gave it to a game key.
#include <cstdint>
#include <string_view>

#include "engine/keycodes.h"

// The keys the game listens to, under the names a settings file gives them.
enum class GameKey : uint8_t {
    LEFT,
    RIGHT,
    UP,
    DOWN,
    FIRE,
    ENTER,
    ENCYCLOPEDIA,
    CREATURE_1,
    CREATURE_2,
    CREATURE_3,
    CREATURE_4,
    CREATURE_5,
};
constexpr int GAME_KEY_COUNT = 12;

// The key that pauses and resumes every scene. It and Escape are no game keys, so they can be
// given to no game key either.
constexpr KeyCode PAUSE_KEY = KEY_P;

struct KeyMap {
    KeyCode to[KEY_COUNT]; // the game's key for each key of the keyboard
};

KeyMap default_key_map();
// The game's key for a key of the keyboard; a code the map does not know stands for itself.
constexpr KeyCode map_key(const KeyMap& map, KeyCode code) {
    return code < KEY_COUNT ? map.to[code] : code;
}

// The game key of a name (left, fire, creature1, ...); false for a name that is none.
bool game_key_by_name(std::string_view name, GameKey& out);
// The game's own key code of a game key (LEFT is KEY_LEFT, ENCYCLOPEDIA is KEY_H).
KeyCode game_key_code(GameKey key);
// A key of the keyboard by its name: a letter or digit (either case), or Left, Right, Up, Down,
// Space, Enter, Tab, Backspace (any case). False for a name that is none, and for the keys
// that may not be given away (P, Escape).
bool keyboard_key_by_name(std::string_view name, KeyCode& out);
// Gives the key to the game key; the key stops being what it was.
void bind_key(KeyMap& map, KeyCode key, GameKey to);

// Letters by place: where a platform knows which key was struck, not only what it typed (the
// window, the page, kitty's keyboard protocol), a letter the player gave to a game key names a
// place on the keyboard, the one where a US keyboard has that letter, so a ready set such as
// wasd lies under the same fingers on any layout. Every other letter is the one the key types,
// as the game's texts name it; and a key that types a letter given away, or no letter at all
// (another alphabet), is the letter of its place.
//
// One bit per letter key code: the letters `map` (null: none) gave away.
uint64_t letters_given_away(const KeyMap* map);
// The letter key of a key whose place on a US keyboard is the letter `place` and which types
// `typed` (each a letter's key code, or -1 for none); -1 when it is no letter key.
int letter_by_place(int place, int typed, uint64_t given_away);

// The ready sets: wasd, vi, left-hand. False for a name that is none.
bool apply_key_set(KeyMap& map, std::string_view name);
// The names of the ready sets, for the manual's words and the warnings: "wasd, vi, left-hand".
const char* key_set_names();
