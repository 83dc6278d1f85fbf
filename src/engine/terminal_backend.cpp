#include "engine/terminal_backend.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "engine/input_decoder.h"
#include "engine/key_release.h"
#include "engine/output_encoder.h"
#include "engine/terminal_modes.h"

namespace {

constexpr int TTY_IN = STDIN_FILENO;
constexpr int TTY_OUT = STDOUT_FILENO;
constexpr size_t READ_CHUNK = 4096;
// Bounds the reading of one pass, so a flood of input cannot starve the timers.
constexpr int MAX_READS_PER_PASS = 16;
constexpr size_t EVENT_RESERVE = 4096;
constexpr int WRITE_RETRY_MS = 100;
constexpr char NOTICE_FORMAT[] = "Please enlarge the terminal to %dx%d (now %dx%d)";

constexpr int QUIT_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int OTHER_SIGNALS[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr size_t QUIT_COUNT = std::size(QUIT_SIGNALS);
constexpr size_t CRASH_COUNT = std::size(CRASH_SIGNALS);
constexpr size_t HANDLED_COUNT = QUIT_COUNT + CRASH_COUNT + std::size(OTHER_SIGNALS);

// How far set-up got; tear-down undoes the steps in reverse.
enum Stage { STAGE_NONE, STAGE_PIPE, STAGE_SIGNALS, STAGE_RAW, STAGE_MODES };

struct Terminal {
    Engine* engine;
    bool running;
    Stage stage;
    bool entered; // raw input and the game's modes are on (not while suspended)
    bool kitty;
    bool paused; // too small: timers stand still and the notice shows
    int exit_status;
    char failure[200]; // printed once the terminal is restored
    int32_t need_width;
    int32_t need_height;
    termios original;
    termios raw;
    int pipe_read;
    int pipe_write;
    int handled[HANDLED_COUNT];
    struct sigaction previous[HANDLED_COUNT];
    char enter[MAX_MODE_SEQUENCE];
    size_t enter_length;
    char leave[MAX_MODE_SEQUENCE];
    size_t leave_length;
    InputDecoder decoder;
    KeyReleaseSynth synth;
    std::vector<DecodedInput> decoded;
    std::vector<InputEvent> events;
    OutputEncoder encoder;
};

Terminal term;

volatile sig_atomic_t quit_requested = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t suspend_requested = 0;
volatile sig_atomic_t continued = 0;
// The crash handler restores the terminal only while it is in the game's modes.
volatile sig_atomic_t crash_restore = 0;

uint32_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

// Signal handlers only set a flag and wake the loop through the pipe.
void wake_loop() {
    const int saved = errno;
    const char byte = 0;
    if (write(term.pipe_write, &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    errno = saved;
}

void on_quit_signal(int) {
    quit_requested = 1;
    wake_loop();
}
void on_resize_signal(int) {
    resized = 1;
    wake_loop();
}
void on_suspend_signal(int) {
    suspend_requested = 1;
    wake_loop();
}
void on_continue_signal(int) {
    continued = 1;
    wake_loop();
}

// Only async-signal-safe calls: the sequences were built in advance.
void on_crash_signal(int sig) {
    if (crash_restore) {
        if (write(TTY_OUT, term.leave, term.leave_length) < 0) {
            // Nothing more can be done for the terminal.
        }
        tcsetattr(TTY_IN, TCSANOW, &term.original);
    }
    for (size_t i = 0; i < HANDLED_COUNT; ++i)
        if (term.handled[i] == sig)
            sigaction(sig, &term.previous[i], nullptr);
    raise(sig);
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

// Writes everything, riding out interruptions, partial writes and a full output queue.
// Returns 0 or the errno of the failure.
int write_all(const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(TTY_OUT, p, n);
        if (w > 0) {
            p += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{TTY_OUT, POLLOUT, 0};
            poll(&out, 1, WRITE_RETRY_MS);
            continue;
        }
        return w < 0 ? errno : EIO;
    }
    return 0;
}

void send(const char* p, size_t n) {
    const int err = write_all(p, n);
    if (err == EIO)
        lose_terminal();
    else if (err)
        fail("cannot write to the terminal", err);
}

void dispatch_events() {
    const size_t n = term.events.size();
    for (size_t start = 0; start < n; start += INPUT_BATCH) {
        const size_t end = std::min(n, start + size_t(INPUT_BATCH));
        for (size_t i = start; i < end; ++i)
            engine_dispatch(term.engine, term.events[i]);
    }
    term.events.clear();
}

void release_all_keys() {
    synth_release_all(term.synth, term.events);
    dispatch_events();
}

void present_screen() {
    if (term.paused || !term.entered || !term.engine || !term.engine->screen.cells)
        return;
    const size_t n = encode_frame(term.encoder, term.engine->screen);
    if (n)
        send(term.encoder.out.data(), n);
}

void show_notice() {
    char text[96];
    const int len =
        std::snprintf(text, sizeof text, NOTICE_FORMAT, term.need_width, term.need_height,
                      term.encoder.term_width, term.encoder.term_height);
    const size_t n = encode_notice(term.encoder, text, size_t(std::max(len, 0)));
    send(term.encoder.out.data(), n);
}

// After a resize or a resume: the game where it fits, otherwise the notice and a pause.
void show_for_size() {
    if (!encoder_fits(term.encoder)) {
        if (!term.paused) {
            term.paused = true;
            release_all_keys();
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
    if (ioctl(TTY_OUT, TIOCGWINSZ, &ws) != 0)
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

void leave_terminal() {
    if (!term.entered)
        return;
    crash_restore = 0;
    term.entered = false;
    // Errors are ignored: the terminal may already be gone, and the settings must go back.
    write_all(term.leave, term.leave_length);
    tcsetattr(TTY_IN, TCSADRAIN, &term.original);
}

bool enter_terminal() {
    if (term.entered)
        return true;
    if (tcsetattr(TTY_IN, TCSANOW, &term.raw) != 0) {
        fail("cannot set the terminal to raw input", errno);
        return false;
    }
    term.entered = true;
    crash_restore = 1;
    encoder_invalidate(term.encoder);
    send(term.enter, term.enter_length);
    return true;
}

bool set_handler(size_t slot, int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    term.handled[slot] = sig;
    return sigaction(sig, &sa, &term.previous[slot]) == 0;
}

bool install_handlers() {
    size_t slot = 0;
    for (int sig : QUIT_SIGNALS)
        if (!set_handler(slot++, sig, on_quit_signal, SA_RESTART))
            return false;
    for (int sig : CRASH_SIGNALS)
        if (!set_handler(slot++, sig, on_crash_signal, SA_NODEFER))
            return false;
    return set_handler(slot++, SIGWINCH, on_resize_signal, SA_RESTART) &&
           set_handler(slot++, SIGTSTP, on_suspend_signal, SA_RESTART) &&
           set_handler(slot++, SIGCONT, on_continue_signal, SA_RESTART);
}

void restore_handlers() {
    for (size_t i = 0; i < HANDLED_COUNT; ++i)
        if (term.handled[i])
            sigaction(term.handled[i], &term.previous[i], nullptr);
}

// Undoes whatever set-up got through, in reverse order.
void tear_down() {
    if (term.stage >= STAGE_MODES)
        leave_terminal();
    if (term.stage >= STAGE_RAW) {
        crash_restore = 0;
        tcsetattr(TTY_IN, TCSADRAIN, &term.original);
    }
    if (term.stage >= STAGE_SIGNALS)
        restore_handlers();
    if (term.stage >= STAGE_PIPE) {
        close(term.pipe_read);
        close(term.pipe_write);
    }
    term.stage = STAGE_NONE;
    term.entered = false;
}

void report_failure() {
    if (!term.failure[0])
        return;
    std::fprintf(stderr, "%s\n", term.failure);
    term.failure[0] = 0;
}

bool init_failed(const char* what, int err) {
    tear_down();
    set_failure(what, err);
    report_failure();
    return false;
}

void fatal_restore() {
    tear_down();
    report_failure();
}

// Sends the keyboard query and waits a bounded time for the answers. The device attributes
// come last, so once they are in, a terminal that has the kitty protocol has said so.
bool detect_kitty(bool& kitty, const char*& what, int& err) {
    kitty = false;
    err = write_all(KEYBOARD_QUERY, sizeof KEYBOARD_QUERY - 1);
    if (err) {
        what = "cannot write to the terminal";
        return false;
    }
    const uint32_t start = now_ms();
    uint8_t buf[256];
    while (!quit_requested) {
        const uint32_t elapsed = now_ms() - start;
        if (elapsed >= KEYBOARD_QUERY_TIMEOUT_MS)
            return true;
        pollfd in{TTY_IN, POLLIN, 0};
        const int r = poll(&in, 1, int(KEYBOARD_QUERY_TIMEOUT_MS - elapsed));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            err = errno;
            what = "cannot wait for the terminal";
            return false;
        }
        if (r == 0)
            return true;
        const ssize_t n = read(TTY_IN, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            what = "cannot read the terminal";
            return false;
        }
        term.decoded.clear();
        decoder_feed(term.decoder, buf, size_t(n), now_ms(), term.decoded);
        for (const DecodedInput& d : term.decoded) {
            if (d.kind == DecodedKind::KITTY_FLAGS_REPLY)
                kitty = true;
            if (d.kind == DecodedKind::DEVICE_ATTRIBUTES)
                return true;
        }
    }
    return true;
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

bool t_init(Engine* engine, int32_t width, int32_t height) {
    term.engine = engine;
    term.need_width = width;
    term.need_height = height;
    term.exit_status = 0;
    term.failure[0] = 0;
    term.paused = false;
    if (!isatty(TTY_IN) || !isatty(TTY_OUT)) {
        std::fprintf(stderr, "sparkbunnies: standard input and output must be a terminal\n");
        return false;
    }
    if (tcgetattr(TTY_IN, &term.original) != 0)
        return init_failed("cannot read the terminal settings", errno);
    term.raw = raw_termios(term.original);
    const TermSize size = read_size();
    if (size.err)
        return init_failed("cannot read the terminal size", size.err);

    encoder_init(term.encoder, colour_mode_for_colorterm(std::getenv("COLORTERM")),
                 locale_glyphs());
    term.encoder.erase_runs = term_erases_in_background(std::getenv("TERM"));
    encoder_resize(term.encoder, size.width, size.height);
    decoder_reset(term.decoder);
    synth_reset(term.synth);
    term.decoded.reserve(EVENT_RESERVE);
    term.events.reserve(EVENT_RESERVE);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return init_failed("cannot create the signal pipe", errno);
    term.pipe_read = fds[0];
    term.pipe_write = fds[1];
    term.stage = STAGE_PIPE;

    // Staged first, so that handlers installed before a failure are put back too.
    term.stage = STAGE_SIGNALS;
    if (!install_handlers())
        return init_failed("cannot install the signal handlers", errno);

    if (tcsetattr(TTY_IN, TCSANOW, &term.raw) != 0)
        return init_failed("cannot set the terminal to raw input", errno);
    term.stage = STAGE_RAW;
    // Until the keyboard mode is known, the way out undoes the win32 mode, which is harmless.
    term.leave_length = build_leave_sequence(false, term.leave, sizeof term.leave);
    crash_restore = 1;

    const char* what = "";
    int err = 0;
    if (!detect_kitty(term.kitty, what, err))
        return init_failed(what, err);
    term.enter_length = build_enter_sequence(term.kitty, term.enter, sizeof term.enter);
    term.leave_length = build_leave_sequence(term.kitty, term.leave, sizeof term.leave);

    err = write_all(term.enter, term.enter_length);
    term.entered = true;
    term.stage = STAGE_MODES;
    if (err)
        return init_failed("cannot write to the terminal", err);
    set_fatal_hook(fatal_restore);

    // The first frame comes from the game; a terminal too small shows the notice instead.
    if (!encoder_fits(term.encoder)) {
        term.paused = true;
        show_notice();
    }
    return true;
}

void handle_decoded(uint32_t now) {
    for (const DecodedInput& d : term.decoded) {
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
        default:
            // Keys pressed while the game is paused would act on a screen nobody sees.
            if (!term.paused)
                synth_feed(term.synth, d, now, term.events);
        }
    }
    term.decoded.clear();
}

void input_step() {
    uint8_t buf[READ_CHUNK];
    bool got = false;
    term.decoded.clear();
    for (int i = 0; i < MAX_READS_PER_PASS; ++i) {
        pollfd in{TTY_IN, POLLIN, 0};
        const int r = poll(&in, 1, 0);
        if (r <= 0)
            break;
        const ssize_t n = read(TTY_IN, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            break;
        if (n == 0 || (n < 0 && errno == EIO)) {
            lose_terminal();
            return;
        }
        if (n < 0) {
            fail("cannot read the terminal", errno);
            return;
        }
        got = true;
        decoder_feed(term.decoder, buf, size_t(n), now_ms(), term.decoded);
        if (size_t(n) < sizeof buf)
            break;
    }
    const uint32_t now = now_ms();
    if (!got)
        decoder_idle(term.decoder, now, term.decoded);
    handle_decoded(now);
    if (!term.paused)
        synth_tick(term.synth, now, term.events);
    dispatch_events();
}

// The pass's 16 ms pause, cut short by input or a signal.
void sleep_step() {
    pollfd fds[2] = {{TTY_IN, POLLIN, 0}, {term.pipe_read, POLLIN, 0}};
    if (poll(fds, 2, int(SLEEP_MS)) < 0 && errno != EINTR)
        fail("cannot wait for input", errno);
}

void suspend() {
    release_all_keys();
    leave_terminal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    raise(SIGTSTP);
    // Here again after SIGCONT (or at once, where the process group cannot be stopped).
    struct sigaction ours {};
    ours.sa_handler = on_suspend_signal;
    ours.sa_flags = SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGTSTP, &ours, nullptr);
    continued = 0;
    if (enter_terminal())
        refresh_size();
}

void handle_notifications() {
    char buf[64];
    while (read(term.pipe_read, buf, sizeof buf) > 0) {
    }
    if (quit_requested) {
        term.running = false;
        return;
    }
    if (suspend_requested) {
        suspend_requested = 0;
        suspend();
    }
    if (continued) {
        // Stopped by someone else: whoever ran meanwhile may have changed the terminal.
        continued = 0;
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

void t_run(Engine* engine) {
    term.running = !quit_requested;
    while (term.running) {
        if (!term.paused)
            engine_fire_timers(engine, now_ms);
        if (term.running)
            input_step();
        if (term.running)
            sleep_step();
        handle_notifications();
    }
    destroy_engine(engine);
}

void t_shutdown(Engine*) {
    tear_down();
    set_fatal_hook(nullptr);
    term.engine = nullptr;
    report_failure();
}

void t_present(Engine*) {
    present_screen();
}

bool t_arm_timer(Engine* engine, int slot) {
    engine->timers[slot].due += now_ms();
    return true;
}

void t_stop(Engine*) {
    term.running = false;
}

void t_handler_set(Engine*, EventType) {}

const EngineBackend backend = {t_init,      t_run,  t_shutdown,   t_present,
                               t_arm_timer, t_stop, t_handler_set};

} // namespace

const EngineBackend& terminal_backend() {
    return backend;
}

int terminal_failure_status() {
    return 1;
}

int terminal_exit_status() {
    return term.exit_status;
}
