#pragma once
// A backend without a screen, for tests, benchmarks, whole-game runs and replays: the game's
// own run loop on a scripted clock. Only the loop's waits move the clock, so a run takes no
// real time and every run of the same script is the same run.
//
// Input queued in `input` has arrived: the loop's next pump dispatches all of it, in order. A
// test queues it between passes, so it reaches the game right after the next pass's timers.
// Input in `arrivals` arrives when the scripted time reaches its moment; a wait ends there.
//
// A wait of WAIT_FOREVER (the game idle) sleeps until the next arrival or the script's end.
// With neither, nothing could ever change the game again: a single pass ends at its own end
// as usual, and a run ends there and then instead of hanging.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/engine.h"

struct Arrival {
    uint64_t at_ms; // scripted time, as in HeadlessState::elapsed_ms
    InputEvent event;
};

struct HeadlessState {
    // The loop's clock. A test may set it between passes; a wait moves it on.
    uint32_t clock_ms;
    // Scripted time since the reset, moved by the waits alone; 64 bits, so a script can sleep
    // longer than the 32-bit clock can tell apart.
    uint64_t elapsed_ms;
    std::deque<InputEvent> input;
    // Input to come, earliest first.
    std::deque<Arrival> arrivals;
    // Where a run ends, in scripted time; 0 for no end (a run then ends at stop, or when the
    // game is idle with nothing more to come).
    uint64_t end_ms;
    // What timers_held says: a paused game, as on a terminal too small.
    bool timers_held;
    // How much later than asked a wait that no input ends comes back, as a platform's waits
    // do (Windows' under Wine, a browser's timers).
    uint32_t late_ms;
    // Every presented screen, oldest first, while record_frames is set.
    std::vector<std::vector<Cell>> frames;
    bool record_frames;
    uint64_t present_count;
    // The waits the loop asked for, and how many of them were WAIT_FOREVER.
    uint64_t waits;
    uint64_t forever_waits;
    // The latest line given to show_status (empty when taken away), and how many were given.
    std::string status;
    uint64_t status_count;
    // Makes the next init fail, as a backend that cannot start.
    bool fail_init;
};

HeadlessState& headless();
// Clears the script, the frames and the clock; frames are recorded again.
void headless_reset();
const EngineBackend& headless_backend();

// One pass of the run loop, SLEEP_MS of scripted time: the due timers, every queued input
// event, and whatever arrives before the pass ends.
void headless_pass(Engine* engine);
void headless_run_passes(Engine* engine, uint64_t passes);
