#pragma once
// One Sparkbunny: six stats recomputed from its species at every level, and its experience.
#include <cstdint>

constexpr int STAT_COUNT = 6;
enum StatIndex : uint8_t { ATTACK = 0, ATTACK_SPREAD, FIRE_RATE, DEFENSE, SPEED, MAX_HP };

struct Creature {
    uint8_t attack;
    uint8_t attack_spread;
    uint8_t fire_rate;
    uint8_t defense;
    uint8_t speed;
    uint8_t max_hp;
    uint8_t species;
    uint8_t level;
    uint8_t hp;
    uint32_t xp;
    uint32_t xp_next;
};

// Stat k in the stat order above.
uint8_t& stat(Creature& c, int k);
uint8_t stat(const Creature& c, int k);

void level_up(Creature& c);
uint32_t xp_threshold(float growth, uint8_t n);
uint32_t xp_for_level(uint8_t species, uint8_t level);
