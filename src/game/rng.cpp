/*
 * Holds the generator's state and steps it once a draw.
 */
#include "game/rng.h"

Rng rng{RNG_START_STATE};

uint32_t rng_draw() {
    rng.state = rng_step(rng.state);
    return rng_value(rng.state);
}
