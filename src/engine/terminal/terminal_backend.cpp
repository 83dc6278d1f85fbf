// The backend for POSIX terminals, the only code that touches the terminal.
//
// The flow. t_init checks that it is a terminal the game can use, then takes it step by step
// (settings, output, signal pipe, handlers, raw input, the alternate screen, the keyboard
// query, the keyboard mode); a step that fails undoes all that got through, in one place.
// t_run hands engine_run_loop four things: a clock, wait_input (one poll over the terminal and
// the signal pipe, never reading), pump (read what the poll saw in bounded chunks, decode it,
// let the key-release synthesis turn strokes into presses and releases, dispatch them, then
// handle what the signals asked for: quit, suspend, continue, resize) and the running and
// paused flags. The engine draws, and t_present encodes the screen into one frame and writes it
// in one call; a write that finds the terminal full waits, reading input meanwhile (a Ctrl+C
// must still get through), until the terminal reads or a quit is asked for.
//
// The way out. However the loop ends, tear_down leaves the modes with one bounded write
// (terminal_output: a terminal that has stopped reading loses its unread frames, so the way
// out fits), drains a kitty terminal's last key reports, gives back the settings, the handlers
// and the pipe. The output stays open for the lines that follow (the last seed, a failure),
// which go out bounded too. A signal that would end the process restores the terminal from
// its own handler (terminal_signals) instead. A suspend is a way out and a way back in.
#include "engine/terminal/terminal_backend.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "engine/key_map.h"
#include "engine/terminal/input_decoder.h"
#include "engine/terminal/key_release.h"
#include "engine/terminal/output_encoder.h"
#include "engine/terminal/terminal_modes.h"
#include "engine/terminal/terminal_output.h"
#include "engine/terminal/terminal_signals.h"

namespace {

constexpr int TTY_IN = STDIN_FILENO;
constexpr size_t READ_CHUNK = 4096;
// Bounds the reading of one pump, so a flood of input cannot starve the timers.
constexpr int MAX_READS_PER_PASS = 16;
constexpr size_t EVENT_RESERVE = 4096;
// While the output waits, the input read meanwhile is kept up to this many of the newest
// keystrokes: a game needs a few, and a paste of megabytes must not take memory with it.
constexpr size_t KEPT_WHILE_BLOCKED = 64;
// Key reports a kitty terminal sent before it saw its flags popped; they must not reach the shell.
constexpr uint32_t KITTY_DRAIN_MS = 50;

struct Terminal {
    Engine* engine;
    bool running;
    bool entered; // raw input and the game's modes are on (not while suspended)
    bool kitty;
    bool paused;        // too small: timers stand still and the notice shows
    bool tty_ready;     // the last poll saw input (or a hang-up) waiting
    bool pipe_ready;    // the last poll saw a signal's wake-up
    bool output_lost;   // a write gave up: what is left goes out bounded, if at all
    bool left_cleanly;  // the way out reached the terminal, so lines after it may follow
    bool title_pushed;  // the user's title is on the terminal's stack, to be popped at the way out
    std::string status; // the line of status the title shows, empty for none
    // The terminal reported it lost the focus: timers stand still, with the game's screen
    // shown, until it has the focus again or a key says the player is back.
    bool unfocused;
    int exit_status;
    char failure[200]; // printed once the terminal is restored
    int32_t need_width;
    int32_t need_height;
    uint64_t start_ms;
    termios raw;
    int out = -1; // see open_output: never blocks, so a stalled reader cannot hold us
    int pipe_read = -1;
    int pipe_write = -1;
    int wake_fd = -1; // the game's own descriptor that ends a wait (wake_on), -1 for none
    InputDecoder decoder;
    KeyReleaseSynth synth;
    std::vector<DecodedInput> decoded; // decoded and not yet handled, in arrival order
    std::vector<InputEvent> events;
    std::vector<InputEvent> cancelled; // the synthesis' releases that a pause drops
    OutputEncoder encoder;
};

Terminal term;

// Time stands still: the game does not fit, or the terminal lost the focus.
bool held() {
    return term.paused || term.unfocused;
}

// Milliseconds since the program started; deadlines are compared wrap-safely.
uint32_t now_ms() {
    return uint32_t(monotonic_ms() - term.start_ms);
}

void set_failure(const char* what, int err) {
    std::snprintf(term.failure, sizeof term.failure, "sparkbunnies: %s: %s", what,
                  std::strerror(err));
}

// A failure in the middle of the game: the loop ends and the message follows the restore.
void fail(const char* what, int err) {
    if (!term.failure[0])
        set_failure(what, err);
    term.exit_status = 1;
    term.running = false;
    quit_requested = 1;
}

// The terminal went away (end of input, EIO): end quietly, as a closed window would.
void lose_terminal() {
    term.running = false;
    quit_requested = 1;
}

void drain_pipe() {
    char buf[64];
    while (read(term.pipe_read, buf, sizeof buf) > 0) {
    }
}

// Reads one chunk of input into the queue; false when the terminal is gone or failed.
bool read_chunk(size_t& got) {
    uint8_t buf[READ_CHUNK];
    got = 0;
    const ssize_t n = read(TTY_IN, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n == 0 || (n < 0 && errno == EIO)) {
        lose_terminal();
        return false;
    }
    if (n < 0) {
        fail("cannot read the terminal", errno);
        return false;
    }
    got = size_t(n);
    term.decoder.placed_letters = letters_given_away(term.engine ? term.engine->key_map : nullptr);
    decoder_feed(term.decoder, buf, got, now_ms(), term.decoded);
    return true;
}

// Input that arrives while output waits: a keyboard-protocol Ctrl+C must still end the game.
void read_while_blocked() {
    size_t got = 0;
    const size_t from = term.decoded.size();
    if (!read_chunk(got))
        return;
    for (size_t i = from; i < term.decoded.size(); ++i)
        if (term.decoded[i].kind == DecodedKind::INTERRUPT)
            quit_requested = 1;
    const size_t n = term.decoded.size();
    if (n > KEPT_WHILE_BLOCKED)
        term.decoded.erase(term.decoded.begin(),
                           term.decoded.begin() + std::ptrdiff_t(n - KEPT_WHILE_BLOCKED));
}

// Waits for the terminal to take more output, waking for a signal (and giving up once a quit is
// asked for) and reading the input meanwhile. Returns 0, or ECANCELED when it gave up.
int wait_for_room() {
    if (quit_requested)
        return ECANCELED;
    pollfd fds[3] = {{term.out, POLLOUT, 0}, {term.pipe_read, POLLIN, 0}, {TTY_IN, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0)
        return errno == EINTR ? 0 : errno;
    if (fds[1].revents)
        drain_pipe(); // the flags stay set for the loop to handle
    if (fds[2].revents)
        read_while_blocked();
    return quit_requested ? ECANCELED : 0;
}

// Writes everything, riding out interruptions, partial writes and a full output queue, for as
// long as the game goes on. Returns 0, ECANCELED when a quit ended the wait, or the errno of
// the failure.
int write_out(const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(term.out, p, n);
        if (w > 0) {
            p += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0)
            return EIO;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        output_waiting = 1;
        const int err = wait_for_room();
        if (err)
            return err;
    }
    output_waiting = 0;
    return 0;
}

void send(const char* p, size_t n) {
    if (term.output_lost)
        return;
    const int err = write_out(p, n);
    if (err == ECANCELED) {
        term.output_lost = true;
        term.running = false;
    } else if (err == EIO || err == EPIPE) {
        term.output_lost = true;
        lose_terminal();
    } else if (err) {
        fail("cannot write to the terminal", err);
    }
}

void dispatch_events() {
    const size_t n = term.events.size();
    for (size_t start = 0; start < n; start += INPUT_BATCH) {
        const size_t end = std::min(n, start + size_t(INPUT_BATCH));
        for (size_t i = start; i < end; ++i)
            engine_input(term.engine, term.events[i]);
    }
    term.events.clear();
}

// Lets go of every held key for a pause: the scenes stop walking and firing, but nothing acts as
// on a real release, and the synthesis forgets the keys it held.
void cancel_keys() {
    synth_release_all(term.synth, term.cancelled);
    term.cancelled.clear();
    if (term.engine)
        engine_cancel_keys(term.engine);
}

void present_screen() {
    if (term.paused || !term.entered || !term.engine || !term.engine->screen.cells)
        return;
    const size_t n = encode_frame(term.encoder, term.engine->screen);
    if (n)
        send(term.encoder.out.data(), n);
}

void show_notice() {
    const Notice notice = notice_layout(TERMINAL_NOTICE_WORDS, term.need_width, term.need_height,
                                        term.encoder.term_width, term.encoder.term_height);
    const size_t n = encode_notice(term.encoder, notice);
    send(term.encoder.out.data(), n);
}

// After a resize or a resume: the game where it fits, otherwise the notice and a pause.
void show_for_size() {
    if (!encoder_fits(term.encoder)) {
        if (!term.paused) {
            term.paused = true;
            cancel_keys();
        }
        show_notice();
        return;
    }
    term.paused = false;
    encoder_invalidate(term.encoder);
    present_screen();
}

// The terminal's size in cells; err is 0 or why it could not be read.
struct TermSize {
    int32_t width;
    int32_t height;
    int err;
};

TermSize read_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0)
        return {0, 0, errno};
    return {ws.ws_col, ws.ws_row, 0};
}

void refresh_size() {
    const TermSize size = read_size();
    if (size.err) {
        fail("cannot read the terminal size", size.err);
        return;
    }
    encoder_resize(term.encoder, size.width, size.height);
    show_for_size();
}

// Reads and drops what the terminal sends for a moment, while input is still raw.
void discard_input_for(uint32_t ms) {
    const uint64_t end = monotonic_ms() + ms;
    for (uint64_t now = monotonic_ms(); now < end; now = monotonic_ms()) {
        pollfd in{TTY_IN, POLLIN, 0};
        const int r = poll(&in, 1, int(end - now));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        char buf[READ_CHUNK];
        if (read(TTY_IN, buf, sizeof buf) <= 0)
            return;
    }
}

void restore_termios() {
    if (!crash_undo.raw_entered)
        return;
    // TCSANOW: waiting for the output to drain would hang on a terminal that stopped reading.
    tcsetattr(TTY_IN, TCSANOW, &crash_undo.original);
    crash_undo.raw_entered = 0;
}

// Leaves the game's modes (bounded, so a stalled terminal cannot hold the way out) and raw input.
void leave_terminal() {
    if (!term.entered)
        return;
    term.entered = false;
    if (term.title_pushed) {
        write_bounded(term.out, TITLE_POP, sizeof TITLE_POP - 1, true);
        term.title_pushed = false;
    }
    const unsigned entered = unsigned(crash_undo.modes_entered);
    char leave[MAX_MODE_SEQUENCE];
    const size_t n = build_leave_modes(entered, term.kitty, leave, sizeof leave);
    sigset_t before{};
    hold_fatal_signals(before);
    // Errors are ignored: the terminal may already be gone, and the settings must go back.
    const bool delivered = write_bounded(term.out, leave, n, true);
    crash_undo.modes_entered = 0;
    release_fatal_signals(before);
    term.left_cleanly = delivered;
    if (delivered && term.kitty && (entered & mode_bit(MODE_KEYBOARD)))
        discard_input_for(KITTY_DRAIN_MS);
    restore_termios();
}

// The line of status as the title, the user's own pushed first; back in after a suspension too.
void show_title() {
    if (!term.entered || term.status.empty())
        return;
    if (!term.title_pushed) {
        send(TITLE_PUSH, sizeof TITLE_PUSH - 1);
        term.title_pushed = true;
    }
    const std::string title = title_sequence(term.status.c_str());
    send(title.data(), title.size());
}

// Raw input on, then the way in; false after a failure.
bool enter_terminal() {
    if (term.entered)
        return true;
    if (!take_shared_output()) {
        fail("cannot make the terminal's output non-blocking", errno);
        return false;
    }
    if (tcsetattr(TTY_IN, TCSANOW, &term.raw) != 0) {
        fail("cannot set the terminal to raw input", errno);
        return false;
    }
    crash_undo.raw_entered = 1;
    term.entered = true;
    // A terminal just entered has the focus as far as anyone knows: it reports only changes.
    term.unfocused = false;
    encoder_invalidate(term.encoder);
    char enter[MAX_MODE_SEQUENCE];
    const size_t n = build_enter_sequence(term.kitty, enter, sizeof enter);
    // Marked before the write: a signal during it undoes what may already have arrived.
    crash_undo.modes_entered = int(ALL_MODES);
    send(enter, n);
    show_title();
    return true;
}

// Undoes whatever set-up got through, in reverse order.
void tear_down() {
    if (term.entered)
        leave_terminal();
    restore_termios();
    restore_handlers();
    if (term.pipe_read >= 0) {
        close(term.pipe_read);
        close(term.pipe_write);
        term.pipe_read = term.pipe_write = -1;
    }
    // The output stays open for the messages that follow the way out; the exit closes it.
    term.entered = false;
}

// Closes the output once the process has written its last line.
void release_output() {
    close_output();
    term.out = -1;
}

// A line for the shell once the terminal is restored. Where stderr is the game's terminal it
// goes out through the game's own non-blocking output, bounded, so a terminal that has stopped
// reading cannot hold the exit; and only after a way out that got through, for a message
// after a half-restored terminal would be lost in it anyway. Elsewhere (a file, a pipe) as usual.
void print_after_leaving(const char* text) {
    const size_t n = std::strlen(text);
    if (n == 0)
        return;
    if (term.out < 0 || !same_terminal(STDERR_FILENO, term.out)) {
        std::fputs(text, stderr);
        return;
    }
    if (term.left_cleanly)
        write_bounded(term.out, text, n, false);
}

void report_failure() {
    if (!term.failure[0])
        return;
    const size_t n = std::strlen(term.failure);
    if (n + 1 < sizeof term.failure) {
        term.failure[n] = '\n';
        term.failure[n + 1] = 0;
    }
    print_after_leaving(term.failure);
    term.failure[0] = 0;
}

bool init_failed(const char* what, int err) {
    set_fatal_hook(nullptr);
    tear_down();
    set_failure(what, err);
    report_failure();
    return false;
}

// A start the game refuses before touching the terminal.
bool refuse(const char* message) {
    std::fprintf(stderr, "sparkbunnies: %s\n", message);
    return false;
}

void fatal_restore() {
    tear_down();
    report_failure();
    // fatal_error writes its line to stderr next: where that is the terminal, through the
    // non-blocking output, so that it cannot wait on a terminal that has stopped reading.
    if (term.out >= 0 && term.out != STDERR_FILENO && same_terminal(STDERR_FILENO, term.out))
        dup2(term.out, STDERR_FILENO);
}

// Waits a bounded time for the answers to the keyboard query sent just before; 0 or errno. The
// device attributes come last, so once they are in, a terminal that has the kitty protocol has
// said so. What arrives with them (keys typed ahead) stays queued for the game.
int await_kitty_answer(bool& kitty) {
    kitty = false;
    const uint32_t deadline = now_ms() + KEYBOARD_QUERY_TIMEOUT_MS;
    while (!quit_requested) {
        const uint32_t now = now_ms();
        // Past the deadline, what is already waiting is still read: the process may have been
        // stopped while the terminal answered.
        const bool last = clock_reached(now, deadline);
        pollfd in{TTY_IN, POLLIN, 0};
        const int r = poll(&in, 1, last ? 0 : int(deadline - now));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return errno;
        if (r == 0)
            return 0;
        const size_t from = term.decoded.size();
        size_t got = 0;
        if (!read_chunk(got)) {
            // The terminal is gone before the game began: nothing to report but that.
            return 0;
        }
        bool answered = false;
        for (size_t i = from; i < term.decoded.size(); ++i) {
            if (term.decoded[i].kind == DecodedKind::KITTY_FLAGS_REPLY)
                kitty = true;
            if (term.decoded[i].kind == DecodedKind::DEVICE_ATTRIBUTES)
                answered = true;
        }
        if (answered || last)
            return 0;
    }
    return 0;
}

// The locale decides whether code page 437 glyphs can be shown; the game itself keeps the
// "C" locale, so upper-casing a letter means the same everywhere.
GlyphSet locale_glyphs() {
    GlyphSet set = GlyphSet::ASCII;
    if (std::setlocale(LC_CTYPE, ""))
        set = glyph_set_for_codeset(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, "C");
    return set;
}

// The steps of the way in, in order. Each returns 0 or the errno of its failure; a failure
// ends the start with the step's message, after tear_down has undone what got through.
struct InitStep {
    const char* failure;
    int (*run)();
};

int read_settings() {
    if (tcgetattr(TTY_IN, &crash_undo.original) != 0)
        return errno;
    term.raw = raw_termios(crash_undo.original);
    const TermSize size = read_size();
    if (size.err)
        return size.err;
    const char* type = std::getenv("TERM");
    encoder_init(term.encoder, colour_mode_for_colorterm(std::getenv("COLORTERM")),
                 locale_glyphs());
    term.encoder.erase_runs = term_erases_in_background(type);
    encoder_resize(term.encoder, size.width, size.height);
    return 0;
}

int prepare_input() {
    decoder_reset(term.decoder);
    synth_reset(term.synth);
    term.decoded.clear();
    // One chunk's worth beside what a stalled output keeps, so the queue never grows there.
    term.decoded.reserve(std::max(EVENT_RESERVE, READ_CHUNK + KEPT_WHILE_BLOCKED));
    term.events.reserve(EVENT_RESERVE);
    term.cancelled.reserve(KEY_COUNT);
    return 0;
}

int take_output() {
    term.out = open_output();
    if (term.out < 0)
        return errno;
    static bool release_at_exit = false;
    if (!release_at_exit)
        release_at_exit = std::atexit(release_output) == 0;
    return 0;
}

int open_signal_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return errno;
    term.pipe_read = fds[0];
    term.pipe_write = fds[1];
    return 0;
}

int catch_signals() {
    if (!install_handlers(term.pipe_write))
        return errno;
    // From here a fatal error restores the terminal before its message.
    set_fatal_hook(fatal_restore);
    return 0;
}

int enter_raw_input() {
    if (tcsetattr(TTY_IN, TCSANOW, &term.raw) != 0)
        return errno;
    crash_undo.raw_entered = 1;
    term.entered = true;
    // A terminal just entered has the focus as far as anyone knows: it reports only changes.
    term.unfocused = false;
    return 0;
}

// The screen first, so that the keyboard query is read on the alternate screen only.
int enter_screen() {
    char enter[MAX_MODE_SEQUENCE];
    const size_t n = build_enter_modes(SCREEN_MODES, false, enter, sizeof enter);
    crash_undo.modes_entered = int(SCREEN_MODES);
    const int err = write_out(enter, n);
    return err == ECANCELED ? 0 : err;
}

int ask_keyboard() {
    const int err = write_out(KEYBOARD_QUERY, sizeof KEYBOARD_QUERY - 1);
    return err == ECANCELED ? 0 : err;
}

int read_keyboard_answer() {
    return await_kitty_answer(term.kitty);
}

int enter_keyboard() {
    crash_undo.kitty_keyboard = term.kitty;
    char enter[MAX_MODE_SEQUENCE];
    size_t n = build_enter_modes(mode_bit(MODE_KEYBOARD), term.kitty, enter, sizeof enter);
    std::memcpy(enter + n, CLEAR_SCREEN, sizeof CLEAR_SCREEN - 1);
    n += sizeof CLEAR_SCREEN - 1;
    crash_undo.modes_entered = int(ALL_MODES);
    const int err = write_out(enter, n);
    return err == ECANCELED ? 0 : err;
}

const InitStep INIT_STEPS[] = {
    {"cannot read the terminal settings", read_settings},
    {"cannot prepare for input", prepare_input},
    {"cannot make the terminal's output non-blocking", take_output},
    {"cannot create the signal pipe", open_signal_pipe},
    {"cannot install the signal handlers", catch_signals},
    {"cannot set the terminal to raw input", enter_raw_input},
    {"cannot write to the terminal", enter_screen},
    {"cannot write to the terminal", ask_keyboard},
    {"cannot wait for the terminal", read_keyboard_answer},
    {"cannot write to the terminal", enter_keyboard},
};

// A start the game refuses before touching the terminal; null when it can start.
const char* refusal() {
    if (!isatty(TTY_IN) || !isatty(STDOUT_FILENO))
        return "standard input and output must be a terminal";
    const char* type = std::getenv("TERM");
    if (!type || !*type)
        return "TERM is not set, so the terminal cannot be told how to draw the game";
    if (std::strcmp(type, "dumb") == 0)
        return "TERM=dumb cannot move the cursor; the game needs a full-screen terminal";
    // Without it, resizes are never signalled and the terminal's Ctrl+C ends someone else.
    const pid_t session = tcgetsid(TTY_IN);
    if (session < 0 || session != getsid(0))
        return "the terminal is not this process's controlling terminal (started with setsid?)";
    return nullptr;
}

bool t_init(Engine* engine, int32_t width, int32_t height) {
    term.start_ms = monotonic_ms();
    term.engine = engine;
    term.need_width = width;
    term.need_height = height;
    term.exit_status = 0;
    term.failure[0] = 0;
    term.paused = false;
    term.output_lost = false;
    term.left_cleanly = true;
    term.kitty = false;
    term.title_pushed = false;
    term.status.clear();
    term.tty_ready = term.pipe_ready = false;
    release_output();
    term.pipe_read = term.pipe_write = -1;
    if (const char* refused = refusal())
        return refuse(refused);
    for (const InitStep& step : INIT_STEPS)
        if (const int err = step.run())
            return init_failed(step.failure, err);
    // The first frame comes from the game; a terminal too small shows the notice instead.
    if (!encoder_fits(term.encoder)) {
        term.paused = true;
        show_notice();
    }
    return true;
}

void handle_decoded(uint32_t now) {
    // By index: a write while handling may queue more input.
    for (size_t i = 0; i < term.decoded.size(); ++i) {
        const DecodedInput d = term.decoded[i];
        switch (d.kind) {
        case DecodedKind::INTERRUPT:
            quit_requested = 1;
            break;
        case DecodedKind::SUSPEND:
            suspend_requested = 1;
            break;
        case DecodedKind::KITTY_FLAGS_REPLY:
        case DecodedKind::DEVICE_ATTRIBUTES:
            break;
        case DecodedKind::FOCUS_OUT:
            // Behind another window nobody plays: a battle must not run on meanwhile.
            if (!term.unfocused) {
                term.unfocused = true;
                cancel_keys();
            }
            break;
        case DecodedKind::FOCUS_IN:
            term.unfocused = false;
            break;
        default:
            // A key comes from a terminal that has the focus, whatever it said before.
            if (d.kind == DecodedKind::KEY)
                term.unfocused = false;
            // Keys pressed while the game is paused would act on a screen nobody sees.
            if (!term.paused)
                synth_feed(term.synth, d, now, term.events);
        }
    }
    term.decoded.clear();
}

// Reads what the last poll saw waiting, in bounded chunks. It stays marked ready while full
// chunks suggest more; otherwise the next poll tells.
void read_terminal() {
    for (int i = 0; i < MAX_READS_PER_PASS; ++i) {
        if (i > 0) {
            pollfd in{TTY_IN, POLLIN, 0};
            if (poll(&in, 1, 0) <= 0) {
                term.tty_ready = false;
                return;
            }
        }
        size_t got = 0;
        if (!read_chunk(got) || got < READ_CHUNK) {
            term.tty_ready = false;
            return;
        }
    }
}

void suspend() {
    cancel_keys();
    leave_terminal();
    give_back_shared_output();
    stop_process();
    continued = 0;
    if (enter_terminal())
        refresh_size();
}

void handle_notifications() {
    if (quit_requested) {
        term.running = false;
        return;
    }
    if (suspend_requested) {
        suspend_requested = 0;
        suspend();
    }
    if (continued) {
        // Stopped by someone else: whoever ran meanwhile may have changed the terminal, and
        // the keys held before may be up by now.
        continued = 0;
        cancel_keys();
        leave_terminal();
        if (enter_terminal())
            refresh_size();
    }
    if (resized) {
        resized = 0;
        refresh_size();
    }
    if (quit_requested)
        term.running = false;
}

// Something ends by time alone: a pending Escape or an overlong sequence's skipping. Releases
// the synthesis owes wake the wait by their own deadline.
bool needs_ticks() {
    return term.decoder.pending_len || term.decoder.skipping;
}

// The rest of the pass: one poll over the terminal and the signal pipe, nothing read.
void wait_input(uint32_t ms) {
    if (term.tty_ready || term.pipe_ready)
        return;
    int timeout = ms == WAIT_FOREVER ? -1 : int(ms);
    if (timeout < 0 && needs_ticks())
        timeout = int(SLEEP_MS);
    // Wake for a made-up release when it is due, so a tapped key acts at once, not a pass late.
    const uint32_t release_in = held() ? UINT32_MAX : synth_wait_ms(term.synth, now_ms());
    if (release_in != UINT32_MAX && (timeout < 0 || release_in < uint32_t(timeout)))
        timeout = int(release_in);
    pollfd fds[3] = {{TTY_IN, POLLIN, 0}, {term.pipe_read, POLLIN, 0}, {term.wake_fd, POLLIN, 0}};
    if (poll(fds, term.wake_fd >= 0 ? 3 : 2, timeout) < 0) {
        if (errno != EINTR)
            fail("cannot wait for input", errno);
        return;
    }
    term.tty_ready = fds[0].revents != 0;
    term.pipe_ready = fds[1].revents != 0;
}

// The game's own descriptor only ends the wait; the game reads it.
bool wake_on(int descriptor) {
    term.wake_fd = descriptor;
    return true;
}

bool pump(Engine*) {
    if (term.pipe_ready) {
        term.pipe_ready = false;
        drain_pipe();
    }
    if (term.tty_ready)
        read_terminal();
    const uint32_t now = now_ms();
    decoder_idle(term.decoder, now, term.decoded);
    handle_decoded(now);
    if (!held())
        synth_tick(term.synth, now, term.events);
    const bool dispatched = !term.events.empty();
    dispatch_events();
    handle_notifications();
    return dispatched;
}

bool is_running() {
    return term.running;
}

bool timers_held() {
    return held();
}

// A quit signal during set-up ends the game before its first pass.
void t_run(Engine* engine) {
    term.running = !quit_requested;
    engine_run(engine);
}

void t_shutdown(Engine*) {
    tear_down();
    set_fatal_hook(nullptr);
    term.engine = nullptr;
    term.wake_fd = -1;
    report_failure();
}

void t_present(Engine*) {
    present_screen();
}

void t_show_status(const char* text) {
    const std::string next = text ? text : "";
    if (next == term.status)
        return;
    term.status = next;
    if (term.status.empty() && term.title_pushed && term.entered) {
        // Taken away: the user's title again, and pushed anew should a line come back.
        send(TITLE_POP, sizeof TITLE_POP - 1);
        term.title_pushed = false;
        return;
    }
    show_title();
}

int t_exit_status() {
    return term.exit_status;
}

const EngineBackend backend = {
    .init = t_init,
    .shutdown = t_shutdown,
    .present = t_present,
    .loop = {.clock = now_ms,
             .wait = wait_input,
             .pump = pump,
             .running = is_running,
             .timers_held = timers_held},
    .run = t_run,
    .exit_status = t_exit_status,
    .print_after_leaving = print_after_leaving,
    .show_status = t_show_status,
    .wake_on = wake_on,
};

} // namespace

const EngineBackend& terminal_backend() {
    return backend;
}
