// A game watched from a second terminal while it is played: the watcher's screen follows the
// player's as each key is written to the save, and when the player leaves, the watcher shows the
// screen the player saw last, cell for cell, its bottom line saying the game was left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty/pty_fixture.h"

namespace {

using namespace pty_fixture;
namespace fs = std::filesystem;

// The game's cells as the player sees them: a blank shows its background only.
bool same_cells(const ScreenModel& a, const ScreenModel& b, int rows,
                std::string& first_differing) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < COLS; ++x) {
            ModelCell p = a.at(x, y);
            ModelCell q = b.at(x, y);
            // Testing one side is enough: if only the other cell is blank, the characters differ
            // and the comparison below still fails.
            if (p.ch == U' ')
                p.fg = q.fg = ModelColour{};
            if (!(p == q)) {
                // Column, then row, as in "12,3"; left untouched when the screens agree.
                first_differing = std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    return true;
}

bool row_says(const ScreenModel& s, int y, const std::string& text) {
    return s.row_text(y).find(text) != std::string::npos;
}

// A state folder of the test's own under HOME, emptied first so that a save from an earlier run
// cannot be picked up. The destructor passes an error code so that a failed removal does not
// throw.
struct Folders {
    fs::path root;
    explicit Folders(const std::string& name) : root(fs::path(std::getenv("HOME")) / name) {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Must agree with the XDG_STATE_HOME that env() sets, since the watcher is given this path
    // while the player gets only the environment.
    fs::path save() const {
        return root / "state" / "sparkbunnies" / "saved-game.sbrec";
    }
    std::vector<std::string> env() const {
        std::vector<std::string> e = CHILD_ENV;
        e.push_back("XDG_STATE_HOME=" + (root / "state").string());
        e.push_back("XDG_DATA_HOME=" + (root / "share").string());
        return e;
    }
};

// Reads both terminals until the watcher's screen (its top rows) is the player's.
bool watcher_catches_up(PtyGame& player, PtyGame& watcher, int rows, std::string& differing) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (std::chrono::steady_clock::now() < until) {
        // Both are read on every pass, as the player may still be drawing and its screen is the
        // target. A mismatch is simply tried again until the time is up.
        player.read_for(10);
        watcher.read_for(20);
        if (same_cells(player.screen, watcher.screen, rows, differing))
            return true;
    }
    return false;
}

} // namespace

TEST(PtyFollow, AWatcherFollowsThePlayersScreenAndEndsOnTheLastOneWhenThePlayerLeaves) {
    // Declared before both games, so it is destroyed after them and the folder outlives their
    // sessions.
    const Folders f("pty-follow");
    PtyGame player;
    if (!player.pty.start({SPARKBUNNIES_BINARY, "--terminal", "--seed", "7"}, COLS, ROWS, f.env()))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(player.wait_for([](const ScreenModel& s) {
        for (int y = 0; y < ROWS; ++y)
            if (row_says(s, y, "[Press Enter to start]"))
                return true;
        return false;
    })) << dump(player.screen);
    player.pty.send("\r");
    ASSERT_TRUE(player.wait_for(shows_world));
    player.read_for(300);
    PtyGame watcher;
    ASSERT_TRUE(watcher.pty.start(
        {SPARKBUNNIES_BINARY, "--terminal", "--replay", f.save().string(), "--follow"}, COLS, ROWS,
        f.env()));
    ASSERT_TRUE(watcher.wait_for(shows_world)) << dump(watcher.screen);
    EXPECT_NE(watcher.pty.output.find("\x1b]2;Sparkbunnies - following 1x - "), std::string::npos);
    std::string differing;
    ASSERT_TRUE(watcher_catches_up(player, watcher, ROWS, differing)) << "at " << differing << "\n"
                                                                      << dump(watcher.screen);
    // Each step the player takes reaches the watcher; how long after is printed, not judged.
    const char* steps[] = {LEGACY_RIGHT, LEGACY_DOWN, LEGACY_LEFT, LEGACY_UP, "h", "h"};
    for (const char* step : steps) {
        // A copy, because feeding the player's output changes its screen in place.
        const ScreenModel before = player.screen;
        player.pty.send(step);
        ASSERT_TRUE(player.wait_for([&before, &differing](const ScreenModel& s) {
            // Each step has to change at least one cell, or this wait runs out and the test fails.
            return !same_cells(s, before, ROWS, differing);
        }));
        // The clock starts once the player's own screen has changed. One pass of the catching up
        // reads for 10 + 20 ms, so the printed delay is no finer than about 30 ms.
        const auto shown = std::chrono::steady_clock::now();
        ASSERT_TRUE(watcher_catches_up(player, watcher, ROWS, differing))
            << "at " << differing << "\n"
            << dump(watcher.screen) << dump(player.screen);
        std::printf("the watcher showed the step %lld ms after the player saw it\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - shown)
                                               .count()));
    }
    // Feeds the last frame into the player's model before the key that ends the game.
    player.read_for(300);
    player.pty.send("\x03");
    // This waits on the session, not the game, and no feed follows: the player's model keeps the
    // last game screen instead of taking in the output that restores the terminal at the exit.
    ASSERT_TRUE(player.pty.wait_exit(WAIT_MS));
    ASSERT_TRUE(watcher.wait_for([](const ScreenModel& s) {
        return row_says(s, ROWS - 1, "The player left the game");
    })) << dump(watcher.screen);
    // The bottom row is left out, as the watcher's now holds the notice: of 25 rows, 0 to 23 are
    // compared.
    EXPECT_TRUE(same_cells(player.screen, watcher.screen, ROWS - 1, differing))
        << "at " << differing << "\n"
        << dump(watcher.screen) << dump(player.screen);
    // The watcher stays on that last screen until a key ends it.
    watcher.pty.send("x");
    ASSERT_TRUE(watcher.pty.wait_exit(WAIT_MS));
    EXPECT_EQ(watcher.pty.exit_status, 0);
    // The program's error lines start with this prefix in lower case; the window title's capital S
    // does not match it.
    EXPECT_EQ(watcher.pty.output.find("sparkbunnies: "), std::string::npos) << watcher.pty.output;
}
