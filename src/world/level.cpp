/*
 * Keeps the table of the levels and moves the game to one of them, first generating whatever is
 * missing on the way there, so the generated levels stay an unbroken run from 0.
 */
#include "world/level.h"

#include "game/game_state.h"
#include "world/generator.h"

const LevelInfo level_table[LEVEL_COUNT] = {
    {"Grass-Cave I", 2, 0, 4, 6, 4}, {"Grass-Cave II", 2, 0, 5, 7, 4},
    {"Cave I", 7, 0, 7, 8, 5},       {"Cave II", 7, 0, 8, 9, 5},
    {"Depth I", 0, 7, 10, 11, 6},    {"Depth II", 0, 7, 11, 12, 6},
    {"Hell I", 1, 0, 13, 14, 6},     {"Hell II", 1, 0, 14, 15, 6},
};

uint32_t level_seed(uint32_t game_seed, uint8_t index) {
    return uint32_t(index) * LEVEL_SEED_STEP + game_seed;
}

// Levels are generated lazily and kept: a level entered again is exactly as it was left.
void enter_level(uint8_t n) {
    // With 2 levels generated and n = 3, this builds levels 2 and 3; a return to level 1 builds
    // nothing.
    for (int i = 0; i <= n; ++i)
        if (i >= game.levels_generated)
            game.levels[i] =
                generate_level(level_seed(game.game_seed, uint8_t(i)), uint8_t(i), level_table[i]);
    if (n + 1 > game.levels_generated)
        game.levels_generated = uint8_t(n + 1);
    game.current_level_index = n;
    game.current_level = &game.levels[n];
    game.redraw_flag = 1;
}
