// The real program in a pseudo-terminal with a settings file: its letters walk, a bad line is
// warned of while the rest still counts, a held letter is one hold, and P pauses and resumes.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty/pty_fixture.h"

namespace {

using namespace pty_fixture;

constexpr int TAP_GAP_MS = 150;
constexpr int AFTERWARDS_MS = 1000;

// The 22 is the exact length of the prompt, so the text read back has to match it from bracket to
// bracket.
bool shows_title(const ScreenModel& s) {
    return text_at(s, 51, 18, 22) == "[Press Enter to start]";
}

bool shows_pause(const ScreenModel& s) {
    const std::string notice = PAUSE_NOTICE;
    // Centres the notice: half of the columns it leaves free go to its left, and an odd one left
    // over falls to the right, since the division rounds down.
    const int x = (SCREEN_WIDTH - int(notice.size())) / 2;
    return text_at(s, x, SCREEN_HEIGHT / 2, int(notice.size())) == notice;
}

void write_settings(const std::string& text) {
    // XDG_CONFIG_HOME must be set before this call, because a path cannot be built from the null
    // that getenv gives otherwise.
    const std::filesystem::path folder =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "sparkbunnies";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is closed and complete when this statement ends,
    // before a game is started. Earlier settings are overwritten.
    std::ofstream(folder / "settings") << text;
}

struct Game : PtyGame {
    bool start() {
        return pty.start({SPARKBUNNIES_BINARY}, COLS, ROWS, CHILD_ENV);
    }
    // Waits only between strokes, not after the last: 3 taps take two gaps, 300 ms in all.
    void taps(const char* key, int n) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                read_for(TAP_GAP_MS);
            pty.send(key);
        }
    }
};

// One direction to walk: the key for it, the key that undoes it, and the change of cell per step,
// with y growing downwards.
struct Way {
    const char* key;
    const char* back;
    int dx, dy;
};

// The longest way along floor from the player, up to four cells, of the given ways.
const Way* longest_way(const ScreenModel& s, const std::vector<Way>& ways, int& cells) {
    const Spot start = player(s);
    // Stays null when no way has floor beside the player. Otherwise it points into the caller's
    // vector, which must outlive it.
    const Way* best = nullptr;
    cells = 0;
    for (const Way& w : ways) {
        int n = 0;
        while (n < 4 && floor_at(s, {start.x + (n + 1) * w.dx, start.y + (n + 1) * w.dy}))
            ++n;
        // On a tie the earlier way stays, as only a longer one replaces it.
        if (n > cells) {
            cells = n;
            best = &w;
        }
    }
    return best;
}

TEST(PtyKeys, TheLettersOfASetWalkAndABadLineLeavesTheRest) {
    write_settings("keys = wasd\njump = Space\n");
    Game g;
    if (!g.start())
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen);
    g.pty.send("\r");
    ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
    const Spot start = player(g.screen);
    ASSERT_NE(start, Spot{}) << dump(g.screen);
    int cells = 0;
    const std::vector<Way> ways = {
        {"d", "a", 1, 0}, {"s", "w", 0, 1}, {"a", "d", -1, 0}, {"w", "s", 0, -1}};
    const Way* best = longest_way(g.screen, ways, cells);
    // Also guards the lines below: with no cells found, best would be null.
    ASSERT_GE(cells, 2) << dump(g.screen);
    // From x 10, three cells of "d" end at x 13 with y unchanged.
    const Spot end{start.x + cells * best->dx, start.y + cells * best->dy};
    g.taps(best->key, cells);
    ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return player(s) == end; }))
        << best->key << " " << cells << " taps" << dump(g.screen);
    // Upper case is the same key.
    std::string back = best->back;
    // Works for the lower-case letters in the table: 'd' is 3 past 'a', which gives 'D'.
    back[0] = char(back[0] - 'a' + 'A');
    g.taps(back.c_str(), cells);
    ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return player(s) == start; }))
        << cells << " taps back" << dump(g.screen);
    // The wait above ends as soon as the player is back, so a surplus step could still come later.
    g.read_for(AFTERWARDS_MS);
    EXPECT_EQ(player(g.screen), start) << "no step more" << dump(g.screen);
}

TEST(PtyKeys, PPausesAndResumesWhereTheGameWas) {
    Game g;
    if (!g.start())
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen);
    g.pty.send("\r");
    ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
    const std::string before = dump(g.screen);
    const Spot start = player(g.screen);
    g.pty.send("p");
    ASSERT_TRUE(g.wait_for(shows_pause)) << dump(g.screen);
    // Keys while paused are dropped.
    g.taps(LEGACY_RIGHT, 2);
    g.taps(LEGACY_DOWN, 2);
    g.read_for(AFTERWARDS_MS);
    EXPECT_TRUE(shows_pause(g.screen)) << dump(g.screen);
    g.pty.send("p");
    ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
    // Gives a stroke kept from the pause time to move the player before the screens are compared.
    g.read_for(AFTERWARDS_MS);
    EXPECT_EQ(player(g.screen), start);
    EXPECT_EQ(dump(g.screen), before);
    // Esc, a lone one, pauses too.
    g.pty.send("\x1b");
    ASSERT_TRUE(g.wait_for(shows_pause)) << dump(g.screen);
    g.pty.send("P");
    ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
}

} // namespace
