// The real program on a terminal that has stopped reading: every way out ends at once and still
// puts the terminal back, what comes after the way out never waits, and input that arrives
// meanwhile is kept within a fixed bound.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "pty_fixture.h"

namespace {

using namespace pty_fixture;

constexpr char SEED_TOLD[] = "sparkbunnies: the last game's seed was ";
// Well above the way out's bound of 50 ms, for a loaded machine; a stuck program never ends.
constexpr int EXIT_MS = 2000;

// A quit of any kind, sent while the terminal reads nothing.
struct QuitCase {
    const char* name;
    bool kitty;
    const char* bytes; // sent to the program, or null
    int sig;           // sent to the program, or 0
};

const QuitCase QUIT_CASES[] = {
    {"Terminate", false, nullptr, SIGTERM},     {"KittyTerminate", true, nullptr, SIGTERM},
    {"Interrupt", false, nullptr, SIGINT},      {"Hangup", false, nullptr, SIGHUP},
    {"Quit", false, nullptr, SIGQUIT},          {"BrokenPipe", false, nullptr, SIGPIPE},
    {"CtrlCByte", false, "\x03", 0},            {"KittyCtrlC", true, "\x1b[99;5u", 0},
};

struct StalledGame : PtyGame {
    bool start(bool kitty, const std::vector<std::string>& args = {SPARKBUNNIES_BINARY}) {
        pty.answer_kitty = kitty;
        return pty.start(args, COLS, ROWS, CHILD_ENV);
    }

    // Starts a game from the title with Enter and waits for the cave.
    bool enter_cave() {
        if (!wait_for([](const ScreenModel& s) {
                for (int y = 0; y < s.height; ++y)
                    if (s.row_text(y).find("[Press Enter to start]") != std::string::npos)
                        return true;
                return false;
            }))
            return false;
        pty.send("\r");
        return wait_for(shows_world);
    }

    // Stops reading; every resize repaints the whole screen until the terminal's queue is full.
    void stall() {
        for (int i = 0; i < 150; ++i) {
            pty.resize(i % 2 ? 90 : 80, i % 2 ? 30 : 25);
            usleep(5000);
        }
        usleep(300 * 1000);
    }

    void quit(const QuitCase& c) {
        if (c.bytes)
            send_unread(c.bytes);
        if (c.sig)
            pty.signal(c.sig);
    }

    // Writes input without reading a byte of output, as a terminal that is stuck would.
    void send_unread(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(pty.master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            pollfd p{pty.master, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0 || !pty.running())
                return;
        }
    }

    // Once the program has ended: everything it left in the terminal's queue.
    void read_rest() {
        pty.read_for(1000);
        feed();
    }
};

// The terminal as the shell had it: its settings, the main screen, the cursor shown, autowrap on,
// no keyboard mode and no synchronized update left open.
void expect_put_back(const StalledGame& g) {
    EXPECT_TRUE(same_termios(g.pty.initial, g.pty.current()));
    EXPECT_FALSE(g.screen.alternate);
    EXPECT_TRUE(g.screen.mode(25)) << "the cursor shows";
    EXPECT_TRUE(g.screen.mode(7)) << "autowrap is on";
    for (int mode : {9001, 2026})
        EXPECT_FALSE(g.screen.mode(mode)) << mode;
    EXPECT_TRUE(g.screen.kitty_alt.empty()) << "the kitty flags are popped";
    EXPECT_TRUE(g.screen.kitty_main.empty());
}

class PtyStalledGame : public ::testing::TestWithParam<QuitCase> {};

// Once a game has started, leaving tells its seed: that line must not wait on the terminal
// either, and the way out must reach the terminal whole, ahead of it.
TEST_P(PtyStalledGame, AQuitEndsAtOnceAndPutsTheTerminalBackBeforeTheSeedLine) {
    const QuitCase& c = GetParam();
    StalledGame g;
    if (!g.start(c.kitty))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.enter_cave()) << dump(g.screen);
    g.stall();
    ASSERT_TRUE(g.pty.running());
    g.quit(c);
    ASSERT_TRUE(g.pty.wait_exit_unread(EXIT_MS)) << "still writing to a terminal nobody reads";
    EXPECT_EQ(g.pty.exit_status, 0);
    g.read_rest();
    expect_put_back(g);
    const std::string& out = g.pty.output;
    const size_t told = out.find(SEED_TOLD);
    ASSERT_NE(told, std::string::npos) << "the seed line is not dropped where there is room";
    EXPECT_GT(told, out.rfind("\x1b[?1049l"));
}

INSTANTIATE_TEST_SUITE_P(Ways, PtyStalledGame, ::testing::ValuesIn(QUIT_CASES),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
