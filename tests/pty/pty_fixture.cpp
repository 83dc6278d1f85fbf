/*
 * Feeds the output of a program in a terminal into a screen model and reads that model back as
 * text, colours and positions. Waiting alternates between feeding what the session has collected
 * and reading for another 20 ms, until the condition holds or time runs out. The count of bytes
 * already fed makes each byte reach the model once, so the session's output may only grow.
 */
#include "pty/pty_fixture.h"

#include <chrono>
#include <string_view>

#include "world/level.h"

namespace pty_fixture {

std::string text_at(const ScreenModel& s, int x, int y, int n) {
    std::string out = s.cells_text(x, y, n);
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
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

Spot player(const ScreenModel& s) {
    const ModelColour black = model_indexed(0);
    const ModelColour light_green = model_indexed(10);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < MAP_WIDTH && x < s.width; ++x) {
            const ModelCell& c = s.at(x, y);
            if (c.ch == U'@' && c.bg == light_green && c.fg == black)
                return {x, y};
        }
    return {};
}

bool floor_at(const ScreenModel& s, const Spot& at) {
    return at.x >= 0 && at.x < MAP_WIDTH && at.x < s.width && at.y >= 0 && at.y < s.height &&
           s.at(at.x, at.y).ch == U'.';
}

void PtyGame::feed() {
    screen.feed(std::string_view(pty.output).substr(fed));
    fed = pty.output.size();
}

bool PtyGame::wait_for(const std::function<bool(const ScreenModel&)>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        feed();
        // Equal counts mean no synchronized update is open, so a half-drawn frame is not judged.
        if (screen.sync_begins == screen.sync_ends && done(screen))
            return true;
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
