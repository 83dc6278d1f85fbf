/*
 * Feeds argument lists to parse_command_line through parse and compares the CommandLine that comes
 * back with tables of wanted results. One table holds accepted lines, which must leave the error
 * empty. The other holds refused lines, which must give USAGE_ERROR and an exact message. The last
 * test ties the start of the help text to the usage line.
 */
#include "game/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the vector by value, so the program name goes into a copy and the caller's table stays as
// it was. The name fills index 0, where argv keeps the program, and the real arguments follow from
// index 1.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "sparkbunnies");
    return parse_command_line(int(args.size()), args.data());
}

TEST(CommandLine, ChoosesWhatToDo) {
    struct Case {
        std::vector<const char*> args;
        CommandAction action;
        BackendChoice backend;
        // Tells '--seed 0' from a line without a seed, since both leave seed at 0.
        bool has_seed;
        uint32_t seed;
    };
    const Case cases[] = {
        {{}, CommandAction::PLAY, BackendChoice::AUTOMATIC, false, 0},
        {{"-h"}, CommandAction::HELP, BackendChoice::AUTOMATIC, false, 0},
        {{"--help"}, CommandAction::HELP, BackendChoice::AUTOMATIC, false, 0},
        {{"-V"}, CommandAction::VERSION, BackendChoice::AUTOMATIC, false, 0},
        {{"--version"}, CommandAction::VERSION, BackendChoice::AUTOMATIC, false, 0},
        {{"--terminal"}, CommandAction::PLAY, BackendChoice::TERMINAL, false, 0},
        {{"--window"}, CommandAction::PLAY, BackendChoice::WINDOW, false, 0},
        {{"--seed", "0"}, CommandAction::PLAY, BackendChoice::AUTOMATIC, true, 0},
        {{"--seed", "4294967295", "--window"},
         CommandAction::PLAY,
         BackendChoice::WINDOW,
         true,
         4294967295u},
        {{"--terminal", "--seed", "1767225600"},
         CommandAction::PLAY,
         BackendChoice::TERMINAL,
         true,
         1767225600u},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        // An empty vector has no element 0 to read, so the case without arguments gets a label of
        // its own.
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(got.action, c.action) << what;
        EXPECT_EQ(got.backend, c.backend) << what;
        EXPECT_EQ(got.has_seed, c.has_seed) << what;
        EXPECT_EQ(got.seed, c.seed) << what;
        EXPECT_EQ(got.error, "") << what;
    }
}

TEST(CommandLine, NamesWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // The seed limit is tested from both sides: 4294967295, the largest 32-bit value, is accepted
    // in the test above, and 4294967296 is refused here.
    const Case cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{""}, "unexpected argument ''"},
        {{"--help", "--version"}, "'--help' takes no other options"},
        {{"--window", "-V"}, "'-V' takes no other options"},
        {{"--window", "--terminal"}, "choose one of '--terminal' and '--window'"},
        {{"--window", "--window"}, "choose one of '--terminal' and '--window'"},
        {{"--seed"}, "'--seed' needs a number"},
        {{"--seed", "1", "--seed", "2"}, "'--seed' given twice"},
        {{"--seed", "4294967296"},
         "bad seed '4294967296': give a whole number from 0 to 4294967295"},
        {{"--seed", "-1"}, "bad seed '-1': give a whole number from 0 to 4294967295"},
        {{"--seed", "+5"}, "bad seed '+5': give a whole number from 0 to 4294967295"},
        {{"--seed", "12a"}, "bad seed '12a': give a whole number from 0 to 4294967295"},
        {{"--seed", " 7"}, "bad seed ' 7': give a whole number from 0 to 4294967295"},
        {{"--seed", ""}, "bad seed '': give a whole number from 0 to 4294967295"},
        {{"--seed", "99999999999999999999999"},
         "bad seed '99999999999999999999999': give a whole number from 0 to 4294967295"},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        EXPECT_EQ(got.action, CommandAction::USAGE_ERROR) << c.error;
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(CommandLine, TheHelpStartsWithTheUsageLine) {
    const std::string help = help_text();
    // With a start position of 0, rfind can match at index 0 or not at all, which makes this a
    // starts-with check. The newline makes sure the usage line ends where the first line of the
    // help ends.
    EXPECT_EQ(help.rfind(std::string(usage_line()) + "\n", 0), 0u) << help;
}

} // namespace
