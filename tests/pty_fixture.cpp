/*
 * Plays a program's terminal output into a screen model, so tests can wait for what a player would
 * see.
 */
#include "pty_fixture.h"

#include <chrono>
#include <string_view>

namespace pty_fixture {

std::string text_at(const ScreenModel& s, int x, int y, int n) {
    std::string out = s.cells_text(x, y, n);
    // For all blanks, npos + 1 wraps to 0 and the result is empty.
    return out.erase(out.find_last_not_of(' ') + 1);
}

std::string dump(const ScreenModel& s) {
    std::string out = "\n";
    for (int y = 0; y < s.height; ++y)
        out += text_at(s, 0, y, s.width) + "\n";
    return out;
}

bool shows_world(const ScreenModel& s) {
    return text_at(s, 67, 0, 13) == "You have: 20$" && text_at(s, 68, 24, 12) == "Grass-Cave I";
}

void PtyGame::feed() {
    // Starts at fed, since replaying earlier bytes would apply them twice.
    screen.feed(std::string_view(pty.output).substr(fed));
    fed = pty.output.size();
}

bool PtyGame::wait_for(const std::function<bool(const ScreenModel&)>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        feed();
        // While a synchronized update is open the frame may be half drawn, so done must wait.
        if (screen.sync_begins == screen.sync_ends && done(screen))
            return true;
        // Tested after the screen, so even ms = 0 gets one look.
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pty.read_for(20);
    }
}

void PtyGame::read_for(int ms) {
    pty.read_for(ms);
    feed();
}

} // namespace pty_fixture
