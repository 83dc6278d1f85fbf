#pragma once
// The engine: the 80 by 25 screen, the input handlers, sixteen one-shot timers, the run loop,
// and the table of operations through which it reaches a platform. A new backend needs this
// header, palette.h and screen_layout.h; headless_backend.cpp is the smallest one and reads as
// the example of the table. What the table cannot say, every backend a player sees does, and a
// new one must do too:
// - Colours: a cell's colour is shown as CONSOLE_COLOUR_MAP and the VGA palette of palette.h
//   say, so that the eight colours look alike on every screen.
// - Too small: a surface measured in cells that cannot hold 80 by 25 shows the notice of
//   screen_layout.h (ENLARGE_NOTICE_FORMAT, placed by notice_layout) instead of the screen,
//   which is centred when it fits; and the game pauses meanwhile. A surface that scales the
//   screen is never too small.
// - A pause (too small, minimised, hidden): loop.timers_held says true, so that time stands
//   still; engine_cancel_keys lets go of the keys held as it begins; and input that arrives
//   while it lasts is dropped, not dispatched, for it would act on a screen nobody sees.
// - Ctrl+C ends the game as an ordinary quit (loop.running turns false, exit status 0), whether
//   it comes as a signal, a console control event or a key; a page, which has no end, leaves
//   it to the browser.
#include <cstdint>

#include "engine/draw.h"
#include "engine/input_event.h"
#include "engine/key_map.h"
#include "engine/keycodes.h"

struct Engine;

enum EventType : uint8_t {
    EVENT_KEY = 0,
    EVENT_MOUSE_MOVE = 1,
    EVENT_MOUSE_BUTTON = 2,
    EVENT_CLOSE = 3,
};

// Clock readings are milliseconds since the backend started, and wrap after 49.7 days; a
// deadline is compared by signed difference, so the wrap is harmless.
using ClockFn = uint32_t (*)();

constexpr bool clock_reached(uint32_t now, uint32_t due) {
    return int32_t(now - due) >= 0;
}

constexpr uint32_t SLEEP_MS = 16;
constexpr uint32_t WAIT_FOREVER = UINT32_MAX;

// What a backend gives the shared run loop. The loop runs on one thread and calls these from
// it only; none is called before init has succeeded.
struct LoopPlatform {
    // Required. The platform's clock (see ClockFn).
    ClockFn clock = nullptr;
    // Required. Waits up to ms and returns early when input or a notification arrives; it
    // reads nothing (pump does). WAIT_FOREVER blocks until then, or until a deadline of the
    // backend's own (an escape sequence or a synthesized key release that is due), with no
    // wake-up in between. Returning early for no reason is harmless.
    void (*wait)(uint32_t ms) = nullptr;
    // Required. Reads what has arrived, dispatches it through engine_dispatch, handles
    // notifications (a resize, a lost focus); true when it dispatched any input. It must not
    // block, and should bound its work so that a flood of input cannot starve the timers.
    bool (*pump)(Engine* engine) = nullptr;
    // May be null (the game runs until stop). False once the platform wants the game to end:
    // a closed window, a quit signal, a lost terminal. Asked before every step of the loop.
    bool (*running)() = nullptr;
    // May be null (never held). True while the game is paused (a terminal too small): timers
    // stand still, and a backend should drop the input meanwhile.
    bool (*timers_held)() = nullptr;
};

// The table of operations of one platform. create_engine copies it into Engine::ops, which is
// never written again, and puts the engine's default in place of every operation left null, so
// the game calls any of them without checking; what a replay quiets it quiets by the flags
// (QUIET), not by changing the table.
struct EngineBackend {
    // Required. Sets up the platform for a screen of width by height cells; false, with the
    // reason printed to stderr, when it cannot. Called once, by create_engine, with
    // engine->ops already set but before the engine's screen exists: it must not present. A
    // backend that changes the terminal or screen sets a fatal hook here (set_fatal_hook) so
    // that fatal_error restores them. A failed init must undo its own work; shutdown is not
    // called after it.
    bool (*init)(Engine* engine, int32_t width, int32_t height) = nullptr;
    // May be null. Undoes init: the terminal or window as it was. Called once, by
    // destroy_engine, after the game's close handler and while the screen still exists.
    void (*shutdown)(Engine* engine) = nullptr;
    // Required. Shows engine->screen as it is now. Called through engine_present once the game
    // has drawn: inside the loop (from a timer, a handler or a loop hook) and once by start_game
    // before the loop runs. It may defer the showing to the next wait, to keep a slow swap out of
    // the frame tick, and may ignore it while the game is paused.
    void (*present)(Engine* engine) = nullptr;
    // The loop's parts; run uses them, and arming a timer reads loop.clock.
    LoopPlatform loop;
    // May be null: engine_run, the shared loop until stop or loop.running() ends it, then
    // destroy_engine. Called once, by main, after start_game; when it returns the engine is
    // gone and the platform restored. A backend with work before or after the loop gives its
    // own run, which calls engine_run.
    void (*run)(Engine* engine) = nullptr;
    // May be null (accept every timer). Told that timers[slot] has just been armed (never while
    // TIMERS_REFUSED is set), its due time already set; a platform without a loop of its own could
    // schedule a wake-up here. False refuses the timer, and engine_arm frees the slot again.
    bool (*arm_timer)(Engine* engine, int slot) = nullptr;
    // May be null: engine_stop. Asks the loop to end at its next check; run then destroys the
    // engine. A backend that gives its own must still call engine_stop.
    void (*stop)(Engine* engine) = nullptr;
    // May be null (a no-op). Told that the game has installed the handler for events of that
    // type, for platforms that deliver only what someone listens to; the four of today deliver
    // everything and need no notice.
    void (*handler_set)(Engine* engine, EventType type) = nullptr;
    // May be null (0). The program's exit status once run has returned: 0 for every way out
    // the player chose, non-zero when the platform failed under the game.
    int (*exit_status)() = nullptr;
    // May be null (1). The exit status after init failed.
    int (*failure_status)() = nullptr;
    // May be null (standard error as it is). Prints a line for the shell once run has returned
    // (the last seed, say); a terminal that has stopped reading must not hold the exit, so a
    // terminal backend bounds the write.
    void (*print_after_leaving)(const char* text) = nullptr;
    // May be null (never shown). One line of status outside the game's screen, so that it never
    // changes what the game draws: the terminal's title (OSC 2, the user's own given back at the
    // end where the terminal keeps a stack of titles), the window's title, the console's title,
    // the page's status bar. The program chooses the text ("Sparkbunnies - replay 2x", say); it
    // may come from outside (a file's name), so the backend escapes it and bounds its length.
    // Null or empty takes the line away again. Called through engine_show_status, any time
    // between init and shutdown; a backend shows only the latest text.
    void (*show_status)(const char* text) = nullptr;
    // May be null (never). Adds a descriptor of the platform's (a file watch's) to what the
    // loop's wait ends on, read by nobody but its owner, who is asked by the idle hook; -1 takes
    // it away. False where the wait cannot: the game then wakes by its idle_wake instead.
    bool (*wake_on)(int descriptor) = nullptr;
};

// The statuses of a backend's table, defaults filled in; main returns them.
int backend_exit_status(const EngineBackend& backend);
int backend_failure_status(const EngineBackend& backend);
void backend_print_after_leaving(const EngineBackend& backend, const char* text);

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
    uint32_t due;           // the clock reading at which it fires
    TimerCallback callback; // null while the slot is free
    void* user;
};

constexpr int SCREEN_WIDTH = 80;
constexpr int SCREEN_HEIGHT = 25;
constexpr int TIMER_COUNT = 16;
constexpr int INPUT_BATCH = 16;
// A blank, light grey on black: the world and battle screens clear with it.
constexpr uint32_t DEFAULT_CELL = pack_cell(' ', BLACK, LIGHT_GREY);

// The bits of Engine::flags.
enum EngineFlag : uint32_t {
    // Which parts of a cell drawing leaves as they are.
    KEEP_CHAR = 1,
    KEEP_BG = 2,
    KEEP_FG = 4,
    // Drawing goes to engine->target instead of the screen.
    USE_TARGET = 8,
    // Every press and release reaches the key handler, repeats and unmatched ones too.
    RAW_KEYS = 16,
    // Set while engine_cancel_keys delivers its releases: they stop what a key was doing, but
    // a scene must not act on them as on a real release.
    KEYS_CANCELLING = 32,
    // Set by engine_stop: the loop ends at its next check.
    STOP_ASKED = 64,
    // While a replay is the clock: engine_arm refuses every timer.
    TIMERS_REFUSED = 128,
    // While nobody is to see what is drawn: engine_present shows nothing.
    PRESENTS_SKIPPED = 256,
    // Both, for a replay run unseen.
    QUIET = TIMERS_REFUSED | PRESENTS_SKIPPED,
};

// What the game's events see of the keyboard and mouse: the keys held, the buttons held and
// where the mouse is, as engine_dispatch keeps them.
struct InputState {
    uint8_t key_down[KEY_COUNT];
    uint8_t mouse_buttons;
    int32_t mouse_x;
    int32_t mouse_y;
};

// Everything the engine calls in the game, installed together by engine_set_handlers. Any may
// be null; each is given `user`.
struct EngineHandlers {
    KeyHandler key;
    MouseButtonHandler mouse_button;
    MouseMoveHandler mouse_move;
    CloseHandler close;
    // Called by the run loop once a batch of input has been dispatched.
    void (*after_input)(void* user);
    // Called by the run loop right after the timers of a pass have fired.
    void (*after_timers)(void* user);
    // True while no timer can change anything until input arrives: the loop then sleeps until
    // input instead of waking every pass. Null is never idle.
    bool (*idle)(void* user);
    void* user;
};

// A new engine is as this says, its table aside.
struct Engine {
    // Set once by create_engine and never written after, so what a backend gave is what runs.
    const EngineBackend ops;
    CellBuffer screen{};
    CellBuffer* target = nullptr;
    uint32_t default_cell = DEFAULT_CELL;
    uint32_t flags = RAW_KEYS; // EngineFlag bits
    InputState input{};
    EngineHandlers handlers{};
    // May be null.
    JournalHook journal = nullptr;
    void* journal_user = nullptr;
    // While idle, how long the loop may sleep before work of the game's own falls due (a sync
    // of its save): it wakes then, fires no timer, and asks idle again. May be null, or say
    // WAIT_FOREVER: asleep until input.
    uint32_t (*idle_wake)(void* user) = nullptr;
    void* idle_wake_user = nullptr;
    Timer timers[TIMER_COUNT]{};
    // The clock reading at which the timer now firing fell due to be checked: a timer its
    // callback arms counts from here, not from after the callback's drawing, so a slow present
    // cannot push a 15 ms frame timer past the next 16 ms pass.
    uint32_t firing_at = 0;
    bool firing = false;
    // Where the last pass of the loop was meant to end; the next starts there (engine_run_pass).
    uint32_t last_pass_end = 0;
    bool last_pass_ended = false;
    // The player's keys, through which engine_input makes the game's key events (see
    // key_map.h); null while every key is itself.
    const KeyMap* key_map = nullptr;
    // The keys that pause and resume the game, one bit per key code (1 << KEY_P); none by
    // default. While paused, as in any pause, timers are held and other input is dropped; the
    // screen shows PAUSE_NOTICE, and on resume the game's screen as it was.
    uint64_t pause_keys = 0;
    bool paused = false;
    uint64_t pause_keys_down = 0;
    CellBuffer paused_screen{};
};

// What the screen says while the player has paused the game.
constexpr char PAUSE_NOTICE[] = "Paused: press P to resume";

// Creates the engine on the given backend; null when the backend cannot start or memory runs out.
Engine* create_engine(const EngineBackend& backend);
// Runs the game's close handler, shuts the backend down and frees the engine; null is ignored.
void destroy_engine(Engine* engine);

// Installs the game's handlers, all at once, and tells the backend of each kind of event that
// now has one (handler_set).
void engine_set_handlers(Engine* engine, const EngineHandlers& handlers);

// Puts a callback into the lowest free timer slot, due interval_ms from now; the slot index,
// or -1 when every slot is taken, TIMERS_REFUSED is set or the backend refused.
int8_t engine_arm(Engine* engine, uint32_t interval_ms, TimerCallback callback, void* user);
// Shows the screen through the backend's present, unless PRESENTS_SKIPPED is set; the game
// presents only through here. Null is ignored.
void engine_present(Engine* engine);
// Shows a line of status through the backend's show_status; null takes it away. A null engine is
// ignored. The flags do not quiet it: the line says what the player should know even while
// nothing is presented.
void engine_show_status(Engine* engine, const char* text);

// The parts of the run loop that every backend shares.
void engine_fire_timers(Engine* engine, ClockFn clock);
void engine_dispatch(Engine* engine, const InputEvent& event);
// Where a backend hands in the input it has read: a key goes through the player's key map, a
// pause key pauses or resumes, and while paused every other event is dropped; the rest goes to
// engine_dispatch. A replay, whose events are the game's own, calls engine_dispatch directly.
void engine_input(Engine* engine, const InputEvent& event);
// As engine_input for a key that is one of the game's own already (a gamepad's buttons): the
// player's key map does not apply, so giving a keyboard key away moves nothing on the pad.
void engine_game_key(Engine* engine, const InputEvent& event);
// Pauses or resumes as a pause key does.
void engine_set_paused(Engine* engine, bool paused);
// Releases every held key (a pause, a lost focus) with KEYS_CANCELLING set, so key_down is
// right again and nothing stays held, without the release actions of a real key-up.
void engine_cancel_keys(Engine* engine);

// How long the pass that began at pass_start may still wait at now for input: the rest of its
// SLEEP_MS. Input that arrives meanwhile is read at once but neither shortens nor restarts the
// pass, so time does not depend on input. WAIT_FOREVER while the idle hook says nothing can
// change without input: a timer overdue when input comes fires at the next pass start.
uint32_t engine_wait_ms(const Engine* engine, uint32_t pass_start, uint32_t now);

// One pass of the loop: fire the due timers (unless held), then after_timers; read and
// dispatch input; then wait out the rest of the pass, reading input as it comes, with
// after_input after every pump that dispatched any. Ends early once the loop should stop.
void engine_run_pass(Engine* engine, const LoopPlatform& platform);
// False once stop was asked or the platform's running() says the game ends.
bool engine_running(const Engine* engine, const LoopPlatform& platform);
// The loop of every backend: passes while engine_running.
void engine_run_loop(Engine* engine, const LoopPlatform& platform);
// The default run: engine_run_loop over engine->ops.loop, then destroy_engine.
void engine_run(Engine* engine);
// The default stop: sets STOP_ASKED.
void engine_stop(Engine* engine);

// The same loop in steps, for a platform that cannot block (a browser page): begin once; then
// until_wait runs passes until the loop would wait and says how long (WAIT_FOREVER: until
// input); the platform comes back with after_wait when that time is up or input has come, and
// calls until_wait again. engine_run_loop is exactly these steps around the platform's wait.
struct LoopState {
    uint32_t pass_start;
    uint32_t wait;       // the wait the loop asked for, 0 when none is under way
    uint32_t wait_began; // clock reading when it was asked for
    bool idle;           // the wait is an idle one, until input or the idle wake-up
    bool dispatched;     // input was dispatched since after_input last ran
};
void engine_loop_begin(Engine* engine, const LoopPlatform& platform, LoopState& state);
uint32_t engine_loop_until_wait(Engine* engine, const LoopPlatform& platform, LoopState& state);
void engine_loop_after_wait(Engine* engine, const LoopPlatform& platform, LoopState& state);

// Ends the program when storage the game cannot do without cannot be had: the backend's hook
// restores the terminal, then the message goes to stderr and the process exits with status 1.
using FatalHook = void (*)();
void set_fatal_hook(FatalHook hook);
[[noreturn]] void fatal_error(const char* message);
