#include "game/game_state.h"

#include "game/rng.h"
#include "world/generator.h"

GameState game;

namespace {
bool a_game_began = false;
uint32_t seed_of_last_game = 0;
} // namespace

void reset_game() {
    // A won game is never freed before the next one starts; release it here so that nothing
    // of it is lost when the block is zeroed.
    free_game();
    Engine* engine = game.engine;
    game = GameState{};
    game.engine = engine;
}

void new_game(uint32_t seed) {
    reset_game();
    a_game_began = true;
    seed_of_last_game = seed;
    game.game_seed = seed;

    generate_species();
    const uint32_t starter = rng_draw() % SPECIES_COUNT;
    game.party_count = 1;
    game.money = STARTING_MONEY;
    Creature& first = game.party[0];
    first = game.species_table[starter].base;
    first.xp = first.xp_next;
    level_up(first);

    enter_level(0);
}

bool last_game_seed(uint32_t& seed) {
    seed = seed_of_last_game;
    return a_game_began;
}

void free_game() {
    delete[] game.arena.codes;
    game.arena.codes = nullptr;
    release_text_image(game.arena.picture);
    for (int i = 0; i < game.levels_generated && i < LEVEL_COUNT; ++i)
        if (game.levels[i].tiles)
            release_level(game.levels[i]);
    game.levels_generated = 0;
}
