#pragma once
// The engine: the 80 by 25 screen, the input handlers, sixteen one-shot timers, and the
// table of operations through which it reaches the platform.
#include <cstdint>

#include "engine/draw.h"
#include "engine/input_event.h"
#include "engine/keycodes.h"

struct Engine;

enum EventType : uint8_t {
    EVENT_KEY = 0,
    EVENT_MOUSE_MOVE = 1,
    EVENT_MOUSE_BUTTON = 2,
    EVENT_CLOSE = 3,
};

struct EngineBackend {
    bool (*init)(Engine* engine, int32_t width, int32_t height);
    void (*run)(Engine* engine);
    void (*shutdown)(Engine* engine);
    void (*present)(Engine* engine);
    bool (*arm_timer)(Engine* engine, int slot);
    void (*stop)(Engine* engine);
    void (*handler_set)(Engine* engine, EventType type);
};

using TimerCallback = void (*)(void* user);
using KeyHandler = void (*)(KeyCode code, uint8_t down, void* user);
using MouseButtonHandler = void (*)(uint8_t button, uint8_t down, void* user);
using MouseMoveHandler = void (*)(int32_t x, int32_t y, void* user);
using CloseHandler = void (*)(void* user);
// Told of each event the engine delivers, just before its handler runs, with the engine's flags
// (KEYS_CANCELLING); a null event is the close. What it hears, stamped with the frame ticks run,
// replays the game.
using JournalHook = void (*)(const InputEvent* event, uint32_t flags, void* user);

struct Timer {
    uint32_t due; // before arming the interval, after arming the clock reading to fire at
    TimerCallback callback;
    void* user;
};

constexpr int SCREEN_WIDTH = 80;
constexpr int SCREEN_HEIGHT = 25;
constexpr int TIMER_COUNT = 16;
constexpr uint32_t RAW_KEYS = 16;
// Set while engine_cancel_keys delivers its releases: they stop what a key was doing, but a
// scene must not act on them as on a real release.
constexpr uint32_t KEYS_CANCELLING = 32;
// A blank, light grey on black: the world and battle screens clear with it.
constexpr uint32_t DEFAULT_CELL = 0x70020;
constexpr uint32_t SLEEP_MS = 16;
constexpr int INPUT_BATCH = 16;

struct Engine {
    EngineBackend ops;
    CellBuffer screen;
    CellBuffer* target;
    uint32_t default_cell;
    uint32_t flags;
    uint8_t key_down[KEY_COUNT];
    uint8_t mouse_buttons;
    int32_t mouse_x;
    int32_t mouse_y;
    KeyHandler key_handler;
    void* key_user;
    MouseButtonHandler mouse_button_handler;
    void* mouse_button_user;
    MouseMoveHandler mouse_move_handler;
    void* mouse_move_user;
    CloseHandler close_handler;
    void* close_user;
    // May be null.
    JournalHook journal;
    void* journal_user;
    // Called by the run loop once a batch of input has been dispatched; may be null.
    void (*after_input)(void* user);
    void* after_input_user;
    // Called by the run loop right after the timers of a pass have fired; may be null.
    void (*after_timers)(void* user);
    void* after_timers_user;
    // True while no timer can change anything until input arrives: the loop then sleeps until
    // input instead of waking every pass. May be null (never idle).
    bool (*idle)(void* user);
    void* idle_user;
    Timer timers[TIMER_COUNT];
};

// Creates the engine on the given backend; null when the backend cannot start or memory runs out.
Engine* create_engine(const EngineBackend& backend);
void destroy_engine(Engine* engine);

// Puts a callback into the lowest free timer slot and arms it; the slot index, or -1.
int8_t engine_arm(Engine* engine, uint32_t interval_ms, TimerCallback callback, void* user);

// The parts of the run loop that every backend shares.
using ClockFn = uint32_t (*)();
void engine_fire_timers(Engine* engine, ClockFn clock);
void engine_dispatch(Engine* engine, const InputEvent& event);
// Releases every held key (a pause, a lost focus) with KEYS_CANCELLING set, so key_down is
// right again and nothing stays held, without the release actions of a real key-up.
void engine_cancel_keys(Engine* engine);

// Clock readings are milliseconds since the backend started, and wrap after 49.7 days; a
// deadline is compared by signed difference, so the wrap is harmless.
constexpr bool clock_reached(uint32_t now, uint32_t due) {
    return int32_t(now - due) >= 0;
}

constexpr uint32_t WAIT_FOREVER = UINT32_MAX;
// How long the pass that began at pass_start may still wait at now for input: the rest of its
// SLEEP_MS. Input that arrives meanwhile is read at once but neither shortens nor restarts the
// pass, so time does not depend on input. WAIT_FOREVER while the idle hook says nothing can
// change without input: a timer overdue when input comes fires at the next pass start.
uint32_t engine_wait_ms(const Engine* engine, uint32_t pass_start, uint32_t now);

// What a backend gives the shared run loop.
struct LoopPlatform {
    ClockFn clock;
    // Waits up to ms and returns early when input or a notification arrives. WAIT_FOREVER
    // blocks until then, or until a deadline of the backend's own (an escape sequence or a
    // synthesized key release that is due), with no wake-up in between.
    void (*wait)(uint32_t ms);
    // Reads what has arrived, dispatches it, handles notifications; true when it dispatched
    // any input.
    bool (*pump)(Engine* engine);
    bool (*running)();
    // True while the game is paused (a terminal too small): timers stand still.
    bool (*timers_held)();
};

// The loop of every real backend: fire due timers, read and dispatch input, then wait out the
// rest of the pass, reading input as it comes; until running() says stop. after_timers follows
// the timers, after_input every pump that dispatched input.
void engine_run_loop(Engine* engine, const LoopPlatform& platform);

// Ends the program when storage the game cannot do without cannot be had: the backend's hook
// restores the terminal, then the message goes to stderr and the process exits with status 1.
using FatalHook = void (*)();
void set_fatal_hook(FatalHook hook);
[[noreturn]] void fatal_error(const char* message);
