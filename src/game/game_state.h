#pragma once
// Everything of one play-through, in one global block.
#include <cstdint>
#include <string>

#include "battle/arena.h"
#include "creatures/creature.h"
#include "creatures/species.h"
#include "engine/engine.h"
#include "scenes/scene.h"
#include "world/level.h"

struct Species;

constexpr int PARTY_SIZE = 5;
constexpr uint32_t STARTING_MONEY = 20;

struct GameState {
    Engine* engine;
    uint8_t redraw_flag;
    Scene current_scene;
    Scene previous_scene;
    uint32_t scene_timer;
    uint32_t menu_cursor;
    // A heal or a purchase since the shop opened: the cave beside its window must be drawn anew.
    uint8_t shop_dealt;
    uint8_t game_won;
    const char* message_title;
    const char* message_text;
    Trainer* opponent;

    // World and battle bytes.
    uint8_t approach_dir;
    uint8_t approaching;
    uint8_t player_facing;
    uint8_t enemy_facing;
    uint8_t player_shot_dir;
    uint8_t encyclopedia_page;

    Creature party[PARTY_SIZE];
    uint8_t party_count;
    uint32_t money;
    Level* current_level;
    uint8_t current_level_index;

    // The arena and the battle state.
    Arena arena;
    int32_t player_x;
    int32_t player_y;
    int32_t enemy_x;
    int32_t enemy_y;
    uint8_t player_slot;
    uint8_t enemy_slot;
    uint8_t effect_message;
    bool player_firing;
    // An arrow is held: the fighter walks, stepping when player_step_time is far enough behind.
    bool player_walking;
    bool enemy_firing;
    Creature* player_creature;
    Creature* enemy_creature;
    Species* player_species;
    Species* enemy_species;
    uint32_t player_step_time;
    uint32_t enemy_step_time;
    uint32_t player_shot_time;
    uint32_t enemy_shot_time;
    uint32_t enemy_switch_time;
    uint32_t player_switch_time;
    uint32_t xp_award[PARTY_SIZE];
    uint32_t award_total;
    Shot shots[MAX_SHOTS];
    uint8_t shot_count;
    uint8_t enemy_switch_to;
    uint8_t player_switch_to;
    Species* defeat_winner;
    Species* defeat_loser;
    bool defeat_by_player;

    Level levels[LEVEL_COUNT];
    uint8_t levels_generated;
    uint32_t game_seed;
    Species species_table[SPECIES_COUNT];
};

extern GameState game;

// Releases what a game holds and clears the state to what it is before any game, keeping the
// engine; no scene is current until one is switched to.
void reset_game();
// Every game is made here, the title's and each one a replay makes again: from reset_game, the
// seed's species and starter and its first cave. No scene is current yet; the game is played
// from the cave's, which the caller switches to.
void new_game(uint32_t seed);
// The seed of the last game new_game began and the generator's state just before it, which a
// reset leaves; false before the first.
bool last_game_seed(uint32_t& seed, uint32_t& rng_state);
// Puts back what last_game_seed tells: a replay made only to look at a game is no game of the
// run.
void set_last_game_seed(bool began, uint32_t seed, uint32_t rng_state);

// A game is its seed and the generator's state it began from: the seed alone where that is the
// program-start state (a run's first game), else "seed:state", the state in hexadecimal.
std::string seed_text(uint32_t seed, uint32_t rng_state);
// Reads what seed_text writes (the state in 1 to 8 hexadecimal digits); false for anything else.
bool parse_seed_text(const char* text, uint32_t& seed, uint32_t& rng_state);
void free_game();
