#include "engine/headless_backend.h"

#include <algorithm>
#include <cstddef>

namespace {

HeadlessState fresh_state() {
    HeadlessState s{};
    s.record_frames = true;
    return s;
}

HeadlessState state = fresh_state();
// Where the pass of headless_pass ends in scripted time; 0 outside one.
uint64_t pass_end_ms = 0;
// Set by a wait that nothing could ever end.
bool nothing_to_come = false;

// The earlier of the pass's end and the script's; 0 for none.
uint64_t script_end() {
    if (pass_end_ms && state.end_ms)
        return std::min(pass_end_ms, state.end_ms);
    return pass_end_ms ? pass_end_ms : state.end_ms;
}

bool arrival_due() {
    return !state.arrivals.empty() && state.arrivals.front().at_ms <= state.elapsed_ms;
}

uint32_t h_clock() {
    return state.clock_ms;
}

// Sleeping is moving the scripted time on, to the end of the wait or the first arrival.
void h_wait(uint32_t ms) {
    ++state.waits;
    state.forever_waits += ms == WAIT_FOREVER ? 1 : 0;
    if (!state.input.empty() || arrival_due())
        return;
    uint64_t until = ms == WAIT_FOREVER ? UINT64_MAX : state.elapsed_ms + ms + state.late_ms;
    if (!state.arrivals.empty())
        until = std::min(until, state.arrivals.front().at_ms);
    if (script_end())
        until = std::min(until, script_end());
    if (until == UINT64_MAX) {
        nothing_to_come = true;
        return;
    }
    state.clock_ms += uint32_t(until - state.elapsed_ms);
    state.elapsed_ms = until;
}

bool h_pump(Engine* engine) {
    bool dispatched = false;
    while (!state.input.empty()) {
        const InputEvent e = state.input.front();
        state.input.pop_front();
        engine_input(engine, e);
        dispatched = true;
    }
    while (arrival_due()) {
        const InputEvent e = state.arrivals.front().event;
        state.arrivals.pop_front();
        engine_input(engine, e);
        dispatched = true;
    }
    return dispatched;
}

bool h_running() {
    const uint64_t end = script_end();
    return !nothing_to_come && (!end || state.elapsed_ms < end);
}

bool h_timers_held() {
    return state.timers_held;
}

bool h_init(Engine*, int32_t, int32_t) {
    nothing_to_come = false;
    return !state.fail_init;
}

void h_present(Engine* engine) {
    ++state.present_count;
    if (!state.record_frames)
        return;
    const CellBuffer& s = engine->screen;
    std::vector<Cell> frame;
    frame.reserve(size_t(s.width) * size_t(s.height));
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            frame.push_back(cell_at(s, x, y));
    state.frames.push_back(std::move(frame));
}

void h_show_status(const char* text) {
    state.status = text ? text : "";
    ++state.status_count;
}

// Nothing to set up or tear down, and the engine's defaults for the rest: the run loop, stop,
// timers, handlers and exit statuses; the status line is kept for tests to read.
const EngineBackend backend = {
    .init = h_init,
    .present = h_present,
    .loop = {.clock = h_clock,
             .wait = h_wait,
             .pump = h_pump,
             .running = h_running,
             .timers_held = h_timers_held},
    .show_status = h_show_status,
};

} // namespace

HeadlessState& headless() {
    return state;
}

void headless_reset() {
    state = fresh_state();
    pass_end_ms = 0;
    nothing_to_come = false;
}

const EngineBackend& headless_backend() {
    return backend;
}

void headless_pass(Engine* engine) {
    nothing_to_come = false;
    pass_end_ms = state.elapsed_ms + SLEEP_MS;
    engine_run_pass(engine, backend.loop);
    pass_end_ms = 0;
}

void headless_run_passes(Engine* engine, uint64_t passes) {
    for (uint64_t i = 0; i < passes; ++i)
        headless_pass(engine);
}
