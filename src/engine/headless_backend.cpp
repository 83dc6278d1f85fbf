#include "engine/headless_backend.h"

#include <cstddef>

namespace {

HeadlessState state{0, {}, {}, true, 0, false, false, 0};

uint32_t clock_now() {
    return state.clock_ms;
}

bool h_init(Engine*, int32_t, int32_t) {
    return !state.fail_init;
}

void h_run(Engine* engine) {
    state.running = true;
    for (uint64_t pass = 0; state.running; ++pass) {
        if (state.run_pass_limit && pass >= state.run_pass_limit)
            break;
        headless_pass(engine);
    }
    destroy_engine(engine);
}

void h_shutdown(Engine*) {}

void h_present(Engine* engine) {
    ++state.present_count;
    if (!state.record_frames)
        return;
    const CellBuffer& s = engine->screen;
    std::vector<Cell> frame(size_t(s.width) * size_t(s.height));
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            frame[size_t(y) * size_t(s.width) + size_t(x)] =
                s.cells[(s.y + y) * s.stride + s.x + x];
    state.frames.push_back(std::move(frame));
}

bool h_arm_timer(Engine* engine, int slot) {
    engine->timers[slot].due += clock_now();
    return true;
}

void h_stop(Engine*) {
    state.running = false;
}

void h_handler_set(Engine*, EventType) {}

const EngineBackend backend = {h_init,      h_run,  h_shutdown,   h_present,
                               h_arm_timer, h_stop, h_handler_set};

} // namespace

HeadlessState& headless() {
    return state;
}

void headless_reset() {
    state.clock_ms = 0;
    state.input.clear();
    state.frames.clear();
    state.record_frames = true;
    state.present_count = 0;
    state.running = false;
    state.fail_init = false;
    state.run_pass_limit = 0;
}

const EngineBackend& headless_backend() {
    return backend;
}

void headless_pass(Engine* engine, uint32_t ms) {
    engine_fire_timers(engine, clock_now);
    while (!state.input.empty()) {
        const InputEvent e = state.input.front();
        state.input.pop_front();
        engine_dispatch(engine, e);
    }
    state.clock_ms += ms;
}

void headless_run_passes(Engine* engine, uint64_t passes, uint32_t ms) {
    for (uint64_t i = 0; i < passes; ++i)
        headless_pass(engine, ms);
}
