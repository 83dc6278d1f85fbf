#pragma once
// A hash of everything a game's future depends on, free of addresses, so that the same game on
// another run, build or platform hashes the same.
#include <cstdint>

uint64_t game_state_hash();
