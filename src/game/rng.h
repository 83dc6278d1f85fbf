#pragma once
// The one random generator of the game: a linear congruential step, 15 bits a draw.
#include <cstdint>

struct Rng {
    uint32_t state;
};

// Lies outside the game state: 1 at program start, never reset by a new game.
extern Rng rng;
// The generator's state at program start: the first game of a run begins from it.
constexpr uint32_t RNG_START_STATE = 1;

constexpr uint32_t RNG_MULTIPLIER = 1103515245u;
constexpr uint32_t RNG_INCREMENT = 12345u;

constexpr uint32_t rng_step(uint32_t state) {
    return state * RNG_MULTIPLIER + RNG_INCREMENT;
}
constexpr uint32_t rng_value(uint32_t state) {
    return (state >> 16) & 0x7fff;
}

uint32_t rng_draw();
