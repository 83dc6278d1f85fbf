#pragma once
// The real program, and a peer from Debian, played in an 80 by 25 pseudo-terminal for the
// benchmarks that time what a player feels: keys to the screen, wake-ups while waiting.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/keycodes.h"
#include "pty/pty_fixture.h"

using BenchClock = std::chrono::steady_clock;
double ms_since(BenchClock::time_point t);

// A program in a pseudo-terminal, its output kept as a screen, as the pty tests run it.
struct PtyProgram : pty_fixture::PtyGame {
    bool wait_for_text(const std::string& text, int ms);
    bool shows(const std::string& text) const;
    // Reads whatever is there now, without waiting.
    void drain();
    // Writes bytes and reads until changed(screen) holds: the milliseconds from the write to
    // the read that made it hold, or a negative number after timeout_ms.
    double time_to(const std::string& bytes, const std::function<bool(const ScreenModel&)>& changed,
                   int timeout_ms);
};

// A key as kitty reports it with the flags the game asks for (disambiguate, event types, every
// key as an escape code).
std::string kitty_key(KeyCode code, bool down);

// Starts the game as a kitty terminal would run it, its first game on the benchmarks' seed, and
// waits for the title. False (with a message on stderr) when it cannot.
bool launch_game(PtyProgram& p, const std::string& binary);

struct KeyStroke {
    KeyCode code;
    bool down;
};
// Planned on a headless game of the same seed: the keys from the title to the cave, a step there
// and its way back that no trainer sees, and the keys with which the computer player walks from
// there until the first trainer spots it; and how the fighter steps in the battle that follows.
struct CavePlan {
    std::vector<KeyStroke> to_cave;
    KeyCode step;
    KeyCode back;
    std::vector<KeyStroke> to_trainer;
    // Frame ticks from a press of an arrow in that battle to the tick that steps the fighter.
    int step_ticks;
};
CavePlan plan_cave();

// Sends the strokes a few milliseconds apart, reading what comes meanwhile.
void play_strokes(PtyProgram& p, const std::vector<KeyStroke>& strokes);
// From the title to a battle: the walk, the trainer's approach, the versus screen, Enter.
bool reach_battle(PtyProgram& p, const CavePlan& plan);
// The player's fighter: the one facing glyph in the arena, or x -1 when none shows.
struct Fighter {
    int x, y;
    char32_t glyph;
};
Fighter find_fighter(const ScreenModel& screen);

// The peer: bastet, Debian's falling-blocks game in ncurses, on its menu. Empty when it is not
// installed (the message says how to get it).
std::string peer_binary();
bool launch_peer(PtyProgram& p, const std::string& binary);
// Legacy keys in the keypad mode ncurses puts the terminal in.
constexpr char PEER_UP[] = "\x1bOA";
constexpr char PEER_DOWN[] = "\x1bOB";
constexpr char PEER_RIGHT[] = "\x1bOC";
constexpr char PEER_LEFT[] = "\x1bOD";

// The context switches the process's main thread (the game's) made of its own accord (each one a
// sleep it woke from), and its time on a CPU in seconds; negative when /proc cannot be read.
long voluntary_switches(pid_t pid);
double cpu_seconds(pid_t pid);
// The same summed over every thread the process has now.
long voluntary_switches_all(pid_t pid);
double cpu_seconds_all(pid_t pid);
