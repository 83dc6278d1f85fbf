#include "world/level.h"

const LevelInfo level_table[LEVEL_COUNT] = {
    {"Grass-Cave I", 2, 0, 4, 6, 4}, {"Grass-Cave II", 2, 0, 5, 7, 4},
    {"Cave I", 7, 0, 7, 8, 5},       {"Cave II", 7, 0, 8, 9, 5},
    {"Depth I", 0, 7, 10, 11, 6},    {"Depth II", 0, 7, 11, 12, 6},
    {"Hell I", 1, 0, 13, 14, 6},     {"Hell II", 1, 0, 14, 15, 6},
};

// Placeholder until the cave world lands.
void enter_level(uint8_t) {}
