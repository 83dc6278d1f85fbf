// How often the real program wakes, and how much of a core it takes, while the player does
// nothing: on the title, standing in a quiet cave and in a battle left to the enemy, each for a
// while in an 80 by 25 pseudo-terminal that answers as kitty; then bastet, Debian's
// falling-blocks game, on its menu and in its game, measured the same way in the same run.
// A wake-up is a voluntary context switch: the game's thread slept and something woke it; the
// process's other threads (the save's sync) are counted beside it.
// Usage: idle_cpu [BINARY [SECONDS]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pty_game.h"

namespace {

constexpr double DEFAULT_SECONDS = 10.0;
// Start-up, a scene change and its first frames are left out of each figure.
constexpr int SETTLE_MS = 1000;

// Sits for `seconds`, reading the output, and prints the wake-ups and CPU of that time.
bool sample(PtyProgram& p, const char* program, const char* where, double seconds) {
    p.read_for(SETTLE_MS);
    const pid_t pid = p.pty.pid;
    const long switches = voluntary_switches(pid);
    const double cpu = cpu_seconds(pid);
    const long all_switches = voluntary_switches_all(pid);
    const double all_cpu = cpu_seconds_all(pid);
    const BenchClock::time_point start = BenchClock::now();
    while (ms_since(start) < seconds * 1000)
        p.read_for(100);
    const double wall = ms_since(start) / 1000;
    const long switches_after = voluntary_switches(pid);
    const double cpu_after = cpu_seconds(pid);
    const long all_switches_after = voluntary_switches_all(pid);
    const double all_cpu_after = cpu_seconds_all(pid);
    if (switches < 0 || cpu < 0 || switches_after < 0 || cpu_after < 0 || all_switches < 0 ||
        all_cpu < 0 || all_switches_after < 0 || all_cpu_after < 0) {
        std::fprintf(stderr, "idle_cpu: cannot read /proc for %s\n", program);
        return false;
    }
    // A thread that ended during the sample takes its counts with it: the sums are a floor.
    std::printf("| %s | %s | %.1f | %.2f | %.3f %% | %.2f | %.3f %% |\n", program, where, wall,
                double(switches_after - switches) / wall, 100.0 * (cpu_after - cpu) / wall,
                double(all_switches_after - all_switches) / wall,
                100.0 * (all_cpu_after - all_cpu) / wall);
    std::fflush(stdout);
    return true;
}

bool measure_game(const std::string& binary, double seconds) {
    PtyProgram p;
    if (!launch_game(p, binary))
        return false;
    const CavePlan plan = plan_cave();
    if (!sample(p, "sparkbunnies", "title", seconds))
        return false;
    play_strokes(p, plan.to_cave);
    if (!sample(p, "sparkbunnies", "cave, no trainer walking up", seconds))
        return false;
    if (!reach_battle(p, plan))
        return false;
    if (!sample(p, "sparkbunnies", "battle, the player idle", seconds))
        return false;
    if (find_fighter(p.screen).x < 0)
        std::printf("(the battle ended or the fighter fainted before the end of the sample)\n");
    return true;
}

void measure_peer(double seconds) {
    const std::string binary = peer_binary();
    if (binary.empty())
        return;
    PtyProgram p;
    if (!launch_peer(p, binary) || !sample(p, "bastet", "menu", seconds))
        return;
    p.pty.send("\r");
    sample(p, "bastet", "game, the player idle", seconds);
}

} // namespace

int main(int argc, char** argv) {
    const std::string binary = argc > 1 ? argv[1] : SPARKBUNNIES_BINARY;
    const double seconds = argc > 2 ? std::atof(argv[2]) : DEFAULT_SECONDS;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "idle_cpu: SECONDS must be a positive number\n");
        return 2;
    }
    std::printf("| program | where | seconds | wake-ups per second | CPU | all threads: wake-ups "
                "| all threads: CPU |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    const bool ok = measure_game(binary, seconds);
    measure_peer(seconds);
    return ok ? 0 : 1;
}
