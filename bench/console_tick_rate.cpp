// Frame ticks a second of the Windows console backend's run loop, and how far the waits of the
// platform overshoot what they are asked for. The loop part is the real backend and loop (the
// game's own code, linked in) under a frame timer armed as the game's, each tick changing a cell
// and presenting, so it must run in a console (under Wine: wineconsole). The console shows the
// game, so the figures go to a file.
// Usage: console_tick_rate RESULT_FILE [SECONDS]
#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "engine/win32/console_backend.h"
#include "scenes/scene.h"

namespace {

constexpr double DEFAULT_SECONDS = 10.0;
constexpr uint32_t SETTLE_MS = 1000;
constexpr int WAITS_PER_LENGTH = 100;
constexpr int WAIT_LENGTHS_MS[] = {1, 2, 5, 16};
// Not yet in every SDK's headers: Windows 10 1803 and later know it.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x2;
constexpr LONGLONG HUNDRED_NS_PER_MS = 10000;
constexpr int GAP_HISTOGRAM_MS = 40;

double qpc_ms() {
    static LARGE_INTEGER frequency{};
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

struct Spread {
    double mean, median, max;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    return {sum / double(v.size()), v[v.size() / 2], v.back()};
}

// Milliseconds past the asked length that each kind of wait takes, before the game's set-up.
void measure_waits(FILE* out) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE fine = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
    HANDLE plain = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    struct Kind {
        const char* name;
        bool on_timer; // otherwise a timeout in milliseconds on an event that never comes
        HANDLE timer;
        bool fine_period;
        HANDLE also = nullptr; // waited on as well, as the game waits on its input
    };
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const Kind kinds[] = {
        {"timeout", false, nullptr, false},
        {"timeout, 1 ms timer period", false, nullptr, true},
        {"waitable timer, 1 ms timer period", true, plain, true},
        {"high-resolution waitable timer", true, fine, false},
        {"high-resolution timer and console input", true, fine, false, input},
    };
    std::fprintf(out, "%-40s %5s %8s %8s %8s\n", "wait", "asked", "mean", "median", "max");
    for (const Kind& k : kinds) {
        if (k.on_timer ? !k.timer : !event) {
            std::fprintf(out, "%-40s not available\n", k.name);
            continue;
        }
        if (k.fine_period)
            timeBeginPeriod(1);
        // What the console put in its input at the start would end every wait at once.
        if (k.also)
            FlushConsoleInputBuffer(k.also);
        for (int ms : WAIT_LENGTHS_MS) {
            std::vector<double> over;
            for (int i = 0; i < WAITS_PER_LENGTH; ++i) {
                const double start = qpc_ms();
                if (k.on_timer) {
                    LARGE_INTEGER due;
                    due.QuadPart = -LONGLONG(ms) * HUNDRED_NS_PER_MS;
                    SetWaitableTimer(k.timer, &due, 0, nullptr, nullptr, FALSE);
                    const HANDLE handles[] = {k.timer, k.also};
                    WaitForMultipleObjects(k.also ? 2 : 1, handles, FALSE, INFINITE);
                } else {
                    WaitForSingleObject(event, DWORD(ms));
                }
                over.push_back(qpc_ms() - start - ms);
            }
            const Spread s = spread(over);
            std::fprintf(out, "%-40s %2d ms %8.3f %8.3f %8.3f\n", k.name, ms, s.mean, s.median,
                         s.max);
        }
        if (k.fine_period)
            timeEndPeriod(1);
    }
}

Engine* engine = nullptr;
uint32_t ticks = 0;
std::vector<double> tick_times;
std::vector<double> present_ms;
double counting_since = 0;

void tick(void*) {
    ++ticks;
    if (counting_since > 0)
        tick_times.push_back(qpc_ms());
    engine->screen.cells[0] = Cell{uint8_t('0' + ticks % 10), 0, 7, 0};
    const double start = qpc_ms();
    engine->ops.present(engine);
    if (counting_since > 0)
        present_ms.push_back(qpc_ms() - start);
    engine_arm(engine, FRAME_INTERVAL_MS, tick, nullptr);
}

void start_counting(void*) {
    counting_since = qpc_ms();
}

void stop(void*) {
    engine->ops.stop(engine);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 2 ? std::atof(argv[2]) : DEFAULT_SECONDS;
    if (argc < 2 || seconds <= 0) {
        std::fprintf(stderr, "usage: console_tick_rate RESULT_FILE [SECONDS]\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    measure_waits(out);

    engine = create_engine(console_backend());
    if (!engine) {
        std::fprintf(out, "the console backend did not start\n");
        std::fclose(out);
        return 1;
    }
    engine_arm(engine, FRAME_INTERVAL_MS, tick, nullptr);
    engine_arm(engine, SETTLE_MS, start_counting, nullptr);
    engine_arm(engine, SETTLE_MS + uint32_t(seconds * 1000), stop, nullptr);
    engine->ops.run(engine);

    const double elapsed = qpc_ms() - counting_since;
    std::vector<double> gaps;
    for (size_t i = 1; i < tick_times.size(); ++i)
        gaps.push_back(tick_times[i] - tick_times[i - 1]);
    std::fprintf(out, "\nrun loop over %.1f s: %.2f ticks/s\n", elapsed / 1000,
                 double(tick_times.size()) * 1000 / elapsed);
    if (!gaps.empty()) {
        const Spread s = spread(gaps);
        std::fprintf(out, "ms between ticks: mean %.3f, median %.3f, max %.3f\n", s.mean, s.median,
                     s.max);
        // How the gaps fall, by whole milliseconds: a tick late by a pass shows as about 32.
        int by_ms[GAP_HISTOGRAM_MS + 1] = {};
        for (double g : gaps)
            ++by_ms[std::min(int(g), GAP_HISTOGRAM_MS)];
        std::fprintf(out, "gaps by whole ms:");
        for (int ms = 0; ms <= GAP_HISTOGRAM_MS; ++ms)
            if (by_ms[ms])
                std::fprintf(out, " %d%s:%d", ms, ms == GAP_HISTOGRAM_MS ? "+" : "", by_ms[ms]);
        std::fprintf(out, "\n");
    }
    if (!present_ms.empty()) {
        const Spread s = spread(present_ms);
        std::fprintf(out, "ms a present takes: mean %.3f, median %.3f, max %.3f\n", s.mean,
                     s.median, s.max);
    }
    std::fclose(out);
    return 0;
}
