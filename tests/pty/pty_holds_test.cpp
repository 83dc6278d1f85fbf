// The real program in a pseudo-terminal that sends only strokes, as xterm, tmux and most
// terminals do: each tap of a key is one action, however soon the same key comes again, and a
// held key is one action more at whatever rate the terminal repeats it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pty/pty_fixture.h"

namespace {

using namespace pty_fixture;

// Taps of one key this far apart: sooner than any terminal's first repeat, far slower than any
// auto-repeat rate.
constexpr int TAP_GAP_MS = 150;
// Long enough for any made-up hold to have ended and shown on screen.
constexpr int AFTERWARDS_MS = 1000;

bool shows_title(const ScreenModel& s) {
    return text_at(s, 51, 18, 22) == "[Press Enter to start]";
}

// The page number in the encyclopedia's header, or -1 when it does not show.
int page_shown(const ScreenModel& s) {
    const std::string header = text_at(s, 31, 1, 18);
    const std::string start = "Encyclopedia [";
    if (header.size() != start.size() + 4 || header.compare(0, start.size(), start) != 0)
        return -1;
    return header[start.size()] - '0';
}

// X's first-repeat delay, which the game knows before any hold has shown it.
constexpr int X_DELAY_MS = 660;

struct Game : PtyGame {
    bool start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> all{SPARKBUNNIES_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        return pty.start(all, COLS, ROWS, CHILD_ENV);
    }
    // A key held as a terminal's auto-repeat sends it: a stroke, the first repeat one delay
    // later, then `repeats` more at the interval, each on time whatever the reading took.
    void hold(const char* key, int interval_ms, int repeats) {
        using clock = std::chrono::steady_clock;
        const clock::time_point start = clock::now();
        pty.send(key);
        for (int i = 0; i <= repeats; ++i) {
            const clock::time_point at =
                start + std::chrono::milliseconds(X_DELAY_MS + i * interval_ms);
            while (clock::now() < at)
                read_for(
                    int(std::chrono::duration_cast<std::chrono::milliseconds>(at - clock::now())
                            .count()) +
                    1);
            pty.send(key);
        }
    }
    // Strokes of one key, TAP_GAP_MS apart.
    void taps(const char* key, int n) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                read_for(TAP_GAP_MS);
            pty.send(key);
        }
    }
};

TEST(PtyTaps, EachTapOfAnArrowIsOneStepInTheCave) {
    Game g;
    if (!g.start())
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen);
    g.pty.send("\r");
    ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);

    // The longest line of floor from the start, up to four cells.
    struct Way {
        const char* key;
        const char* back;
        int dx, dy;
    };
    const Way ways[] = {{LEGACY_RIGHT, LEGACY_LEFT, 1, 0},
                        {LEGACY_DOWN, LEGACY_UP, 0, 1},
                        {LEGACY_LEFT, LEGACY_RIGHT, -1, 0},
                        {LEGACY_UP, LEGACY_DOWN, 0, -1}};
    const Spot start = player(g.screen);
    ASSERT_NE(start, Spot{}) << dump(g.screen);
    const Way* best = nullptr;
    int cells = 0;
    for (const Way& w : ways) {
        int n = 0;
        while (n < 4 && floor_at(g.screen, {start.x + (n + 1) * w.dx, start.y + (n + 1) * w.dy}))
            ++n;
        if (n > cells) {
            cells = n;
            best = &w;
        }
    }
    ASSERT_GE(cells, 2) << "the start lies in a room" << dump(g.screen);

    const Spot end{start.x + cells * best->dx, start.y + cells * best->dy};
    g.taps(best->key, cells);
    ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return player(s) == end; }))
        << cells << " taps" << dump(g.screen);
    g.taps(best->back, cells);
    ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return player(s) == start; }))
        << cells << " taps back" << dump(g.screen);
    g.read_for(AFTERWARDS_MS);
    EXPECT_EQ(player(g.screen), start) << "no step more" << dump(g.screen);
}

// The encyclopedia acts on releases: each tap still turns one page, the last one included,
// with no further key to end it.
TEST(PtyTaps, EachTapOfAnArrowTurnsOnePageOfTheEncyclopedia) {
    Game g;
    if (!g.start())
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen);
    g.pty.send("h");
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return page_shown(s) == 0; }))
        << dump(g.screen);

    g.taps(LEGACY_RIGHT, 3);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return page_shown(s) == 3; }))
        << dump(g.screen);
    g.taps(LEGACY_UP, 2);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return page_shown(s) == 1; }))
        << dump(g.screen);
    g.read_for(AFTERWARDS_MS);
    EXPECT_EQ(page_shown(g.screen), 1) << dump(g.screen);

    g.pty.send("h");
    ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen);
}

// Slow auto-repeat, as players set it for comfort, up to five a second: a hold walks one cell
// beside the tap's, where every repeat used to be a step of its own. The first hold, in the
// encyclopedia, shows the game the rate.
TEST(PtyHolds, ACaveHoldIsOneStepBesideTheTapsAtEveryRepeatRate) {
    for (const int interval : {20, 100, 200}) {
        SCOPED_TRACE("interval " + std::to_string(interval));
        // Each run a new game from the title, not the last run's saved one.
        const std::string state =
            std::string(std::getenv("HOME")) + "/state-" + std::to_string(interval);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        Game g;
        if (!g.start({"--seed", "1767225600"}))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen);
        g.pty.send("h");
        ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return page_shown(s) == 0; }))
            << dump(g.screen);
        g.hold(LEGACY_RIGHT, interval, 4);
        g.read_for(AFTERWARDS_MS);
        EXPECT_NE(page_shown(g.screen), -1) << dump(g.screen);
        g.pty.send("h");
        ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen);
        g.pty.send("\r");
        ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);

        const Spot start = player(g.screen);
        ASSERT_NE(start, Spot{}) << dump(g.screen);
        int cells = 0;
        while (cells < 4 && floor_at(g.screen, {start.x, start.y + cells + 1}))
            ++cells;
        ASSERT_GE(cells, 3) << "the seed's cave starts with floor below" << dump(g.screen);

        g.hold(LEGACY_DOWN, interval, 6);
        g.read_for(AFTERWARDS_MS);
        const Spot end = player(g.screen);
        EXPECT_EQ(end.x, start.x) << dump(g.screen);
        EXPECT_GE(end.y - start.y, 1) << dump(g.screen);
        EXPECT_LE(end.y - start.y, 2)
            << "a step for the tap and one for the hold" << dump(g.screen);
    }
}

} // namespace
