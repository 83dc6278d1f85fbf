/*
 * Derives a creature's stats and experience limits from its level and its species' weights and
 * growth. Levelling recomputes each stat from scratch, so the old values do not matter, and takes
 * the next goal from the threshold formula; the reward for a defeat is a share of that same
 * formula.
 */
#include "creatures/creature.h"

#include "creatures/species.h"
#include "game/game_state.h"

namespace {
constexpr float STAT_PER_LEVEL = 0.4f;
constexpr double XP_SCALE = 0.7;
constexpr double XP_BASE = 20.0;
constexpr float REWARD_SHARE = 0.3f;
} // namespace

uint8_t& stat(Creature& c, int k) {
    switch (k) {
    case ATTACK:
        return c.attack;
    case ATTACK_SPREAD:
        return c.attack_spread;
    case FIRE_RATE:
        return c.fire_rate;
    case DEFENSE:
        return c.defense;
    case SPEED:
        return c.speed;
    default:
        return c.max_hp;
    }
}

uint8_t stat(const Creature& c, int k) {
    return stat(const_cast<Creature&>(c), k);
}

// Each step is its own float expression so that nothing is fused or kept wider.
void level_up(Creature& c) {
    const Species& s = game.species_table[c.species];
    // Level 255 wraps to 0 here; generate_species relies on this to get a base creature with the
    // lowest stats.
    c.level = uint8_t(c.level + 1);
    // With range 1 to 4, weight 0.5 and level 6: 4 * 0.5 * 6 * 0.4 + 1 = 5.8, cut to 5.
    for (int k = 0; k < STAT_COUNT; ++k) {
        const float width = float(stat_ranges[k].max - stat_ranges[k].min + 1);
        const float per_level = width * s.weights[k];
        const float grown = per_level * float(c.level);
        const float scaled = grown * STAT_PER_LEVEL;
        const float value = scaled + float(stat_ranges[k].min);
        stat(c, k) = uint8_t(int32_t(value));
    }
    c.hp = c.max_hp;
    c.xp_next = xp_threshold(s.growth, uint8_t(c.level + 1));
}

uint32_t xp_threshold(float growth, uint8_t n) {
    // With growth 1 and n = 2: 6 * 0.7 + 20 = 24.2, cut to 24.
    const int32_t p = int32_t(n) * (int32_t(n) + 1);
    const float a = float(p) * growth;
    const double scaled = double(a) * XP_SCALE;
    const double d = scaled + XP_BASE;
    return uint32_t(int64_t(d));
}

uint32_t xp_for_level(uint8_t species, uint8_t level) {
    const uint32_t t = xp_threshold(game.species_table[species].growth, level);
    const float f = float(t);
    const float reward = f * REWARD_SHARE;
    return uint32_t(int64_t(reward));
}
