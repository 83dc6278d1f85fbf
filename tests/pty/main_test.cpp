// The program's behaviour before it reaches a terminal: its arguments and the terminal check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the built program through the shell and checks its exit status and what it writes to
// standard output and standard error. run() redirects the streams to files, reads them back with
// slurp() and deletes them. The expected statuses are 0 for success, 1 when output, a terminal or
// a window cannot be had, and 2 for a command line this build does not take. What the display and
// window cases expect depends on SPARKBUNNIES_WINDOW_BUILT.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the game with its input and output redirected, so neither is a terminal.
ProgramRun run(const std::string& args, const std::string& env = "") {
    // ctest runs the cases side by side, each in a process of its own.
    const std::string base = ::testing::TempDir() + "sparkbunnies_main_" + std::to_string(getpid());
    const std::string out = base + ".out", err = base + ".err";
    // env and args stay unquoted so that the shell splits them: `--version extra` becomes two
    // arguments and `''` one empty argument. env sits directly before the program's name, so it
    // must end in a space. The quoted paths may contain spaces.
    const std::string cmd = env + "'" + SPARKBUNNIES_BINARY + "' " + args + " </dev/null >'" + out +
                            "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, which has to be unpacked to get the exit code; -1 matches
    // no status a test expects. The files are read here, before they are deleted below.
    ProgramRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

TEST(Main, HelpAndVersionPrintAndSucceed) {
    for (const char* args : {"--help", "-h"}) {
        const ProgramRun help = run(args);
        EXPECT_EQ(help.status, 0) << args;
        EXPECT_EQ(help.out.rfind("Usage: sparkbunnies [", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "") << args;
    }
    for (const char* args : {"--version", "-V"}) {
        const ProgramRun version = run(args);
        EXPECT_EQ(version.status, 0) << args;
        // The version comes from the build's own macro, so a new version needs no change here.
        EXPECT_EQ(version.out, std::string("sparkbunnies ") + SPARKBUNNIES_VERSION + "\n");
    }
}

TEST(Main, HelpVersionAndTheListThatCannotBeWrittenFail) {
    for (const char* args : {"--help", "--version", "--games"}) {
        const std::string base =
            ::testing::TempDir() + "sparkbunnies_full_" + std::to_string(getpid());
        // Builds its own command because run() sends standard output to a file that can be
        // written. /dev/full opens normally but fails writes with "No space left on device".
        // Buffered text may meet that error only when it is flushed, so success cannot be judged
        // from the printing calls alone.
        const std::string cmd = std::string("'") + SPARKBUNNIES_BINARY + "' " + args +
                                " </dev/null >/dev/full 2>'" + base + ".err'";
        const int raw = std::system(cmd.c_str());
        const std::string err = slurp(base + ".err");
        unlink((base + ".err").c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args;
        EXPECT_EQ(err, "sparkbunnies: cannot write to standard output: No space left on device\n")
            << args;
    }
}

TEST(Main, AWrongCommandLineIsNamedBeforeWhereHelpIs) {
    struct Case {
        const char* args;
        const char* first_line;
    };
    // The shell removes the quotes of `''`, so the program gets an empty argument and must still
    // name it. After `--`, an option's name is a plain argument, which is why `--seed` is
    // unexpected there rather than read as an option.
    const Case cases[] = {
        {"-x", "sparkbunnies: unknown option '-x'"},
        {"--bogus", "sparkbunnies: unknown option '--bogus'"},
        {"--help --version", "sparkbunnies: '--help' takes no other options"},
        {"--version extra", "sparkbunnies: '--version' takes no other options"},
        {"''", "sparkbunnies: unexpected argument ''"},
        {"--seed x1",
         "sparkbunnies: bad seed 'x1': give a whole number from 0 to 4294967295, or N:STATE as "
         "the game prints it"},
        {"-- --seed 1", "sparkbunnies: unexpected argument '--seed'"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        const size_t nl = r.err.find('\n');
        // Without a newline, nl + 1 would wrap round to 0 and the checks below would compare the
        // wrong text.
        ASSERT_NE(nl, std::string::npos) << c.args;
        EXPECT_EQ(r.err.substr(0, nl), c.first_line);
        EXPECT_EQ(r.err.substr(nl + 1), "Try 'sparkbunnies --help' for more information.\n");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
}

TEST(Main, RefusesToRunWithoutATerminalOrADisplay) {
    struct Case {
        const char* args;
        int status;
        const char* err;
    };
#if SPARKBUNNIES_WINDOW_BUILT
    // With no option either a terminal or a desktop would do, so the message names both; each
    // option narrows it to the one asked for.
    const Case cases[] = {
        {"", 1,
         "sparkbunnies: standard input and output must be a terminal (or a desktop must be "
         "there for --window)\n"},
        {"--terminal", 1, "sparkbunnies: standard input and output must be a terminal\n"},
        {"--window", 1,
         "sparkbunnies: no desktop was found for --window (neither DISPLAY nor "
         "WAYLAND_DISPLAY is set)\n"},
    };
#else
    // Here --window is an option the build cannot honour, so it gives 2 like a wrong command line,
    // while a missing terminal gives 1.
    const Case cases[] = {
        {"", 1, "sparkbunnies: standard input and output must be a terminal\n"},
        {"--terminal", 1, "sparkbunnies: standard input and output must be a terminal\n"},
        {"--window", 2,
         "sparkbunnies: this build has no window (it was built without SDL 2); run it in a "
         "terminal without --window\n"},
    };
#endif
    for (const Case& c : cases) {
        // The variables are removed so that a desktop on the machine running the tests cannot
        // change the result.
        const ProgramRun r = run(c.args, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

#if SPARKBUNNIES_WINDOW_BUILT
// SDL_VIDEODRIVER is removed because it could choose a driver that needs no display, such as SDL's
// dummy one, and the window would then open.
TEST(Main, WithADisplayButNoTerminalItOpensAWindowThatSaysWhyItCannot) {
    // Display 999 does not answer: the window is tried, and SDL's reason is named.
    const ProgramRun r = run("", "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:999 ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sparkbunnies: cannot open a window: x11 not available\n");
}

// The program links no SDL: where the library cannot be opened (here a broken file found
// first on the library path), the window names the Debian package to install.
TEST(Main, AWindowWithoutSdlNamesThePackageToInstall) {
    const std::string dir = ::testing::TempDir() + "sparkbunnies_nosdl_" + std::to_string(getpid());
    // The && makes the status non-zero if either the folder or the file cannot be made. Without
    // the junk file, an SDL installed on the machine could be loaded instead.
    ASSERT_EQ(std::system(
                  ("mkdir -p '" + dir + "' && echo junk > '" + dir + "/libSDL2-2.0.so.0'").c_str()),
              0);
    // DISPLAY is set so that the program gets past its check for a desktop and goes on to open the
    // library.
    const ProgramRun r =
        run("--window", "env -u WAYLAND_DISPLAY DISPLAY=:999 LD_LIBRARY_PATH='" + dir + "' ");
    std::system(("rm -rf '" + dir + "'").c_str());
    EXPECT_EQ(r.status, 1);
    // Only parts of the message are compared, as the reason in the middle may be worded
    // differently from one system to another.
    EXPECT_EQ(r.err.rfind("sparkbunnies: the window needs SDL 2: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("libSDL2-2.0.so.0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("install the package libsdl2-2.0-0 (sudo apt install libsdl2-2.0-0)"),
              std::string::npos)
        << r.err;
    // One newline in all: the library's reason must not break the message into several lines.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}
#else
// The display makes no difference to this build: with no option given, it asks for a terminal and
// does not mention a window.
TEST(Main, WithADisplayButNoTerminalABuildWithoutTheWindowAsksForATerminal) {
    const ProgramRun r = run("", "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:999 ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sparkbunnies: standard input and output must be a terminal\n");
}
#endif

} // namespace
