#include "engine/engine.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

FatalHook fatal_hook = nullptr;

Engine make_template() {
    Engine e{};
    e.default_cell = DEFAULT_CELL;
    e.flags = RAW_KEYS;
    return e;
}

} // namespace

Engine* create_engine(const EngineBackend& backend) {
    Engine* engine = new (std::nothrow) Engine(make_template());
    if (!engine)
        return nullptr;
    if (!backend.init || !backend.init(engine, SCREEN_WIDTH, SCREEN_HEIGHT)) {
        delete engine;
        return nullptr;
    }
    engine->screen = make_cell_buffer(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!engine->screen.cells) {
        if (backend.shutdown)
            backend.shutdown(engine);
        delete engine;
        return nullptr;
    }
    engine->ops = backend;
    return engine;
}

void destroy_engine(Engine* engine) {
    if (!engine)
        return;
    if (engine->journal)
        engine->journal(nullptr, engine->flags, engine->journal_user);
    if (engine->close_handler)
        engine->close_handler(engine->close_user);
    if (engine->ops.shutdown)
        engine->ops.shutdown(engine);
    release_cell_buffer(engine->screen);
    delete engine;
}

int8_t engine_arm(Engine* engine, uint32_t interval_ms, TimerCallback callback, void* user) {
    if (!engine)
        return -1;
    for (int s = 0; s < TIMER_COUNT; ++s) {
        Timer& t = engine->timers[s];
        if (t.callback)
            continue;
        t.due = interval_ms;
        t.callback = callback;
        t.user = user;
        if (!engine->ops.arm_timer || !engine->ops.arm_timer(engine, s)) {
            t.callback = nullptr;
            return -1;
        }
        return int8_t(s);
    }
    return -1;
}

void engine_fire_timers(Engine* engine, ClockFn clock) {
    for (int s = 0; s < TIMER_COUNT; ++s) {
        Timer& t = engine->timers[s];
        if (!t.callback)
            continue;
        if (clock_reached(clock(), t.due)) {
            t.callback(t.user);
            // Released only now, so a callback that re-arms itself lands in another slot.
            t.callback = nullptr;
        }
    }
}

void engine_dispatch(Engine* engine, const InputEvent& event) {
    switch (event.kind) {
    case InputKind::KEY: {
        if (event.code >= KEY_COUNT)
            return;
        const bool raw = engine->flags & RAW_KEYS;
        uint8_t& held = engine->key_down[event.code];
        if (event.down) {
            if (held == 1 && !raw)
                return;
            held = 1;
        } else {
            if (held != 1 && !raw)
                return;
            held = 0;
        }
        if (engine->journal)
            engine->journal(&event, engine->flags, engine->journal_user);
        if (engine->key_handler)
            engine->key_handler(event.code, event.down ? 1 : 0, engine->key_user);
        return;
    }
    case InputKind::MOUSE_BUTTONS:
        if (engine->journal && (event.buttons & 3) != engine->mouse_buttons)
            engine->journal(&event, engine->flags, engine->journal_user);
        for (uint8_t button = 1; button <= 2; ++button) {
            const uint8_t bit = button; // button 1 is bit value 1, button 2 bit value 2
            const bool now = event.buttons & bit;
            const bool was = engine->mouse_buttons & bit;
            if (now == was)
                continue;
            engine->mouse_buttons =
                uint8_t(now ? engine->mouse_buttons | bit : engine->mouse_buttons & ~bit);
            if (engine->mouse_button_handler)
                engine->mouse_button_handler(button, now ? 1 : 0, engine->mouse_button_user);
        }
        return;
    case InputKind::MOUSE_MOVE:
        if (event.x == engine->mouse_x && event.y == engine->mouse_y)
            return;
        engine->mouse_x = event.x;
        engine->mouse_y = event.y;
        if (engine->journal)
            engine->journal(&event, engine->flags, engine->journal_user);
        if (engine->mouse_move_handler)
            engine->mouse_move_handler(event.x, event.y, engine->mouse_move_user);
        return;
    }
}

void engine_cancel_keys(Engine* engine) {
    engine->flags |= KEYS_CANCELLING;
    for (int code = 0; code < KEY_COUNT; ++code)
        if (engine->key_down[code])
            engine_dispatch(engine, key_event(KeyCode(code), 0));
    engine->flags &= ~KEYS_CANCELLING;
}

namespace {

uint32_t rest_of_pass(uint32_t pass_start, uint32_t now) {
    const uint32_t pass_end = pass_start + SLEEP_MS;
    return clock_reached(now, pass_end) ? 0 : pass_end - now;
}

// After sleeping until input: a pass whose end went by meanwhile is over, and a timer that fell
// due meanwhile fires at the next pass start. Measured from when the sleep began, since a
// sleep of more than 24.8 days would fool a plain comparison of clock readings.
void resume_after_idle(Engine* engine, uint32_t& pass_start, uint32_t slept_at, uint32_t woke) {
    const uint32_t slept = woke - slept_at;
    if (slept >= rest_of_pass(pass_start, slept_at))
        pass_start = woke - SLEEP_MS;
    for (Timer& t : engine->timers) {
        const int32_t left = int32_t(t.due - slept_at);
        if (t.callback && (left <= 0 || slept >= uint32_t(left)))
            t.due = woke;
    }
}

} // namespace

// Timers fire at the start of a pass only, so a 15 ms frame timer ticks once every 16 ms pass.
uint32_t engine_wait_ms(const Engine* engine, uint32_t pass_start, uint32_t now) {
    if (engine->idle && engine->idle(engine->idle_user))
        return WAIT_FOREVER;
    return rest_of_pass(pass_start, now);
}

void engine_run_loop(Engine* engine, const LoopPlatform& p) {
    while (p.running()) {
        uint32_t pass_start = p.clock();
        if (!p.timers_held()) {
            engine_fire_timers(engine, p.clock);
            if (engine->after_timers)
                engine->after_timers(engine->after_timers_user);
        }
        bool dispatched = p.running() && p.pump(engine);
        while (p.running()) {
            if (dispatched && engine->after_input)
                engine->after_input(engine->after_input_user);
            const uint32_t now = p.clock();
            const uint32_t wait = p.timers_held() ? rest_of_pass(pass_start, now)
                                                  : engine_wait_ms(engine, pass_start, now);
            if (wait == 0)
                break;
            p.wait(wait);
            if (wait == WAIT_FOREVER)
                resume_after_idle(engine, pass_start, now, p.clock());
            dispatched = p.pump(engine);
        }
    }
}

void set_fatal_hook(FatalHook hook) {
    fatal_hook = hook;
}

void fatal_error(const char* message) {
    if (fatal_hook)
        fatal_hook();
    std::fprintf(stderr, "sparkbunnies: %s\n", message);
    std::exit(1);
}
