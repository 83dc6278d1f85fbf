// How soon a key shows: the real program in a pseudo-terminal that answers as kitty, keys written
// at random phases of the game's 16 ms passes, and the time from each write to the read that
// brings the change on screen. Paging the encyclopedia (a menu), a step in the cave, and a turn
// of the fighter in a battle; then bastet, measured the same way on its menu and in its game.
// Usage: key_latency [BINARY [PRESSES]]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "pty_game.h"

namespace {

constexpr int DEFAULT_PRESSES = 200;
constexpr int TIMEOUT_MS = 1000;
// Between keys: long enough for the screen to settle, and not a multiple of the pass.
constexpr int MIN_GAP_MS = 20;
constexpr int MAX_GAP_MS = 70;
// A press is held this long before its release is written.
constexpr int HOLD_MS = 3;

std::mt19937 phases(20260101);

// Waits a random time, to the microsecond, reading what comes meanwhile.
void random_gap(PtyProgram& p) {
    p.read_for(std::uniform_int_distribution<int>(MIN_GAP_MS, MAX_GAP_MS)(phases));
    usleep(useconds_t(std::uniform_int_distribution<int>(0, 999)(phases)));
}

struct Summary {
    std::vector<double> ms;
    int missed = 0;
};

void add(Summary& s, double t) {
    if (t < 0)
        ++s.missed;
    else
        s.ms.push_back(t);
}

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::lround(q * double(v.size() - 1)))];
}

void report(const char* program, const char* what, const Summary& s) {
    std::printf("| %s | %s | %zu | %.3f | %.3f | %.3f | %.3f | %d |\n", program, what, s.ms.size(),
                quantile(s.ms, 0.5), quantile(s.ms, 0.9), quantile(s.ms, 0.99),
                s.ms.empty() ? 0.0 : *std::max_element(s.ms.begin(), s.ms.end()), s.missed);
    std::fflush(stdout);
}

// Any cell of the screen other than it was.
std::function<bool(const ScreenModel&)> screen_differs(const ScreenModel& before) {
    return
        [cells = before.alternate ? before.alt_cells : before.main_cells](const ScreenModel& now) {
            return (now.alternate ? now.alt_cells : now.main_cells) != cells;
        };
}

// Writes the release of a key that acts on its release, the press having gone HOLD_MS before.
double release_latency(PtyProgram& p, KeyCode code) {
    p.pty.send(kitty_key(code, true));
    p.read_for(HOLD_MS);
    return p.time_to(kitty_key(code, false), screen_differs(p.screen), TIMEOUT_MS);
}

double press_latency(PtyProgram& p, KeyCode code,
                     const std::function<bool(const ScreenModel&)>& changed) {
    const double t = p.time_to(kitty_key(code, true), changed, TIMEOUT_MS);
    p.read_for(HOLD_MS);
    p.pty.send(kitty_key(code, false));
    return t;
}

// A turn shows with the next redraw, which the battle asks for whenever a tick moves something.
Summary battle_turns(PtyProgram& p, int presses) {
    Summary turns;
    for (int i = 0; i < presses; ++i) {
        random_gap(p);
        const Fighter f = find_fighter(p.screen);
        if (f.x < 0)
            break; // the battle is over or the fighter is down
        const KeyCode turn = f.glyph == U'^' ? KEY_DOWN : KEY_UP;
        add(turns, press_latency(p, turn, [f](const ScreenModel& s) {
                return s.at(f.x, f.y).ch != f.glyph;
            }));
    }
    return turns;
}

// A step comes from the tick once the fighter's speed allows, a few ticks after the press; the
// arrow is held until it shows. Up and Down in turn, so the fighter stays where it was.
Summary battle_steps(PtyProgram& p, int presses) {
    Summary steps;
    for (int i = 0; i < presses; ++i) {
        random_gap(p);
        const Fighter f = find_fighter(p.screen);
        if (f.x < 0)
            break;
        add(steps, press_latency(p, i % 2 ? KEY_DOWN : KEY_UP, [f](const ScreenModel& s) {
                const Fighter now = find_fighter(s);
                return now.x >= 0 && (now.x != f.x || now.y != f.y);
            }));
    }
    return steps;
}

bool measure_game(const std::string& binary, int presses) {
    PtyProgram p;
    if (!launch_game(p, binary))
        return false;
    const CavePlan plan = plan_cave();
    if (!plan.step) {
        std::fprintf(stderr, "key_latency: no free cell beside the start of the cave\n");
        return false;
    }

    play_strokes(p, {{KEY_H, true}, {KEY_H, false}});
    if (!p.wait_for_text("Encyclopedia", TIMEOUT_MS)) {
        std::fprintf(stderr, "key_latency: the encyclopedia did not open\n");
        return false;
    }
    Summary menu;
    for (int i = 0; i < presses; ++i) {
        random_gap(p);
        add(menu, release_latency(p, i % 2 ? KEY_LEFT : KEY_RIGHT));
    }
    report("sparkbunnies", "menu: page the encyclopedia (release of an arrow)", menu);

    play_strokes(p, {{KEY_H, true}, {KEY_H, false}});
    p.read_for(50);
    play_strokes(p, plan.to_cave);
    p.read_for(200);
    Summary cave;
    // Back and forth, so the player ends where the computer player's walk starts.
    for (int i = 0; i < presses + presses % 2; ++i) {
        random_gap(p);
        add(cave, press_latency(p, i % 2 ? plan.back : plan.step, screen_differs(p.screen)));
    }
    report("sparkbunnies", "cave: a step (press of an arrow)", cave);

    if (!reach_battle(p, plan))
        return false;
    report("sparkbunnies", "battle: the fighter turns (press of an arrow)",
           battle_turns(p, presses));
    const Summary steps = battle_steps(p, presses);
    report("sparkbunnies", "battle: the fighter steps (an arrow held)", steps);
    // The step waits for the fighter's speed: all but the first of its ticks are the game's.
    const double rule_ms = double(plan.step_ticks - 1) * double(SLEEP_MS);
    Summary beyond = steps;
    for (double& t : beyond.ms)
        t -= rule_ms;
    const std::string what = "battle: the step, less its " + std::to_string(plan.step_ticks - 1) +
                             " ticks of speed delay";
    report("sparkbunnies", what.c_str(), beyond);
    return true;
}

// ncurses writes only what changed, so the first output after a key is its change.
bool any_output(const ScreenModel&) {
    return true;
}

void measure_peer(int presses) {
    const std::string binary = peer_binary();
    if (binary.empty())
        return;
    PtyProgram p;
    if (!launch_peer(p, binary))
        return;
    Summary menu;
    for (int i = 0; i < presses; ++i) {
        random_gap(p);
        add(menu, p.time_to(i % 2 ? PEER_UP : PEER_DOWN, any_output, TIMEOUT_MS));
    }
    report("bastet", "menu: move the highlight (Down, Up)", menu);

    p.pty.send("\r"); // the highlight is back on the normal game
    p.read_for(500);
    Summary moves;
    for (int i = 0; i < presses && p.pty.running(); ++i) {
        random_gap(p);
        add(moves, p.time_to(i % 2 ? PEER_RIGHT : PEER_LEFT, any_output, TIMEOUT_MS));
    }
    report("bastet", "game: move the block (Left, Right)", moves);
}

} // namespace

int main(int argc, char** argv) {
    const std::string binary = argc > 1 ? argv[1] : SPARKBUNNIES_BINARY;
    const int presses = argc > 2 ? std::atoi(argv[2]) : DEFAULT_PRESSES;
    if (presses <= 0) {
        std::fprintf(stderr, "key_latency: PRESSES must be a positive number\n");
        return 2;
    }
    std::printf("key to screen, ms from the write of the key to the read that shows it\n");
    std::printf("| program | key | n | median | p90 | p99 | max | no change in 1 s |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    const bool ok = measure_game(binary, presses);
    measure_peer(presses);
    return ok ? 0 : 1;
}
