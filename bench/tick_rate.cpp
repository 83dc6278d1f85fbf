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

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include "engine/engine.h"
#include "engine/terminal/terminal_backend.h"
#include "scenes/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SETTLE_SECONDS = 1.0;
constexpr double DEFAULT_SECONDS = 10.0;
constexpr char FRAME_START[] = "\x1b[?2026h";
constexpr char FLAGS_QUERY[] = "\x1b[?u";
constexpr char FLAGS_PUSH[] = "\x1b[>";
constexpr char DEVICE_ATTRIBUTES_QUERY[] = "\x1b[c";
constexpr char DEVICE_ATTRIBUTES_REPLY[] = "\x1b[?62;22c";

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
    setenv("TERM", "xterm-256color", 1);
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

void send_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= size_t(w);
        } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
    }
}

// Frames a second over `seconds` after the settle, with the stream's input going in.
double measure(const Stream& stream, double seconds) {
    int master = -1;
    winsize ws{};
    ws.ws_col = SCREEN_WIDTH;
    ws.ws_row = SCREEN_HEIGHT;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("tick_rate: forkpty");
        std::exit(1);
    }
    if (pid == 0)
        run_child();

    std::string out;
    size_t answered = 0;
    bool pushed = false;
    const Clock::time_point start = Clock::now();
    Clock::time_point next_input = start;
    size_t counted_from = std::string::npos;
    Clock::time_point counting_since{};
    char buf[65536];
    for (;;) {
        const double t = since(start);
        if (counted_from == std::string::npos && t >= SETTLE_SECONDS) {
            counted_from = out.size();
            counting_since = Clock::now();
        }
        if (t >= SETTLE_SECONDS + seconds)
            break;
        int timeout = 5;
        if (stream.bytes) {
            const auto now = Clock::now();
            if (now >= next_input) {
                send_all(master, stream.bytes, std::strlen(stream.bytes));
                next_input += std::chrono::milliseconds(stream.period_ms);
            }
            timeout = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(next_input - now).count());
            timeout = std::max(0, std::min(timeout, 5));
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, timeout) > 0) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, size_t(n));
        }
        // The start-up queries, answered as the stream's terminal would.
        for (size_t at; (at = out.find("\x1b[", answered)) != std::string::npos;) {
            if (at + 4 > out.size()) {
                answered = at; // the rest of it is still on its way
                break;
            }
            if (out.compare(at, std::strlen(FLAGS_QUERY), FLAGS_QUERY) == 0 && stream.kitty) {
                const char* reply = pushed ? "\x1b[?11u" : "\x1b[?0u";
                send_all(master, reply, std::strlen(reply));
            } else if (out.compare(at, std::strlen(DEVICE_ATTRIBUTES_QUERY),
                                   DEVICE_ATTRIBUTES_QUERY) == 0) {
                send_all(master, DEVICE_ATTRIBUTES_REPLY, std::strlen(DEVICE_ATTRIBUTES_REPLY));
            } else if (out.compare(at, std::strlen(FLAGS_PUSH), FLAGS_PUSH) == 0) {
                pushed = true;
            }
            answered = at + 2;
        }
    }
    const double elapsed = since(counting_since);
    const size_t frames =
        counted_from == std::string::npos ? 0 : count(out, FRAME_START, counted_from);
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0)
            break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return double(frames) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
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
