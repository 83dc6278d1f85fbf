#pragma once
// A simple computer player that plays the game headless by key events alone. It reads the game
// state to decide what to press and never writes it.
#include <cstdint>

#include "engine/engine.h"

struct PlayResult {
    bool won;          // the victory message was shown and the winner letter reached
    int deepest_level; // the deepest level index reached
    int battles_won;
    int battles_lost;
    uint64_t passes;        // run-loop passes played
    const char* stopped_at; // what the player was doing when it stopped
};

// A headless engine over a cleared game state, the generator as at program start; with
// show_title, the game's handlers installed and the title shown, as main leaves it.
Engine* start_headless_game(bool show_title = true);
// Destroys the engine and releases whatever game it left.
void end_headless_game(Engine* engine);

// The title's clock, replaced so that the game's seed is the one asked for.
void autoplayer_set_seed(uint32_t seed);

// The keys the player's hands press for each of the game's keys, as a player who set up a
// settings file would; null puts back the game's own keys.
void autoplayer_set_hands(const KeyCode* key_for_game_key);

// Plays from the title (start_game must have run on a headless engine) until the game is won,
// lost, or max_passes run out. With `until`, it also stops before the first pass at which
// until() holds, so that a run can be cut at a scene; a later call carries on from there
// (keys it held in a battle are forgotten).
PlayResult autoplay(Engine* engine, uint64_t max_passes, bool (*until)() = nullptr);
