/*
 * Translates keyboard keys into game keys through a table that starts as the identity and is
 * changed one entry at a time. Names are looked up without regard to case to yield a game key or a
 * keyboard key, and bind_key or a whole ready set writes such pairs into the map. For layouts
 * other than US, letters_given_away condenses the map into a bit mask that letter_by_place
 * consults for a struck key. A lookup that fails returns false and leaves its output as it was.
 */
#include "engine/key_map.h"

#include <cctype>

namespace {

struct NamedGameKey {
    const char* name;
    GameKey key;
    KeyCode code;
};
// Rows stand in the order of GameKey, because game_key_code indexes the table by the enum's value.
constexpr NamedGameKey GAME_KEYS[GAME_KEY_COUNT] = {
    {"left", GameKey::LEFT, KEY_LEFT},
    {"right", GameKey::RIGHT, KEY_RIGHT},
    {"up", GameKey::UP, KEY_UP},
    {"down", GameKey::DOWN, KEY_DOWN},
    {"fire", GameKey::FIRE, KEY_SPACE},
    {"enter", GameKey::ENTER, KEY_ENTER},
    {"encyclopedia", GameKey::ENCYCLOPEDIA, KEY_H},
    {"creature1", GameKey::CREATURE_1, KEY_1},
    {"creature2", GameKey::CREATURE_2, KEY_2},
    {"creature3", GameKey::CREATURE_3, KEY_3},
    {"creature4", GameKey::CREATURE_4, KEY_4},
    {"creature5", GameKey::CREATURE_5, KEY_5},
};

struct NamedKey {
    const char* name;
    KeyCode code;
};
constexpr NamedKey NAMED_KEYS[] = {
    {"left", KEY_LEFT},   {"right", KEY_RIGHT}, {"up", KEY_UP},   {"down", KEY_DOWN},
    {"space", KEY_SPACE}, {"enter", KEY_ENTER}, {"tab", KEY_TAB}, {"backspace", KEY_BACKSPACE},
};

// Only `a` is folded to lower case, so the names in `b` must already be lower case. Both must end
// together: "wa" does not match "wasd".
bool same_words(std::string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return i == a.size() && !b[i];
}

struct SetBinding {
    char key; // a letter, or ' ' for Space
    GameKey to;
};
struct KeySet {
    const char* name;
    SetBinding bindings[8];
    int count;
};
// wasd for the left hand on a laptop; vi's h j k l, with the encyclopedia moved from h to i;
// and a set that plays every game key with the left hand alone: w a s d, Space, 1 to 5 above
// them, Enter on e and the encyclopedia on q.
constexpr KeySet KEY_SETS[] = {
    {"wasd",
     {{'W', GameKey::UP}, {'A', GameKey::LEFT}, {'S', GameKey::DOWN}, {'D', GameKey::RIGHT}},
     4},
    {"vi",
     {{'H', GameKey::LEFT},
      {'J', GameKey::DOWN},
      {'K', GameKey::UP},
      {'L', GameKey::RIGHT},
      {'I', GameKey::ENCYCLOPEDIA}},
     5},
    {"left-hand",
     {{'W', GameKey::UP},
      {'A', GameKey::LEFT},
      {'S', GameKey::DOWN},
      {'D', GameKey::RIGHT},
      {'E', GameKey::ENTER},
      {'Q', GameKey::ENCYCLOPEDIA}},
     6},
};

} // namespace

KeyMap default_key_map() {
    KeyMap map{};
    for (int code = 0; code < KEY_COUNT; ++code)
        map.to[code] = KeyCode(code);
    return map;
}

bool game_key_by_name(std::string_view name, GameKey& out) {
    for (const NamedGameKey& g : GAME_KEYS)
        if (same_words(name, g.name)) {
            out = g.key;
            return true;
        }
    return false;
}

KeyCode game_key_code(GameKey key) {
    return GAME_KEYS[int(key)].code;
}

bool keyboard_key_by_name(std::string_view name, KeyCode& out) {
    KeyCode code = KEY_COUNT;
    if (name.size() == 1) {
        const char c = char(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= 'A' && c <= 'Z')
            code = key_for_letter(c);
        else if (c >= '0' && c <= '9')
            code = key_for_digit(c - '0');
    } else {
        for (const NamedKey& k : NAMED_KEYS)
            if (same_words(name, k.name))
                code = k.code;
    }
    if (code == KEY_COUNT || code == PAUSE_KEY || code == KEY_ESCAPE)
        return false;
    out = code;
    return true;
}

// Other keys that give the same game key keep doing so: binding W to UP in a default map leaves
// the up arrow working.
void bind_key(KeyMap& map, KeyCode key, GameKey to) {
    if (key < KEY_COUNT)
        map.to[key] = game_key_code(to);
}

uint64_t letters_given_away(const KeyMap* map) {
    uint64_t given = 0;
    for (char c = 'A'; map && c <= 'Z'; ++c) {
        const KeyCode k = key_for_letter(c);
        // A letter bound to its own code, such as H to ENCYCLOPEDIA, does not count as given away.
        if (map_key(*map, k) != k)
            given |= uint64_t(1) << k;
    }
    return given;
}

// With wasd on a French layout, the key in the W place types Z and yields W, a place given away.
// The key in the Z place types W, which is given away, so it yields Z.
int letter_by_place(int place, int typed, uint64_t given_away) {
    const auto given = [given_away](int code) {
        return code >= 0 && code < KEY_COUNT && (given_away >> code & 1);
    };
    if (place >= 0 && given(place))
        return place;
    if (typed >= 0 && !given(typed))
        return typed;
    return place;
}

// The set is laid over the map as it stands, so earlier bindings of keys outside the set remain.
bool apply_key_set(KeyMap& map, std::string_view name) {
    for (const KeySet& set : KEY_SETS) {
        if (!same_words(name, set.name))
            continue;
        for (int i = 0; i < set.count; ++i)
            bind_key(map, key_for_letter(set.bindings[i].key), set.bindings[i].to);
        return true;
    }
    return false;
}

const char* key_set_names() {
    return "wasd, vi, left-hand";
}
