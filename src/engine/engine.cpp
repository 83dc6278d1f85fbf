#include "engine/engine.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/screen_layout.h"

namespace {

FatalHook fatal_hook = nullptr;

bool accept_timer(Engine*, int) {
    return true;
}

void ignore_handler(Engine*, EventType) {}

void ignore_status(const char*) {}

bool no_wake(int) {
    return false;
}

// The operations a backend may leave null get the engine's own.
EngineBackend with_defaults(EngineBackend ops) {
    if (!ops.run)
        ops.run = engine_run;
    if (!ops.arm_timer)
        ops.arm_timer = accept_timer;
    if (!ops.stop)
        ops.stop = engine_stop;
    if (!ops.handler_set)
        ops.handler_set = ignore_handler;
    if (!ops.show_status)
        ops.show_status = ignore_status;
    if (!ops.wake_on)
        ops.wake_on = no_wake;
    return ops;
}

bool complete(const EngineBackend& b) {
    return b.init && b.present && b.loop.clock && b.loop.wait && b.loop.pump;
}

} // namespace

int backend_exit_status(const EngineBackend& backend) {
    return backend.exit_status ? backend.exit_status() : 0;
}

int backend_failure_status(const EngineBackend& backend) {
    return backend.failure_status ? backend.failure_status() : 1;
}

void backend_print_after_leaving(const EngineBackend& backend, const char* text) {
    if (backend.print_after_leaving)
        backend.print_after_leaving(text);
    else
        std::fputs(text, stderr);
}

void engine_show_status(Engine* engine, const char* text) {
    if (engine)
        engine->ops.show_status(text);
}

Engine* create_engine(const EngineBackend& backend) {
    if (!complete(backend))
        return nullptr;
    Engine* engine = new (std::nothrow) Engine{with_defaults(backend)};
    if (!engine)
        return nullptr;
    if (!backend.init(engine, SCREEN_WIDTH, SCREEN_HEIGHT)) {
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
    return engine;
}

void destroy_engine(Engine* engine) {
    if (!engine)
        return;
    if (engine->journal)
        engine->journal(nullptr, engine->flags, engine->journal_user);
    if (engine->handlers.close)
        engine->handlers.close(engine->handlers.user);
    if (engine->ops.shutdown)
        engine->ops.shutdown(engine);
    release_cell_buffer(engine->screen);
    release_cell_buffer(engine->paused_screen);
    delete engine;
}

void engine_set_handlers(Engine* engine, const EngineHandlers& handlers) {
    engine->handlers = handlers;
    if (handlers.key)
        engine->ops.handler_set(engine, EVENT_KEY);
    if (handlers.mouse_button)
        engine->ops.handler_set(engine, EVENT_MOUSE_BUTTON);
    if (handlers.mouse_move)
        engine->ops.handler_set(engine, EVENT_MOUSE_MOVE);
    if (handlers.close)
        engine->ops.handler_set(engine, EVENT_CLOSE);
}

int8_t engine_arm(Engine* engine, uint32_t interval_ms, TimerCallback callback, void* user) {
    if (!engine || (engine->flags & TIMERS_REFUSED))
        return -1;
    for (int s = 0; s < TIMER_COUNT; ++s) {
        Timer& t = engine->timers[s];
        if (t.callback)
            continue;
        t.due = (engine->firing ? engine->firing_at : engine->ops.loop.clock()) + interval_ms;
        t.callback = callback;
        t.user = user;
        if (!engine->ops.arm_timer(engine, s)) {
            t.callback = nullptr;
            return -1;
        }
        return int8_t(s);
    }
    return -1;
}

void engine_present(Engine* engine) {
    if (engine && !(engine->flags & PRESENTS_SKIPPED))
        engine->ops.present(engine);
}

void engine_fire_timers(Engine* engine, ClockFn clock) {
    // Slots are walked upwards while callbacks may arm new ones: a timer armed in a higher slot is
    // still checked in this walk, one in a lower slot waits for the next.
    for (int s = 0; s < TIMER_COUNT; ++s) {
        Timer& t = engine->timers[s];
        if (!t.callback)
            continue;
        const uint32_t now = clock();
        if (clock_reached(now, t.due)) {
            engine->firing = true;
            engine->firing_at = now;
            t.callback(t.user);
            engine->firing = false;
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
        uint8_t& held = engine->input.key_down[event.code];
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
        if (engine->handlers.key)
            engine->handlers.key(event.code, event.down ? 1 : 0, engine->handlers.user);
        return;
    }
    case InputKind::MOUSE_BUTTONS:
        if (engine->journal && (event.buttons & 3) != engine->input.mouse_buttons)
            engine->journal(&event, engine->flags, engine->journal_user);
        for (uint8_t button = 1; button <= 2; ++button) {
            const uint8_t bit = button; // button 1 is bit value 1, button 2 bit value 2
            const bool now = event.buttons & bit;
            const bool was = engine->input.mouse_buttons & bit;
            if (now == was)
                continue;
            engine->input.mouse_buttons = uint8_t(now ? engine->input.mouse_buttons | bit
                                                      : engine->input.mouse_buttons & ~bit);
            if (engine->handlers.mouse_button)
                engine->handlers.mouse_button(button, now ? 1 : 0, engine->handlers.user);
        }
        return;
    case InputKind::MOUSE_MOVE:
        if (event.x == engine->input.mouse_x && event.y == engine->input.mouse_y)
            return;
        engine->input.mouse_x = event.x;
        engine->input.mouse_y = event.y;
        if (engine->journal)
            engine->journal(&event, engine->flags, engine->journal_user);
        if (engine->handlers.mouse_move)
            engine->handlers.mouse_move(event.x, event.y, engine->handlers.user);
        return;
    }
}

void engine_cancel_keys(Engine* engine) {
    engine->flags |= KEYS_CANCELLING;
    for (int code = 0; code < KEY_COUNT; ++code)
        if (engine->input.key_down[code])
            engine_dispatch(engine, key_event(KeyCode(code), 0));
    engine->flags &= ~KEYS_CANCELLING;
}

namespace {

void copy_cells(const CellBuffer& from, const CellBuffer& to) {
    for (int32_t y = 0; y < from.height && y < to.height; ++y)
        for (int32_t x = 0; x < from.width && x < to.width; ++x)
            cell_at(to, x, y) = cell_at(from, x, y);
}

// The notice stands where the notice of a surface too small stands: centred on a blank screen.
void show_pause_notice(Engine* engine) {
    const CellBuffer& screen = engine->screen;
    const Cell blank{' ', BLACK, LIGHT_GREY, 0};
    for (int32_t y = 0; y < screen.height; ++y)
        for (int32_t x = 0; x < screen.width; ++x)
            cell_at(screen, x, y) = blank;
    const int32_t length = int32_t(sizeof PAUSE_NOTICE - 1);
    const int32_t x0 = centre_offset(screen.width, length);
    const int32_t y0 = centre_offset(screen.height, 1);
    for (int32_t i = 0; i < length && x0 + i < screen.width; ++i)
        if (x0 + i >= 0 && y0 >= 0)
            cell_at(screen, x0 + i, y0).ch = uint8_t(PAUSE_NOTICE[i]);
}

} // namespace

void engine_set_paused(Engine* engine, bool paused) {
    if (paused == engine->paused)
        return;
    if (paused) {
        if (!engine->paused_screen.cells)
            engine->paused_screen = make_cell_buffer(engine->screen.width, engine->screen.height);
        if (!engine->paused_screen.cells)
            return;
        // The keys are let go first, so that nothing stays held through the pause.
        engine_cancel_keys(engine);
        engine->paused = true;
        copy_cells(engine->screen, engine->paused_screen);
        show_pause_notice(engine);
    } else {
        engine->paused = false;
        copy_cells(engine->paused_screen, engine->screen);
    }
    engine_present(engine);
}

namespace {

void input(Engine* engine, const InputEvent& event, const KeyMap* key_map) {
    if (event.kind != InputKind::KEY) {
        if (!engine->paused)
            engine_dispatch(engine, event);
        return;
    }
    if (event.code < KEY_COUNT && (engine->pause_keys >> event.code & 1)) {
        const uint64_t bit = uint64_t(1) << event.code;
        // A held pause key pauses once: its repeats do nothing.
        if (event.down && !(engine->pause_keys_down & bit))
            engine_set_paused(engine, !engine->paused);
        engine->pause_keys_down =
            event.down ? engine->pause_keys_down | bit : engine->pause_keys_down & ~bit;
        return;
    }
    if (engine->paused)
        return;
    InputEvent mapped = event;
    if (key_map)
        mapped.code = map_key(*key_map, event.code);
    engine_dispatch(engine, mapped);
}

} // namespace

void engine_input(Engine* engine, const InputEvent& event) {
    input(engine, event, engine->key_map);
}

void engine_game_key(Engine* engine, const InputEvent& event) {
    input(engine, event, nullptr);
}

namespace {

// A pass begun at 100 ends at 116: at 110 there are 6 ms left, from 116 on none. Without the test
// a late reading would wrap to a wait of weeks.
uint32_t rest_of_pass(uint32_t pass_start, uint32_t now) {
    const uint32_t pass_end = pass_start + SLEEP_MS;
    return clock_reached(now, pass_end) ? 0 : pass_end - now;
}

// After sleeping until input: a pass whose end went by meanwhile is over, and a timer that fell
// due meanwhile fires at the next pass start. Measured from when the sleep began, since a
// sleep of more than 24.8 days would fool a plain comparison of clock readings.
void resume_after_idle(Engine* engine, uint32_t& pass_start, uint32_t slept_at, uint32_t woke) {
    const uint32_t slept = woke - slept_at;
    // Begun at 100 and asleep from 104, a pass has 12 ms left; waking at 604 moves its start to
    // 588, so it ends at 604 and settle finds no wait left.
    if (slept >= rest_of_pass(pass_start, slept_at))
        pass_start = woke - SLEEP_MS;
    for (Timer& t : engine->timers) {
        const int32_t left = int32_t(t.due - slept_at);
        // Overdue timers are moved as well, since after a long enough sleep their old due time
        // would look like one still to come.
        if (t.callback && (left <= 0 || slept >= uint32_t(left)))
            t.due = woke;
    }
}

bool timers_held(const Engine* engine, const LoopPlatform& p) {
    return engine->paused || (p.timers_held && p.timers_held());
}

} // namespace

// Timers fire at the start of a pass only, so a 15 ms frame timer ticks once every 16 ms pass.
uint32_t engine_wait_ms(const Engine* engine, uint32_t pass_start, uint32_t now) {
    if (engine->handlers.idle && engine->handlers.idle(engine->handlers.user)) {
        const uint32_t wake =
            engine->idle_wake ? engine->idle_wake(engine->idle_wake_user) : WAIT_FOREVER;
        // Never 0, which would end the pass and fire the timers.
        return wake == 0 ? 1 : wake;
    }
    return rest_of_pass(pass_start, now);
}

bool engine_running(const Engine* engine, const LoopPlatform& p) {
    return !(engine->flags & STOP_ASKED) && (!p.running || p.running());
}

namespace {

void start_pass(Engine* engine, const LoopPlatform& p, LoopState& s) {
    // The pass starts where the last one was meant to end, so a wake-up that came late (by a
    // millisecond, as Windows' waits under Wine and a browser's timers often do) shortens this
    // pass instead of slowing the game for good; after a stall of a whole pass the cadence
    // starts again from now rather than rushing to catch up.
    const uint32_t now = p.clock();
    const uint32_t end = engine->last_pass_end;
    s.pass_start =
        engine->last_pass_ended && clock_reached(now, end) && !clock_reached(now, end + SLEEP_MS)
            ? end
            : now;
    if (!timers_held(engine, p)) {
        engine_fire_timers(engine, p.clock);
        if (engine->handlers.after_timers)
            engine->handlers.after_timers(engine->handlers.user);
    }
    s.dispatched = engine_running(engine, p) && p.pump(engine);
}

// After input, what the pass may still wait; 0 when it is over.
uint32_t settle(Engine* engine, const LoopPlatform& p, LoopState& s) {
    if (s.dispatched && engine->handlers.after_input)
        engine->handlers.after_input(engine->handlers.user);
    s.dispatched = false;
    const uint32_t now = p.clock();
    const uint32_t rest = rest_of_pass(s.pass_start, now);
    s.wait = timers_held(engine, p) ? rest : engine_wait_ms(engine, s.pass_start, now);
    // An idle wait is one past the pass's rest, or the pass already over: an idle wake-up
    // that is due sooner than the pass ends is an ordinary wait within it.
    s.idle = s.wait == WAIT_FOREVER || (s.wait > rest && !timers_held(engine, p));
    s.wait_began = now;
    engine->last_pass_ended = s.wait == 0;
    engine->last_pass_end = s.pass_start + SLEEP_MS;
    return s.wait;
}

} // namespace

void engine_run_pass(Engine* engine, const LoopPlatform& p) {
    LoopState s{};
    start_pass(engine, p, s);
    while (engine_running(engine, p)) {
        const uint32_t wait = settle(engine, p, s);
        if (wait == 0)
            break;
        p.wait(wait);
        engine_loop_after_wait(engine, p, s);
    }
}

void engine_loop_begin(Engine* engine, const LoopPlatform& p, LoopState& s) {
    s = LoopState{};
    if (engine_running(engine, p))
        start_pass(engine, p, s);
}

// A result of 0 means the loop is to end, not that no wait is due: a pass with no time left is
// followed by the next one in here.
uint32_t engine_loop_until_wait(Engine* engine, const LoopPlatform& p, LoopState& s) {
    while (engine_running(engine, p)) {
        const uint32_t wait = settle(engine, p, s);
        if (wait != 0)
            return wait;
        start_pass(engine, p, s);
    }
    return 0;
}

void engine_loop_after_wait(Engine* engine, const LoopPlatform& p, LoopState& s) {
    if (s.idle)
        resume_after_idle(engine, s.pass_start, s.wait_began, p.clock());
    s.idle = false;
    s.wait = 0;
    s.dispatched = p.pump(engine);
}

void engine_run_loop(Engine* engine, const LoopPlatform& p) {
    while (engine_running(engine, p))
        engine_run_pass(engine, p);
}

void engine_run(Engine* engine) {
    engine_run_loop(engine, engine->ops.loop);
    destroy_engine(engine);
}

void engine_stop(Engine* engine) {
    engine->flags |= STOP_ASKED;
}

void set_fatal_hook(FatalHook hook) {
    fatal_hook = hook;
}

void fatal_error(const char* message) {
    // Neither destroy_engine nor the close handler is called here, so the hook has to restore the
    // platform by itself.
    if (fatal_hook)
        fatal_hook();
    std::fprintf(stderr, "sparkbunnies: %s\n", message);
    std::exit(1);
}
