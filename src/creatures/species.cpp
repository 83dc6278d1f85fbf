#include "creatures/species.h"

const uint8_t element_bg[ELEMENT_COUNT] = {2, 4, 3, 5, 1, 0};
const uint8_t element_fg[ELEMENT_COUNT] = {0, 0, 0, 0, 0, 7};
const StatRange stat_ranges[STAT_COUNT] = {{1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 3}, {5, 10}};

// Placeholder until the creatures subsystem lands.
void make_name(char* out) {
    out[0] = 0;
}
void generate_species() {}
