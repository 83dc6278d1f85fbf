/*
 * Runs the game and a peer program in pseudo-terminals for the benchmarks and reads their
 * scheduling figures from /proc. plan_cave plays a headless game and records its key strokes;
 * launch_game starts the real binary on the same seed, and play_strokes sends the recorded strokes
 * to it as kitty sequences. The replay follows the plan only if the seeds match and to_cave goes
 * out before to_trainer. Progress is judged from what the program has written, so the waits read
 * output while they poll and give up after a timeout.
 */
#include "pty_game.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "battle/arena.h"
#include "engine/headless_backend.h"
#include "game/direction.h"
#include "game/game_state.h"
#include "recording.h"
#include "scenes/scene.h"
#include "world/world.h"

namespace {

// Bounds three separate waits: for the title, for the battle after the versus screen, and for the
// peer's menu.
constexpr int START_TIMEOUT_MS = 5000;
// Long enough for the trainer's pause and walk up (60 ticks, then 6 a cell).
constexpr int APPROACH_TIMEOUT_MS = 10000;
constexpr int STROKE_GAP_MS = 3;
constexpr char TITLE_TEXT[] = "Press Enter to start";
constexpr char VERSUS_TEXT[] = "Versus";
constexpr int MAX_STEP_TICKS = 100;
constexpr char PEER_PATH[] = "/usr/games/bastet";
constexpr char PEER_MENU_TEXT[] = "(normal version)";

// Kitty's code for a key: a number with `u`, or the final byte of a legacy sequence (arrows).
struct KittyCode {
    int number;
    char final;
};

// The range cases count on the digit and letter key codes being consecutive. KEY_H, seven after
// KEY_A, gives 97 + 7 = 104 with `u`.
KittyCode kitty_code(KeyCode code) {
    switch (code) {
    case KEY_ENTER:
        return {13, 'u'};
    case KEY_SPACE:
        return {32, 'u'};
    case KEY_UP:
        return {1, 'A'};
    case KEY_DOWN:
        return {1, 'B'};
    case KEY_RIGHT:
        return {1, 'C'};
    case KEY_LEFT:
        return {1, 'D'};
    default:
        break;
    }
    if (code >= KEY_0 && code <= KEY_9)
        return {'0' + (code - KEY_0), 'u'};
    if (code >= KEY_A && code <= KEY_Z)
        return {'a' + (code - KEY_A), 'u'};
    // There is no code to return for other keys, and a stroke left out would put the replay out of
    // step with the plan, so the whole benchmark ends here.
    std::fprintf(stderr, "bench: no kitty code for key %d\n", int(code));
    std::exit(1);
}

// Where record_key appends, or null while strokes go unrecorded. plan_cave moves it from one list
// of the plan to the next.
std::vector<KeyStroke>* recording = nullptr;

// Stands in for on_key as the engine's key handler: it notes the stroke, then passes it on
// unchanged so that the game still reacts.
void record_key(KeyCode code, uint8_t down, void* user) {
    if (recording)
        recording->push_back({code, down != 0});
    on_key(code, down, user);
}

// A result of 0 or more from trainer_sight counts as seen; trainers that are not active are passed
// over.
bool unseen(const Level& level, int32_t x, int32_t y) {
    for (int i = 0; i < level.trainer_count; ++i)
        if (level.trainers[i].active && trainer_sight(level, level.trainers[i], x, y) >= 0)
            return false;
    return true;
}

// Counts the frame ticks from a press of Up to the tick that steps the fighter (that one
// included): the fighter's speed decides it.
int ticks_to_step(Engine* engine) {
    // Keys the computer player left down are released first, so that the press of Up below is the
    // one being timed.
    for (KeyCode k = 0; k < KEY_COUNT; ++k)
        if (engine->input.key_down[k])
            engine_dispatch(engine, key_event(k, 0));
    const int32_t y = game.player_y;
    headless().input.push_back(key_event(KEY_UP, 1));
    // This pass takes in the press and is not counted. If y then changes in the fifth pass of the
    // loop the result is 5, which key_latency reads as 4 ticks of delay before the step.
    headless_pass(engine);
    for (int ticks = 1; ticks < MAX_STEP_TICKS; ++ticks) {
        headless_pass(engine);
        if (game.player_y != y)
            return ticks;
    }
    // Zero means the fighter did not move in the 99 passes the loop allows.
    return 0;
}

} // namespace

double ms_since(BenchClock::time_point t) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - t).count();
}

// Looks at one row at a time, so text that wraps onto the next row is not found.
bool PtyProgram::shows(const std::string& text) const {
    for (int y = 0; y < screen.height; ++y)
        if (screen.row_text(y).find(text) != std::string::npos)
            return true;
    return false;
}

// The screen is checked before the clock and the process, so text already there succeeds at once,
// and text read in the last round counts even if the program has since ended.
bool PtyProgram::wait_for_text(const std::string& text, int ms) {
    const BenchClock::time_point start = BenchClock::now();
    while (!shows(text)) {
        if (ms_since(start) > ms || !pty.running())
            return false;
        read_for(10);
    }
    return true;
}

void PtyProgram::drain() {
    while (pty.read_once(0))
        feed();
}

double PtyProgram::time_to(const std::string& bytes,
                           const std::function<bool(const ScreenModel&)>& changed, int timeout_ms) {
    // Output still waiting from before would otherwise be taken for the answer to this key, above
    // all with a predicate that accepts any output.
    drain();
    const BenchClock::time_point start = BenchClock::now();
    // The clock is already running, so the write itself is part of the figure. A short or failed
    // write gives the same -1 as a timeout, and key_latency counts both as missed.
    if (write(pty.master, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        return -1;
    while (ms_since(start) < timeout_ms) {
        // The predicate is asked only after a read that brought something, which is why one that
        // is true for any screen still waits for real output.
        if (!pty.read_once(1))
            continue;
        feed();
        // The time of the read that brought the change, before looking at it.
        const double t = ms_since(start);
        if (changed(screen))
            return t;
    }
    return -1;
}

// Up goes out as ESC [ A when pressed and ESC [ 1;1:3 A when released, without the spaces; H as
// ESC [ 104 u and ESC [ 104;1:3 u. In the release, 1 means no modifiers and 3 is the release
// event. The arrow's number can be dropped on a press but is needed here to hold the first place.
std::string kitty_key(KeyCode code, bool down) {
    const KittyCode k = kitty_code(code);
    std::string s = "\x1b[";
    if (down) {
        if (k.final == 'u')
            s += std::to_string(k.number);
    } else {
        s += std::to_string(k.number) + ";1:3";
    }
    return s + k.final;
}

bool launch_game(PtyProgram& p, const std::string& binary) {
    // Set before the start, so that it already holds when the program's first output arrives.
    p.pty.answer_kitty = true;
    const std::vector<std::string> args = {binary, "--seed", std::to_string(BENCH_SEED)};
    // Its saves go to a home of its own, so that no run finds the last one's game saved.
    char home[] = "/tmp/bench-game-XXXXXX";
    // mkdtemp replaces the X's in place, so `home` holds the real folder name when the environment
    // is built below.
    if (!mkdtemp(home)) {
        std::fprintf(stderr, "bench: cannot make a home for the game: %s\n", std::strerror(errno));
        return false;
    }
    const std::vector<std::string> env = {"TERM=xterm-256color", "COLORTERM",
                                          std::string("HOME=") + home, "XDG_STATE_HOME",
                                          "XDG_DATA_HOME"};
    if (!p.pty.start(args, SCREEN_WIDTH, SCREEN_HEIGHT, env)) {
        std::fprintf(stderr, "bench: cannot start %s in a pseudo-terminal: %s\n", binary.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!p.wait_for_text(TITLE_TEXT, START_TIMEOUT_MS)) {
        std::fprintf(stderr, "bench: %s did not show its title\n", binary.c_str());
        return false;
    }
    return true;
}

// The step and its way back are worked out from the map and never played here, so a caller that
// uses them must return to the starting cell before sending to_trainer. Value initialisation
// leaves `step` 0 when no neighbour qualifies, which callers can test for.
CavePlan plan_cave() {
    CavePlan plan{};
    Engine* engine = fresh_game(BENCH_SEED);
    headless().record_frames = false;
    // Has to be in place before the first play_until, or the opening strokes would be missing from
    // to_cave.
    engine->handlers.key = record_key;
    recording = &plan.to_cave;
    play_until(engine, in_world);

    const Level& level = *game.current_level;
    // Both tables are indexed by direction and need UP, DOWN, LEFT, RIGHT to be numbered 0 to 3.
    // For LEFT, `opposite` gives RIGHT and so `back` becomes KEY_RIGHT.
    const KeyCode keys[DIRECTION_COUNT] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    const uint8_t opposite[DIRECTION_COUNT] = {DOWN, UP, RIGHT, LEFT};
    for (uint8_t d = 0; d < DIRECTION_COUNT; ++d) {
        const int32_t x = level.player_x + direction_dx[d];
        const int32_t y = level.player_y + direction_dy[d];
        // Checked before the tile is read: x = -1 would otherwise index the last cell of the row
        // above.
        if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT)
            continue;
        // A trainer that saw the player on this cell could walk up in the middle of the measured
        // steps.
        if (level.tiles[y * MAP_WIDTH + x] == FLOOR && unseen(level, x, y)) {
            plan.step = keys[d];
            plan.back = keys[opposite[d]];
            break;
        }
    }

    recording = &plan.to_trainer;
    play_until(engine, trainer_approaching);
    // Recording stops at the approach because reach_battle presses Enter on the versus screen
    // itself; the keys played from here on must stay out of the plan.
    recording = nullptr;
    // play_until can also stop at its limit, so the state is asked again. An empty to_trainer is
    // how reach_battle learns that no trainer was met.
    if (!trainer_approaching()) {
        plan.to_trainer.clear();
    } else {
        play_until(engine, in_battle);
        plan.step_ticks = ticks_to_step(engine);
    }
    end_game(engine);
    return plan;
}

// Reading between strokes also keeps the terminal's buffer from filling, which would block the
// program on its next write.
void play_strokes(PtyProgram& p, const std::vector<KeyStroke>& strokes) {
    for (const KeyStroke& k : strokes) {
        p.pty.send(kitty_key(k.code, k.down));
        p.read_for(STROKE_GAP_MS);
    }
}

// Sends only to_trainer, so to_cave must have been played already and the player must stand where
// that walk begins.
bool reach_battle(PtyProgram& p, const CavePlan& plan) {
    if (plan.to_trainer.empty()) {
        std::fprintf(stderr, "bench: the computer player met no trainer on this seed\n");
        return false;
    }
    play_strokes(p, plan.to_trainer);
    if (!p.wait_for_text(VERSUS_TEXT, APPROACH_TIMEOUT_MS)) {
        std::fprintf(stderr, "bench: no versus screen after the walk\n");
        return false;
    }
    play_strokes(p, {{KEY_ENTER, true}, {KEY_ENTER, false}});
    const BenchClock::time_point start = BenchClock::now();
    while (find_fighter(p.screen).x < 0) {
        if (ms_since(start) > START_TIMEOUT_MS) {
            std::fprintf(stderr, "bench: no battle after the versus screen\n");
            return false;
        }
        p.read_for(10);
    }
    return true;
}

// Only the arena's columns are searched, but over the full height of the screen. Exactly one match
// is accepted: with none or with two, such as a letter v in text within those columns, x is -1, so
// callers must test it before using the position.
Fighter find_fighter(const ScreenModel& screen) {
    Fighter found{-1, -1, 0};
    int count = 0;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < ARENA_WIDTH; ++x) {
            const char32_t c = screen.at(x, y).ch;
            if (c == U'^' || c == U'v' || c == U'<' || c == U'>') {
                found = {x, y, c};
                ++count;
            }
        }
    }
    return count == 1 ? found : Fighter{-1, -1, 0};
}

// A missing peer is no failure: the empty name makes the callers skip their peer rows, and the
// exit status does not change.
std::string peer_binary() {
    if (access(PEER_PATH, X_OK) == 0)
        return PEER_PATH;
    std::printf("peer skipped: %s is not installed (apt-get install bastet)\n", PEER_PATH);
    return "";
}

bool launch_peer(PtyProgram& p, const std::string& binary) {
    // Its key settings are read from HOME; an empty one gives the defaults.
    char home[] = "/tmp/bench-peer-XXXXXX";
    if (!mkdtemp(home)) {
        std::fprintf(stderr, "bench: cannot make a home for the peer: %s\n", std::strerror(errno));
        return false;
    }
    const std::vector<std::string> env = {"TERM=xterm-256color", "COLORTERM",
                                          std::string("HOME=") + home};
    if (!p.pty.start({binary}, SCREEN_WIDTH, SCREEN_HEIGHT, env)) {
        std::fprintf(stderr, "bench: cannot start %s: %s\n", binary.c_str(), std::strerror(errno));
        return false;
    }
    // Its output is read as bytes: the screen model knows no character set switching.
    const BenchClock::time_point start = BenchClock::now();
    while (p.pty.output.find(PEER_MENU_TEXT) == std::string::npos &&
           ms_since(start) < START_TIMEOUT_MS)
        p.read_for(10);
    // Lets the rest of the menu arrive before anything is measured. The text is then looked for
    // again, because the loop above also ends on a timeout.
    p.read_for(200);
    if (p.pty.output.find(PEER_MENU_TEXT) == std::string::npos) {
        std::fprintf(stderr, "bench: %s did not show its menu\n", binary.c_str());
        return false;
    }
    return true;
}

namespace {

// sscanf matches from the start of the line, so the nonvoluntary count is not taken by mistake.
// Without a matching line n stays -1.
long switches_in(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1)
            break;
    std::fclose(f);
    return n;
}

// The first number in schedstat is the time spent on a CPU in nanoseconds: 2500000000 gives 2.5.
double cpu_in(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    unsigned long long ns = 0;
    const int got = std::fscanf(f, "%llu", &ns);
    std::fclose(f);
    return got == 1 ? double(ns) / 1e9 : -1;
}

// Sums what `one` reads from each thread's FILE (status or schedstat); negative when any fails.
template <typename T> T over_threads(pid_t pid, const char* file, T (*one)(const char*)) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "/proc/%d/task", int(pid));
    DIR* d = opendir(folder);
    if (!d)
        return -1;
    T sum = 0;
    while (const dirent* e = readdir(d)) {
        // Passes over the . and .. entries; the others are named by thread id.
        if (e->d_name[0] == '.')
            continue;
        const std::string path = std::string(folder) + "/" + e->d_name + "/" + file;
        const T n = one(path.c_str());
        // A thread that ends between the listing and the read fails the whole sum rather than
        // being left out of it. The loop is left with break so that the folder is still closed.
        if (n < 0) {
            sum = -1;
            break;
        }
        sum += n;
    }
    closedir(d);
    return sum;
}

} // namespace

long voluntary_switches(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    return switches_in(path);
}

double cpu_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", int(pid));
    return cpu_in(path);
}

long voluntary_switches_all(pid_t pid) {
    return over_threads<long>(pid, "status", switches_in);
}

double cpu_seconds_all(pid_t pid) {
    return over_threads<double>(pid, "schedstat", cpu_in);
}
