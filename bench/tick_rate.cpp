// Frame ticks a second of the terminal backend's run loop while input streams in: the real
// backend in a pseudo-terminal, under a scene that changes one cell on every tick of the game's
// frame timer, so every tick shows as one presented frame (one synchronized update).
// Usage: tick_rate [SECONDS]   (each stream is measured for SECONDS, default 10)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/terminal/terminal_backend.h"
#include "pty/pty_session.h"
#include "scenes/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SETTLE_SECONDS = 1.0;
constexpr double DEFAULT_SECONDS = 10.0;
constexpr char FRAME_START[] = "\x1b[?2026h";
constexpr char DEVICE_ATTRIBUTES_QUERY[] = "\x1b[c";
constexpr char DEVICE_ATTRIBUTES_REPLY[] = "\x1b[?62;22c";
constexpr char CHILD_ARG[] = "--backend-child";

struct Stream {
    const char* name;
    bool kitty;        // answer as a kitty terminal, so the game pushes its keyboard flags
    const char* bytes; // sent every period_ms, or nothing
    int period_ms;
};

const Stream STREAMS[] = {
    {"no input", false, nullptr, 0},
    {"key byte every 40 ms", false, "x", 40},
    {"key byte every 28 ms", false, "x", 28},
    {"kitty repeat events every 28 ms", true, "\x1b[1;1:2D", 28},
    {"SGR mouse motion every 12 ms", false, "\x1b[<35;10;5M", 12},
};

// The child: the real backend and loop, and a frame timer that always has something to show.
Engine* counting_engine = nullptr;
uint32_t ticks = 0;

void tick(void*) {
    ++ticks;
    CellBuffer& s = counting_engine->screen;
    s.cells[0] = Cell{uint8_t('0' + ticks % 10), 0, 7, 0};
    counting_engine->ops.present(counting_engine);
    engine_arm(counting_engine, FRAME_INTERVAL_MS, tick, nullptr);
}

[[noreturn]] void run_child() {
    Engine* engine = create_engine(terminal_backend());
    if (!engine)
        _exit(backend_failure_status(terminal_backend()));
    counting_engine = engine;
    engine_arm(engine, FRAME_INTERVAL_MS, tick, nullptr);
    engine->ops.run(engine);
    _exit(backend_exit_status(terminal_backend()));
}

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

size_t count(const std::string& s, const char* what, size_t from) {
    size_t n = 0;
    for (size_t at = s.find(what, from); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// Frames a second over `seconds` after the settle, with the stream's input going in. The child
// is this program again, started in the pseudo-terminal with CHILD_ARG.
double measure(const Stream& stream, double seconds) {
    PtySession pty;
    // A kitty terminal answers the keyboard flags query and the device attributes; the others
    // answer the device attributes alone.
    pty.answer_kitty = stream.kitty;
    if (!pty.start({"/proc/self/exe", CHILD_ARG}, SCREEN_WIDTH, SCREEN_HEIGHT,
                   {"TERM=xterm-256color"})) {
        std::perror("tick_rate: cannot start the backend in a pseudo-terminal");
        std::exit(1);
    }
    size_t answered = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point next_input = start;
    size_t counted_from = std::string::npos;
    Clock::time_point counting_since{};
    for (;;) {
        const double t = since(start);
        if (counted_from == std::string::npos && t >= SETTLE_SECONDS) {
            counted_from = pty.output.size();
            counting_since = Clock::now();
        }
        if (t >= SETTLE_SECONDS + seconds || !pty.running())
            break;
        int timeout = 5;
        if (stream.bytes) {
            const auto now = Clock::now();
            if (now >= next_input) {
                pty.send(stream.bytes);
                next_input += std::chrono::milliseconds(stream.period_ms);
            }
            timeout = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(next_input - now).count());
            timeout = std::max(0, std::min(timeout, 5));
        }
        pty.read_once(timeout);
        if (!stream.kitty)
            for (size_t at;
                 (at = pty.output.find(DEVICE_ATTRIBUTES_QUERY, answered)) != std::string::npos;
                 answered = at + 1)
                pty.send(DEVICE_ATTRIBUTES_REPLY);
    }
    const double elapsed = since(counting_since);
    const size_t frames =
        counted_from == std::string::npos ? 0 : count(pty.output, FRAME_START, counted_from);
    pty.signal(SIGTERM);
    pty.wait_exit(2000);
    return double(frames) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], CHILD_ARG) == 0)
        run_child();
    const double seconds = argc > 1 ? std::atof(argv[1]) : DEFAULT_SECONDS;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: tick_rate [SECONDS]\n");
        return 2;
    }
    std::printf("%-34s %s\n", "input", "ticks/s");
    for (const Stream& s : STREAMS) {
        std::printf("%-34s %.1f\n", s.name, measure(s, seconds));
        std::fflush(stdout);
    }
    return 0;
}
