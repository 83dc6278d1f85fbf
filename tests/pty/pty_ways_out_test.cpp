// The ways out of the real program where the going is hard: on a terminal that has stopped
// reading every way out ends at once and still puts the terminal back, what comes after the way
// out never waits, and input that arrives meanwhile is kept within a fixed bound; memory running
// out, a crash, a signal that cannot be caught and a terminal without an alternate screen each
// leave the terminal as the shell had it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "pty/pty_fixture.h"

namespace {

using namespace pty_fixture;

constexpr char SEED_TOLD[] = "sparkbunnies: last game's seed ";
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
    {"Terminate", false, nullptr, SIGTERM}, {"KittyTerminate", true, nullptr, SIGTERM},
    {"Interrupt", false, nullptr, SIGINT},  {"Hangup", false, nullptr, SIGHUP},
    {"Quit", false, nullptr, SIGQUIT},      {"BrokenPipe", false, nullptr, SIGPIPE},
    {"CtrlCByte", false, "\x03", 0},        {"KittyCtrlC", true, "\x1b[99;5u", 0},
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
                    // The start prompt, or the continue prompt of a game an earlier case saved.
                    if (s.row_text(y).find("[Press Enter to ") != std::string::npos)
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

// The game as a user who may not open the terminal again by name (a games account on a server,
// the terminal 0620 and its owner's): it keeps the standard output it was given.
const char SETPRIV[] = "/usr/bin/setpriv";
const std::vector<std::string> AS_NOBODY = {SETPRIV, "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// Why the game cannot be run as another user here, or empty.
std::string why_not_as_nobody() {
    if (getuid() != 0)
        return "running the game as another user needs root";
    if (access(SETPRIV, X_OK) != 0)
        return "setpriv is not installed";
    return "";
}

// Why another user could still open the terminal by name, or empty.
std::string why_reopenable(int master) {
    struct stat st {};
    const char* name = ptsname(master);
    if (!name || stat(name, &st) != 0)
        return "the terminal's name is unknown";
    if (st.st_uid == 65534 || (st.st_mode & S_IWOTH))
        return "the terminal is writable by the game's user here";
    return "";
}

// A descriptor of the game, duplicated into the test: the same file description, whose flags
// outlive the game. -1 where the system cannot do it.
int borrow_fd(pid_t pid, int fd) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return -1;
    const int got = int(syscall(SYS_pidfd_getfd, pidfd, fd, 0));
    close(pidfd);
    return got;
#else
    (void)pid;
    (void)fd;
    return -1;
#endif
}

bool nonblocking(int fd) {
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

struct SharedCase {
    const char* name;
    bool in_cave; // a game started, so the seed line follows the way out
    QuitCase quit;
};

const SharedCase SHARED_CASES[] = {
    {"TitleTerminate", false, {"", false, nullptr, SIGTERM}},
    {"TitleCtrlC", false, {"", false, "\x03", 0}},
    {"CaveTerminate", true, {"", false, nullptr, SIGTERM}},
    {"KittyCaveCtrlC", true, {"", true, "\x1b[99;5u", 0}},
};

class PtyStalledSharedOutput : public ::testing::TestWithParam<SharedCase> {};

TEST_P(PtyStalledSharedOutput, AQuitEndsAtOnceAndTheShellGetsItsOutputBackBlocking) {
    const SharedCase& c = GetParam();
    const std::string why = why_not_as_nobody();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::vector<std::string> args = AS_NOBODY;
    args.push_back(SPARKBUNNIES_BINARY);
    StalledGame g;
    if (!g.start(c.quit.kitty, args))
        GTEST_SKIP() << NO_PTY;
    const std::string reopenable = why_reopenable(g.pty.master);
    if (!reopenable.empty())
        GTEST_SKIP() << reopenable;
    if (c.in_cave)
        ASSERT_TRUE(g.enter_cave()) << dump(g.screen) << g.pty.output;
    else
        ASSERT_TRUE(g.wait_for([](const ScreenModel& s) {
            return s.row_text(18).find("[Press Enter to start]") != std::string::npos;
        })) << dump(g.screen)
            << g.pty.output;
    const int shared = borrow_fd(g.pty.pid, STDOUT_FILENO);
    if (shared >= 0) {
        EXPECT_TRUE(nonblocking(shared)) << "the game writes without blocking";
    }
    g.stall();
    ASSERT_TRUE(g.pty.running());
    g.quit(c.quit);
    ASSERT_TRUE(g.pty.wait_exit_unread(EXIT_MS)) << "still writing to a terminal nobody reads";
    EXPECT_EQ(g.pty.exit_status, 0);
    g.read_rest();
    expect_put_back(g);
    if (c.in_cave) {
        EXPECT_NE(g.pty.output.find(SEED_TOLD), std::string::npos);
    }
    if (shared >= 0) {
        EXPECT_FALSE(nonblocking(shared)) << "the shell's output is blocking again";
        close(shared);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, PtyStalledSharedOutput, ::testing::ValuesIn(SHARED_CASES),
                         [](const ::testing::TestParamInfo<SharedCase>& info) {
                             return std::string(info.param.name);
                         });

// The pid of the one child of a process, or -1 while it has none.
pid_t child_of(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    pid_t child = -1;
    in >> child;
    return in ? child : -1;
}

// Ctrl+Z hands the terminal to a job-control shell, which must find its output as it was: the
// shell here prints the flags of its standard output while the game is stopped, then resumes it.
TEST(PtySharedOutput, WhileSuspendedTheShellHasItsOutputBlocking) {
    const std::string why = why_not_as_nobody();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::vector<std::string> args = {
        "/bin/bash", "-c", "set -m; \"$@\"; grep '^flags' /proc/self/fdinfo/1; fg", "bash"};
    args.insert(args.end(), AS_NOBODY.begin(), AS_NOBODY.end());
    args.push_back(SPARKBUNNIES_BINARY);
    StalledGame g;
    if (access(args[0].c_str(), X_OK) != 0)
        GTEST_SKIP() << "bash is not installed";
    if (!g.start(false, args))
        GTEST_SKIP() << NO_PTY;
    const std::string reopenable = why_reopenable(g.pty.master);
    if (!reopenable.empty())
        GTEST_SKIP() << reopenable;
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) {
        return s.row_text(18).find("[Press Enter to start]") != std::string::npos;
    })) << dump(g.screen)
        << g.pty.output;
    const pid_t game = child_of(g.pty.pid);
    ASSERT_GT(game, 0);
    const int shared = borrow_fd(game, STDOUT_FILENO);
    if (shared >= 0) {
        EXPECT_TRUE(nonblocking(shared)) << "the game writes without blocking";
        close(shared);
    }

    const size_t before = g.pty.output.size();
    g.pty.send("\x1a");
    g.pty.read_for(WAIT_MS, "\x1b[?2026h");
    const size_t at = g.pty.output.find("flags:", before);
    ASSERT_NE(at, std::string::npos) << g.pty.output.substr(before);
    std::istringstream line(g.pty.output.substr(at + 6));
    unsigned flags = 0;
    line >> std::oct >> flags;
    EXPECT_EQ(flags & unsigned(O_NONBLOCK), 0u) << "flags " << std::oct << flags;

    // Resumed by fg: the game draws again, and still quits.
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) {
        return s.row_text(18).find("[Press Enter to start]") != std::string::npos;
    })) << dump(g.screen);
    kill(game, SIGTERM);
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
}

// A line of /proc/PID/status in kB, or -1.
long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Input read while the output waits is kept within a fixed bound: a 40 MB paste into a stalled
// game leaves its memory where it was, and the game still quits.
TEST(PtyStalledInput, APasteWhileTheOutputWaitsLeavesMemoryFlat) {
    StalledGame g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.enter_cave()) << dump(g.screen);
    g.stall();
    ASSERT_TRUE(g.pty.running());
    const long peak_before = status_kb(g.pty.pid, "VmHWM");
    const long resident_before = status_kb(g.pty.pid, "VmRSS");
    ASSERT_GT(peak_before, 0);

    constexpr size_t PASTE = size_t(40) << 20;
    g.send_unread(std::string(PASTE, 'x'));
    usleep(300 * 1000);
    ASSERT_TRUE(g.pty.running());
    const long peak_after = status_kb(g.pty.pid, "VmHWM");
    const long resident_after = status_kb(g.pty.pid, "VmRSS");
    // A few keys' worth of queue; without a bound the paste alone took 20 times its size.
    constexpr long SLACK_KB = 16 * 1024;
    EXPECT_LT(peak_after - peak_before, SLACK_KB)
        << "VmHWM " << peak_before << " -> " << peak_after << " kB";
    EXPECT_LT(resident_after - resident_before, SLACK_KB)
        << "VmRSS " << resident_before << " -> " << resident_after << " kB";

    g.pty.signal(SIGTERM);
    ASSERT_TRUE(g.pty.wait_exit_unread(EXIT_MS));
    EXPECT_EQ(g.pty.exit_status, 0);
    g.read_rest();
    expect_put_back(g);
}

// The title's prompt is on the screen.
bool shows_title(const ScreenModel& s) {
    return s.row_text(18).find("[Press Enter to start]") != std::string::npos;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Runs the test build of the program with SPARKBUNNIES_FAULT set, on a terminal that reads.
bool start_fault(StalledGame& g, const char* fault, bool kitty) {
    std::vector<std::string> env = CHILD_ENV;
    env.push_back(std::string("SPARKBUNNIES_FAULT=") + fault);
    g.pty.answer_kitty = kitty;
    return g.pty.start({SPARKBUNNIES_FAULT_PROBE}, COLS, ROWS, env);
}

TEST(PtyOutOfMemory, AFailedAllocationSaysSoAndExitsWithOneOnTheRestoredTerminal) {
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        StalledGame g;
        if (!start_fault(g, "out-of-memory", kitty))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        g.feed();
        EXPECT_EQ(g.pty.exit_status, 1) << g.pty.output;
        expect_put_back(g);
        const std::string& out = g.pty.output;
        const size_t told = out.find("sparkbunnies: out of memory");
        ASSERT_NE(told, std::string::npos) << out;
        EXPECT_GT(told, out.rfind("\x1b[?1049l")) << "after the main screen is back";
    }
}

// The limit of the report that found the fault; the sanitizers need far more address space.
TEST(PtyOutOfMemory, UnderASmallAddressSpaceLimitTheGameSaysSoAndExitsWithOne) {
    if (sanitized())
        GTEST_SKIP() << "a sanitized program cannot start under an address space limit";
    StalledGame g;
    if (!g.start(false, {"/bin/sh", "-c", "ulimit -v 24320 && exec \"$0\"", SPARKBUNNIES_BINARY}))
        GTEST_SKIP() << NO_PTY;
    if (!g.pty.wait_exit(WAIT_MS)) {
        // Smaller builds fit: then there is no fault here to report, and the failed allocation
        // is tested through the fault probe above.
        g.pty.send("\x03");
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        GTEST_SKIP() << "the game runs within 23.75 MB of address space";
    }
    g.feed();
    EXPECT_EQ(g.pty.exit_status, 1) << g.pty.output;
    EXPECT_NE(g.pty.output.find("sparkbunnies: out of memory"), std::string::npos) << g.pty.output;
    expect_put_back(g);
}

// Valgrind keeps SIGRTMAX for itself; a handler that cannot be had for a signal nobody sends
// must not keep the game from starting.
TEST(PtySignals, AHandlerRefusedForASignalNobodySendsDoesNotStopTheGame) {
    std::vector<std::string> env = CHILD_ENV;
    env.push_back(std::string("LD_PRELOAD=") + SPARKBUNNIES_REFUSE_SIGRTMAX);
    // The preloaded library comes before the sanitizer's runtime, which it would refuse.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    StalledGame g;
    if (!g.pty.start({SPARKBUNNIES_BINARY}, COLS, ROWS, env))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_for(shows_title)) << dump(g.screen) << g.pty.output;
    g.pty.send("\x03");
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    g.feed();
    EXPECT_EQ(g.pty.exit_status, 0);
    EXPECT_EQ(g.pty.output.find("sparkbunnies:"), std::string::npos) << g.pty.output;
    expect_put_back(g);
}

// GNU screen without altscreen draws the game on the shell's own screen: leaving, for good or
// for a Ctrl+Z, must clear it and bring the cursor to the start of a line, so that the prompt
// does not come back in the bottom-right cell among the game's last picture.
TEST(PtyNoAlternateScreen, LeavingAndSuspendingClearWhatTheGameDrew) {
    struct Way {
        const char* name;
        const char* bytes;
    };
    // Where the process group cannot be stopped, a Ctrl+Z leaves and at once comes back.
    for (const Way& way : {Way{"Ctrl+C", "\x03"}, Way{"Ctrl+Z", "\x1a"}}) {
        SCOPED_TRACE(way.name);
        StalledGame g;
        if (!g.start(false))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(g.enter_cave()) << dump(g.screen);
        const size_t before = g.pty.output.size();
        g.pty.send(way.bytes);
        g.pty.read_for(WAIT_MS, "\x1b[?1049l");
        const size_t left = g.pty.output.find("\x1b[?1049l", before);
        ASSERT_NE(left, std::string::npos);
        // The same bytes on a terminal that has no alternate screen.
        std::string shown = g.pty.output.substr(0, left);
        for (const char* alternate : {"\x1b[?1049h", "\x1b[?1049l"})
            for (size_t at; (at = shown.find(alternate)) != std::string::npos;)
                shown.erase(at, std::strlen(alternate));
        ScreenModel screen(COLS, ROWS);
        screen.feed(shown);
        EXPECT_EQ(screen.cursor_x, 0);
        for (int y = 0; y < ROWS; ++y)
            EXPECT_EQ(text_at(screen, 0, y, COLS), "") << "row " << y << dump(screen);
        g.pty.signal(SIGTERM);
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    }
}

// A real fault: the terminal is put back first, then the reporter that was there before the
// game's handler (the sanitizer's, in the tests' builds) still tells what happened.
TEST(PtyCrash, ANullWriteRestoresTheTerminalAndTheHandlerFromBeforeStillRuns) {
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        StalledGame g;
        if (!start_fault(g, "null-write", kitty))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        g.feed();
        expect_put_back(g);
        const std::string& out = g.pty.output;
        if (sanitized()) {
            const size_t report = out.find("AddressSanitizer: SEGV");
            ASSERT_NE(report, std::string::npos) << out;
            EXPECT_GT(report, out.rfind("\x1b[?1049l")) << "after the main screen is back";
        } else {
            EXPECT_EQ(g.pty.exit_status, 128 + SIGSEGV) << out;
        }
    }
}

// A signal that ends the program, while a frame waits for a terminal that reads nothing: the
// way out still reaches the terminal whole, and the program dies of the signal at once.
TEST(PtyStalledGame, AFatalSignalMidFrameRestoresTheTerminalAndEndsAtOnce) {
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        StalledGame g;
        if (!g.start(kitty))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(g.enter_cave()) << dump(g.screen);
        g.stall();
        ASSERT_TRUE(g.pty.running());
        g.pty.signal(SIGUSR1);
        ASSERT_TRUE(g.pty.wait_exit_unread(EXIT_MS));
        EXPECT_EQ(g.pty.exit_status, 128 + SIGUSR1);
        g.read_rest();
        expect_put_back(g);
    }
}

} // namespace
