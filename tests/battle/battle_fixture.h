#pragma once
// Battles built by hand: a few species, a party and an opponent, with no cave behind them.
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "battle/arena.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "support/test_support.h"

// The opponent lives here, where a level's trainer list would hold it.
inline Trainer battle_trainer;

inline void set_species(int i, const char* name, char glyph, uint8_t element,
                        float growth = 2.8333333f) {
    Species& s = game.species_table[i];
    s = Species{};
    std::snprintf(s.name, sizeof s.name, "%s", name);
    s.glyph = glyph;
    s.element = element;
    s.growth = growth;
    const float middle[STAT_COUNT] = {0.5f, 0.5f, 0.5f, 0.5f, 0.33333334f, 0.5f};
    for (int k = 0; k < STAT_COUNT; ++k)
        s.weights[k] = middle[k];
}

struct Stats {
    uint8_t level = 1;
    uint8_t hp = 10;
    uint8_t max_hp = 10;
    uint8_t speed = 1;
    uint8_t fire_rate = 1;
    uint8_t attack = 1;
    uint8_t attack_spread = 1;
    uint8_t defense = 1;
};

inline Creature make_creature(uint8_t species, Stats s = {}) {
    Creature c{};
    c.species = species;
    c.level = s.level;
    c.hp = s.hp;
    c.max_hp = s.max_hp;
    c.speed = s.speed;
    c.fire_rate = s.fire_rate;
    c.attack = s.attack;
    c.attack_spread = s.attack_spread;
    c.defense = s.defense;
    c.xp = 20;
    c.xp_next = 31;
    return c;
}

// Species 0..3: Nature 'N' "Fernip", Fire 'F' "Kira", Darkness 'D' "Bob", Water 'W' "Wavelets".
inline void standard_species() {
    set_species(0, "Fernip", 'N', NATURE);
    set_species(1, "Kira", 'F', FIRE);
    set_species(2, "Bob", 'D', DARKNESS);
    set_species(3, "Wavelets", 'W', WATER);
}

inline void set_party(std::initializer_list<Creature> party) {
    game.party_count = 0;
    for (const Creature& c : party)
        game.party[game.party_count++] = c;
}

inline void set_opponent(std::initializer_list<Creature> team) {
    battle_trainer = Trainer{};
    for (const Creature& c : team)
        battle_trainer.creatures[battle_trainer.creature_count++] = c;
    game.opponent = &battle_trainer;
}

// A generator state whose next draws r satisfy r % n == want for each (n, want) in turn.
inline uint32_t state_for(std::initializer_list<std::pair<uint32_t, uint32_t>> draws) {
    for (uint32_t seed = 1;; ++seed) {
        uint32_t s = seed;
        bool fits = true;
        for (const auto& [n, want] : draws) {
            s = rng_step(s);
            if (rng_value(s) % n != want) {
                fits = false;
                break;
            }
        }
        if (fits)
            return seed;
    }
}

// The generator state after n more draws from state s.
inline uint32_t after_draws(uint32_t s, int n) {
    for (int i = 0; i < n; ++i)
        s = rng_step(s);
    return s;
}

// Sets the battle up on the given template (0 or 1) with the usual two sides.
inline void enter_battle(uint32_t template_index) {
    rng.state = state_for({{2, template_index}});
    battle_enter();
}
