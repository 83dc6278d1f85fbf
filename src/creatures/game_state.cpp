#include "creatures/game_state.h"

#include "creatures/rng.h"

GameState game;

// Placeholder until the creatures subsystem lands: resets the block and nothing more.
void new_game(uint32_t seed) {
    Engine* engine = game.engine;
    game = GameState{};
    game.engine = engine;
    game.game_seed = seed;
    game.party_count = 1;
    game.money = STARTING_MONEY;
    game.redraw_flag = 1;
}

void free_game() {}
