#pragma once
// What the pseudo-terminal tests of the real program share: the terminal they give it, a screen
// model fed with everything it writes, and reading that screen as text.
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "pty/pty_session.h"
#include "support/screen_model.h"

namespace pty_fixture {

// The terminal the program gets: exactly the game's screen.
constexpr int COLS = SCREEN_WIDTH;
constexpr int ROWS = SCREEN_HEIGHT;
// Generous: the sanitized program on a loaded machine can be slow to start and to draw.
constexpr int WAIT_MS = 8000;
// The same environment everywhere: colours in the 16 ANSI colours, code page 437 glyphs in UTF-8.
inline const std::vector<std::string> CHILD_ENV = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                                   "COLORTERM", "LC_ALL", "LC_CTYPE"};
constexpr char NO_PTY[] = "no pseudo-terminal can be opened here";

constexpr char LEGACY_UP[] = "\x1b[A";
constexpr char LEGACY_DOWN[] = "\x1b[B";
constexpr char LEGACY_RIGHT[] = "\x1b[C";
constexpr char LEGACY_LEFT[] = "\x1b[D";

// Cells x to x + n - 1 of row y as UTF-8, trailing blanks left out.
std::string text_at(const ScreenModel& s, int x, int y, int n);
// The whole screen as text, a row a line, for failure messages.
std::string dump(const ScreenModel& s);
bool shows_world(const ScreenModel& s);

// A cell of the screen; Spot{} where nothing was found.
struct Spot {
    int x = -1;
    int y = -1;
    bool operator==(const Spot&) const = default;
};
// The player's '@' in the map columns: black on light green.
Spot player(const ScreenModel& s);
// Floor the player can step on: in the map, and shown as a '.'.
bool floor_at(const ScreenModel& s, const Spot& at);

// The program in a terminal, and a screen model fed with everything it wrote.
struct PtyGame {
    PtySession pty;
    ScreenModel screen{COLS, ROWS};
    size_t fed = 0;

    void feed();
    // Reads until the screen, between two frames, passes `done`; false when ms went by first.
    bool wait_for(const std::function<bool(const ScreenModel&)>& done, int ms = WAIT_MS);
    // Reads for ms, whatever comes.
    void read_for(int ms);
};

} // namespace pty_fixture
