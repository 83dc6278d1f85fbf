#pragma once
// A backend without a terminal, for tests, benchmarks and whole-game runs: a clock the caller
// sets, a queue of input, and the list of presented screens.
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/engine.h"

struct HeadlessState {
    uint32_t clock_ms;
    std::deque<InputEvent> input;
    // Every presented screen, oldest first, while record_frames is set.
    std::vector<std::vector<Cell>> frames;
    bool record_frames;
    uint64_t present_count;
    bool running;
    bool fail_init;
    // A pass limit for run(), which otherwise loops until stop().
    uint64_t run_pass_limit;
};

HeadlessState& headless();
// Clears the queue, the frames and the clock; frames are recorded again.
void headless_reset();
const EngineBackend& headless_backend();

// One pass of the run loop without sleeping: timers, then every queued input event,
// then the clock advances by ms.
void headless_pass(Engine* engine, uint32_t ms = SLEEP_MS);
void headless_run_passes(Engine* engine, uint64_t passes, uint32_t ms = SLEEP_MS);
