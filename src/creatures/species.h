#pragma once
// The 24 species each game invents, their elements and the colours they are shown in.
#include <cstdint>

#include "creatures/creature.h"

enum Element : uint8_t { NATURE = 0, WATER, LIGHT, STONE, FIRE, DARKNESS };
constexpr int ELEMENT_COUNT = 6;
constexpr int SPECIES_COUNT = 24;
constexpr int SPECIES_PER_ELEMENT = 4;
constexpr int NAME_SIZE = 9;

extern const uint8_t element_bg[ELEMENT_COUNT];
extern const uint8_t element_fg[ELEMENT_COUNT];

struct StatRange {
    uint8_t min;
    uint8_t max;
};
extern const StatRange stat_ranges[STAT_COUNT];

struct Species {
    char name[NAME_SIZE];
    char glyph;
    uint8_t element;
    float growth;
    float weights[STAT_COUNT];
    Creature base;
};

void make_name(char* out);
void generate_species();
