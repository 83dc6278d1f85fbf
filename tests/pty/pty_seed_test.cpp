// A chosen seed in the real program: the first game is that cave, and leaving tells the seed of
// the last game started on the restored screen, where the shell shows it.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "game/daily.h"
#include "pty/pty_fixture.h"

namespace {

using namespace pty_fixture;

constexpr char SEED_LINE[] =
    "sparkbunnies: last game's seed 1767225600; play it again with --seed 1767225600";

struct SeededGame : PtyGame {
    bool screen_has(const std::string& text) const {
        for (int y = 0; y < screen.height; ++y)
            if (screen.row_text(y).find(text) != std::string::npos)
                return true;
        return false;
    }

    // Reads until a whole frame shows the text; false when the wait ran out first.
    bool wait_text(const std::string& text) {
        return wait_for([&](const ScreenModel&) { return screen_has(text); });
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
        GTEST_SKIP() << NO_PTY;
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
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(r.wait_text("[Press Enter to start]"));
    ASSERT_TRUE(r.quit());
    EXPECT_EQ(r.pty.exit_status, 0);
    EXPECT_EQ(r.pty.output.find("game's seed"), std::string::npos);
}

// The real program's day is today's in UTC (the day a run began, should it pass midnight).
TEST(PtySeed, TheDailyCaveIsTodaysDateAsASeedFromTheFirstState) {
    const CivilDate before = utc_date(int64_t(std::time(nullptr)));
    SeededGame r;
    if (!r.pty.start({SPARKBUNNIES_BINARY, "--daily"}, COLS, ROWS, CHILD_ENV))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(r.wait_text("Daily cave of "));
    const CivilDate after = utc_date(int64_t(std::time(nullptr)));
    const CivilDate day = r.screen_has("Daily cave of " + date_text(before)) ? before : after;
    EXPECT_TRUE(r.screen_has("Daily cave of " + date_text(day)));
    r.pty.send("\r");
    ASSERT_TRUE(r.wait_text("Grass-Cave I"));
    ASSERT_TRUE(r.quit());
    EXPECT_EQ(r.pty.exit_status, 0);
    const std::string seed = std::to_string(daily_seed(day));
    // A plain seed: the generator's first state.
    EXPECT_NE(r.pty.output.find("last game's seed " + seed + "; play it again with --seed " + seed +
                                "\r\n"),
              std::string::npos);
}

} // namespace
