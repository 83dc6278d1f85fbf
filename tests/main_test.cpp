// The program's behaviour before it reaches a terminal: its arguments and the terminal check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// status holds the exit code, or -1 when the command did not end by a normal exit. The two strings
// hold the complete output, so tests can compare it to the byte.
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
ProgramRun run(const std::string& args) {
    // ctest runs the cases side by side, each in a process of its own.
    const std::string base = ::testing::TempDir() + "sparkbunnies_main_" + std::to_string(getpid());
    const std::string out = base + ".out", err = base + ".err";
    const std::string cmd = std::string("'") + SPARKBUNNIES_BINARY + "' " + args +
                            " </dev/null >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    ProgramRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

TEST(Main, HelpAndVersionPrintAndSucceed) {
    const ProgramRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: sparkbunnies\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ProgramRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("sparkbunnies ") + SPARKBUNNIES_VERSION + "\n");
}

TEST(Main, AnyOtherArgumentsGiveAOneLineUsage) {
    for (const char* args : {"--bogus", "-h", "--help --version", "--version extra", "''"}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err, "usage: sparkbunnies [--help | --version]\n") << args;
    }
}

TEST(Main, RefusesToRunWithoutATerminal) {
    const ProgramRun r = run("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sparkbunnies: standard input and output must be a terminal\n");
}

} // namespace
