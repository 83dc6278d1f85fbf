// A chosen seed in the real program: the first game is that cave, and leaving tells the seed of
// the last game started on the restored screen, where the shell shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.h"
#include "screen_model.h"

namespace {

constexpr int COLS = 80;
constexpr int ROWS = 25;
// Generous: the sanitized program on a loaded machine can be slow to start and to draw.
constexpr int WAIT_MS = 8000;
const std::vector<std::string> CHILD_ENV = {"TERM=xterm-256color", "LANG=C.UTF-8", "COLORTERM",
                                            "LC_ALL", "LC_CTYPE"};
constexpr char SEED_LINE[] =
    "sparkbunnies: the last game's seed was 1767225600; play it again with --seed 1767225600";

struct SeededGame {
    PtySession pty;
    ScreenModel screen{COLS, ROWS};
    size_t fed = 0;

    void feed() {
        screen.feed(std::string_view(pty.output).substr(fed));
        fed = pty.output.size();
    }

    bool screen_has(const std::string& text) const {
        for (int y = 0; y < screen.height; ++y)
            if (screen.row_text(y).find(text) != std::string::npos)
                return true;
        return false;
    }

    // Reads until a whole frame shows the text; false when the wait ran out first.
    bool wait_text(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        for (;;) {
            feed();
            if (screen.sync_begins == screen.sync_ends && screen_has(text))
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            pty.read_for(20);
        }
    }

    bool quit() {
        pty.send("\x03");
        if (!pty.wait_exit(WAIT_MS))
            return false;
        feed();
        return true;
    }
};

TEST(PtySeed, LeavingAfterAGameTellsItsSeedOnTheRestoredScreen) {
    SeededGame r;
    if (!r.pty.start({SPARKBUNNIES_BINARY, "--seed", "1767225600"}, COLS, ROWS, CHILD_ENV))
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    ASSERT_TRUE(r.wait_text("[Press Enter to start]"));
    r.pty.send("\r");
    ASSERT_TRUE(r.wait_text("Grass-Cave I"));
    ASSERT_TRUE(r.quit());
    EXPECT_EQ(r.pty.exit_status, 0);
    const std::string& out = r.pty.output;
    const size_t restored = out.rfind("\x1b[?1049l");
    const size_t told = out.find(SEED_LINE);
    ASSERT_NE(told, std::string::npos) << "the seed is told";
    EXPECT_EQ(out.find(SEED_LINE, told + 1), std::string::npos) << "once";
    ASSERT_NE(restored, std::string::npos);
    EXPECT_GT(told, restored) << "after the main screen is back";
    EXPECT_FALSE(r.screen.alternate);
    // 87 characters: the line wraps on an 80-column screen.
    EXPECT_TRUE(r.screen_has(std::string(SEED_LINE).substr(0, COLS)));
}

TEST(PtySeed, LeavingFromTheTitleTellsNoSeed) {
    SeededGame r;
    if (!r.pty.start({SPARKBUNNIES_BINARY, "--seed", "1767225600"}, COLS, ROWS, CHILD_ENV))
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    ASSERT_TRUE(r.wait_text("[Press Enter to start]"));
    ASSERT_TRUE(r.quit());
    EXPECT_EQ(r.pty.exit_status, 0);
    EXPECT_EQ(r.pty.output.find("seed was"), std::string::npos);
}

} // namespace
