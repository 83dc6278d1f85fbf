/*
 * Checks how arguments turn into a CommandLine: an action with its settings, or a USAGE_ERROR with
 * one exact message. Tables of argument lists go through parse(), which puts the program's name in
 * front, and each test compares the fields its group of options sets. Beside the accepted lists
 * stand lists where a value is missing, malformed, repeated or joined with an option it does not
 * go with. Other tests cover what gets printed: the help and usage texts, the pointer to the help
 * after an error, and the result when the output cannot be written.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Takes the list by value, so putting the program's name in front leaves the caller's table row as
// it was. No null pointer follows the last argument; the count alone marks the end.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "sparkbunnies");
    return parse_command_line(int(args.size()), args.data());
}

TEST(CommandLine, ASeedMayCarryTheGeneratorsState) {
    const CommandLine plain = parse({"--seed", "1767225600"});
    ASSERT_EQ(plain.action, CommandAction::PLAY);
    EXPECT_EQ(plain.seed, 1767225600u);
    // Without a state after the number, the field holds the start state rather than 0, which would
    // be a different generator state.
    EXPECT_EQ(plain.seed_rng_state, 1u) << "the state a run's first game begins from";
    const CommandLine stated = parse({"--seed=1767225600:30d7ef2f"});
    ASSERT_EQ(stated.action, CommandAction::PLAY);
    EXPECT_EQ(stated.seed, 1767225600u);
    EXPECT_EQ(stated.seed_rng_state, 0x30d7ef2fu);
    // A colon promises a state, so one with nothing after it is refused instead of being read as a
    // plain seed.
    EXPECT_EQ(parse({"--seed", "1767225600:"}).action, CommandAction::USAGE_ERROR);
}

// Options may come in either order, and a value may follow its option as the next argument or
// after an equals sign.
TEST(CommandLine, ChoosesWhatToDo) {
    struct Case {
        std::vector<const char*> args;
        CommandAction action;
        BackendChoice backend;
        // Tells a given seed of 0 from no seed at all, as the seed field is 0 in both cases.
        bool has_seed;
        uint32_t seed;
    };
    // The seeds reach both ends of the 32-bit range, 0 and 4294967295. A closing "--" with nothing
    // after it changes nothing.
    const Case cases[] = {
        {{}, CommandAction::PLAY, BackendChoice::AUTOMATIC, false, 0},
        {{"-h"}, CommandAction::HELP, BackendChoice::AUTOMATIC, false, 0},
        {{"--help"}, CommandAction::HELP, BackendChoice::AUTOMATIC, false, 0},
        {{"-V"}, CommandAction::VERSION, BackendChoice::AUTOMATIC, false, 0},
        {{"--version"}, CommandAction::VERSION, BackendChoice::AUTOMATIC, false, 0},
        {{"--terminal"}, CommandAction::PLAY, BackendChoice::TERMINAL, false, 0},
        {{"--seed", "0"}, CommandAction::PLAY, BackendChoice::AUTOMATIC, true, 0},
        {{"--seed", "4294967295", "--terminal"},
         CommandAction::PLAY,
         BackendChoice::TERMINAL,
         true,
         4294967295u},
        {{"--terminal", "--seed", "1767225600"},
         CommandAction::PLAY,
         BackendChoice::TERMINAL,
         true,
         1767225600u},
        {{"--seed=42"}, CommandAction::PLAY, BackendChoice::AUTOMATIC, true, 42},
        {{"--seed=0", "--terminal"}, CommandAction::PLAY, BackendChoice::TERMINAL, true, 0},
        {{"--"}, CommandAction::PLAY, BackendChoice::AUTOMATIC, false, 0},
        {{"--seed", "7", "--"}, CommandAction::PLAY, BackendChoice::AUTOMATIC, true, 7},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        // An empty list has no first argument to name in a failure message.
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(got.action, c.action) << what;
        EXPECT_EQ(got.backend, c.backend) << what;
        EXPECT_EQ(got.has_seed, c.has_seed) << what;
        EXPECT_EQ(got.seed, c.seed) << what;
        // An accepted list must leave no message behind.
        EXPECT_EQ(got.error, "") << what;
    }
}

// Messages are compared whole, since they quote the user's own argument and tell what would be
// accepted.
TEST(CommandLine, NamesWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // Both spellings of an option count as the same one, so "--seed=1 --seed 2" is a repeat. The
    // number rules refuse signs, blanks and trailing letters, 4294967296 as one past the range,
    // and a run of nines too long even for 64 bits.
    const Case cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{""}, "unexpected argument ''"},
        {{"--help", "--version"}, "'--help' takes no other options"},
        {{"--terminal", "-V"}, "'-V' takes no other options"},
        {{"--terminal", "--terminal"}, "choose one of '--terminal' and '--window'"},
        {{"--seed"}, "'--seed' needs a number"},
        {{"--seed="},
         "bad seed '': give a whole number from 0 to 4294967295, or N:STATE as the game prints it"},
        {{"--seed=x"},
         "bad seed 'x': give a whole number from 0 to 4294967295, or N:STATE as the game prints "
         "it"},
        {{"--seed=1", "--seed", "2"}, "'--seed' given twice"},
        {{"--seeds=1"}, "unknown option '--seeds=1'"},
        {{"-"}, "unexpected argument '-'"},
        // After "--" nothing is an option, and the game takes no arguments.
        {{"--", "--seed", "1"}, "unexpected argument '--seed'"},
        {{"--", "--"}, "unexpected argument '--'"},
        {{"--", "extra"}, "unexpected argument 'extra'"},
        // What the user typed reaches the terminal escaped, never as its own control sequence.
        {{"--\x1b]0;owned\a"}, "unknown option '--\\x1b]0;owned\\x07'"},
        {{"\x1b[2J"}, "unexpected argument '\\x1b[2J'"},
        {{"--seed=\x1b[31m"},
         "bad seed '\\x1b[31m': give a whole number from 0 to 4294967295, or N:STATE as the game "
         "prints it"},
        {{"--seed", "1", "--seed", "2"}, "'--seed' given twice"},
        {{"--seed", "4294967296"},
         "bad seed '4294967296': give a whole number from 0 to 4294967295, or N:STATE as the game "
         "prints it"},
        {{"--seed", "-1"},
         "bad seed '-1': give a whole number from 0 to 4294967295, or N:STATE as the game prints "
         "it"},
        {{"--seed", "+5"},
         "bad seed '+5': give a whole number from 0 to 4294967295, or N:STATE as the game prints "
         "it"},
        {{"--seed", "12a"},
         "bad seed '12a': give a whole number from 0 to 4294967295, or N:STATE as the game prints "
         "it"},
        {{"--seed", " 7"},
         "bad seed ' 7': give a whole number from 0 to 4294967295, or N:STATE as the game prints "
         "it"},
        {{"--seed", ""},
         "bad seed '': give a whole number from 0 to 4294967295, or N:STATE as the game prints it"},
        {{"--seed", "99999999999999999999999"},
         "bad seed '99999999999999999999999': give a whole number from 0 to 4294967295, or N:STATE "
         "as the game prints it"},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        EXPECT_EQ(got.action, CommandAction::USAGE_ERROR) << c.error;
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(CommandLine, ReadsWhatToWatchAndHowFast) {
    struct Case {
        std::vector<const char*> args;
        CommandAction action;
        const char* file;
        // The speed as a power of two: "1/4" gives -2, "0.5" gives -1, "8" gives 3 and "64" gives
        // 6. It is 0 for normal speed.
        int8_t power;
        // "max" has no power of its own, so it sets this flag and leaves the power at 0.
        bool max;
        // The default lets rows that do not follow a game leave the field out.
        bool follow = false;
    };
    // "--speed" and "--follow" are also given before "--replay", so whether they are allowed can
    // only be settled once the whole list is read.
    const Case cases[] = {
        {{"--replay", "a.sbrec"}, CommandAction::REPLAY, "a.sbrec", 0, false},
        {{"--replay", "a", "--speed", "1/4"}, CommandAction::REPLAY, "a", -2, false},
        {{"--speed", "0.5", "--replay", "a"}, CommandAction::REPLAY, "a", -1, false},
        {{"--replay", "a", "--speed", "64", "--terminal"}, CommandAction::REPLAY, "a", 6, false},
        {{"--replay", "a", "--speed", "8"}, CommandAction::REPLAY, "a", 3, false},
        {{"--replay", "a", "--speed", "max"}, CommandAction::REPLAY, "a", 0, true},
        {{"--replay", "latest", "--follow"}, CommandAction::REPLAY, "latest", 0, false, true},
        {{"--follow", "--speed", "2", "--replay", "a"}, CommandAction::REPLAY, "a", 1, false, true},
        {{"--games"}, CommandAction::GAMES, "", 0, false},
        {{"--settings-file"}, CommandAction::SETTINGS_FILE, "", 0, false},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        EXPECT_EQ(got.action, c.action) << c.args[0] << " " << got.error;
        // The file name is kept as typed; "latest" is not resolved to a file at this stage.
        EXPECT_EQ(got.replay_file, c.file);
        EXPECT_EQ(got.speed_power, c.power) << c.args.size();
        EXPECT_EQ(got.speed_max, c.max);
        EXPECT_EQ(got.follow, c.follow) << c.args[0];
    }
    struct Bad {
        std::vector<const char*> args;
        const char* error;
    };
    // A speed must be one of the listed powers of two: 3 lies between two of them and 128 is one
    // step past the end. An option that depends on another is refused when that other one is
    // missing.
    const Bad bad[] = {
        {{"--replay"}, "'--replay' needs a file"},
        {{"--replay", ""}, "'--replay' needs a file"},
        {{"--replay", "a", "--replay", "b"}, "'--replay' given twice"},
        {{"--speed", "2"}, "'--speed' goes with '--replay'"},
        {{"--replay", "a", "--speed", "3"},
         "bad speed '3': give 1/4, 1/2, 1, 2, 4, 8, 16, 32, 64 or max"},
        {{"--replay", "a", "--speed", "128"},
         "bad speed '128': give 1/4, 1/2, 1, 2, 4, 8, 16, 32, 64 or max"},
        {{"--replay", "a", "--speed"}, "'--speed' needs a speed"},
        {{"--replay", "a", "--seed", "3"}, "'--seed' does not go with '--replay'"},
        {{"--follow"}, "'--follow' goes with '--replay'"},
        {{"--replay", "a", "--follow", "--follow"}, "'--follow' given twice"},
        {{"--verify", "a", "--follow"}, "'--verify' takes no other options"},
        {{"--export", "a", "--to", "ttyrec", "--follow"},
         "'--export' goes with '--to', '--output' and '--force' only"},
        {{"--games", "--window"},
         "'--games' goes with one of '-v', '--best', '--keep N' or a game's number"},
        {{"--games", "-v", "-v"}, "'-v' given twice with '--games'"},
        {{"-v"}, "'-v' goes with '--games'"},
        {{"-v", "--seed", "3"}, "'-v' goes with '--games'"},
        {{"--settings-file", "--seed", "1"}, "'--settings-file' takes no other options"},
    };
    for (const Bad& b : bad) {
        const CommandLine got = parse(b.args);
        EXPECT_EQ(got.action, CommandAction::USAGE_ERROR) << b.error;
        EXPECT_EQ(got.error, b.error);
    }
    // The long and the short spelling set the same flag, before or after "--games".
    for (const auto& args :
         {std::vector<const char*>{"--games", "-v"}, {"-v", "--games"}, {"--verbose", "--games"}}) {
        const CommandLine got = parse(args);
        EXPECT_EQ(got.action, CommandAction::GAMES) << got.error;
        EXPECT_TRUE(got.games_verbose) << args[0];
    }
    // The flag stays off unless asked for, so the loop above cannot pass on a value that is always
    // true.
    EXPECT_FALSE(parse({"--games"}).games_verbose);
}

TEST(CommandLine, ReadsWhatToDoWithTheGamesPlayed) {
    struct Case {
        std::vector<const char*> args;
        bool verbose;
        bool best;
        // Which game to show, counted from the newest as 1, so "latest" gives 1. 0 means that no
        // single game was asked for.
        uint32_t show;
        // Needed beside the count, because "--keep=0" is a valid request and not the same as no
        // "--keep".
        bool keep;
        uint32_t keep_count;
        bool yes;
    };
    // 999999 is the largest count accepted; the refused list below has 1000000 right after it.
    const Case cases[] = {
        {{"--games", "--best"}, false, true, 0, false, 0, false},
        {{"--best", "-v", "--games"}, true, true, 0, false, 0, false},
        {{"--games", "3"}, false, false, 3, false, 0, false},
        {{"--games", "latest", "-v"}, true, false, 1, false, 0, false},
        {{"--games", "--keep", "10"}, false, false, 0, true, 10, false},
        {{"--games", "--keep=0", "--yes"}, false, false, 0, true, 0, true},
        {{"--yes", "--games", "--keep", "999999"}, false, false, 0, true, 999999, true},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        // Stops at a wrong action, as the other fields mean little then. Each row has at least two
        // arguments, so args[1] is there to name it.
        ASSERT_EQ(got.action, CommandAction::GAMES) << c.args[1] << " " << got.error;
        EXPECT_EQ(got.games_verbose, c.verbose) << c.args[1];
        EXPECT_EQ(got.games_best, c.best) << c.args[1];
        EXPECT_EQ(got.games_show, c.show) << c.args[1];
        EXPECT_EQ(got.games_keep, c.keep) << c.args[1];
        EXPECT_EQ(got.games_keep_count, c.keep_count) << c.args[1];
        EXPECT_EQ(got.games_yes, c.yes) << c.args[1];
    }
    // Shared by the rows where "--games" meets something it cannot be combined with.
    constexpr const char* ONE_OF =
        "'--games' goes with one of '-v', '--best', '--keep N' or a game's number";
    // Game 0 gets a message of its own, since counting starts at 1, while 1234567 falls under the
    // general one. "--yes" is refused without a "--keep" for it to confirm.
    const std::pair<std::vector<const char*>, const char*> bad[] = {
        {{"--games", "--keep"}, "'--keep' needs a number of games"},
        {{"--games", "--keep", "-3"},
         "bad number '-3' for '--keep': give a whole number from 0 to 999999"},
        {{"--games", "--keep", "ten"},
         "bad number 'ten' for '--keep': give a whole number from 0 to 999999"},
        {{"--games", "--keep", "1000000"},
         "bad number '1000000' for '--keep': give a whole number from 0 to 999999"},
        {{"--games", "--keep", "2", "--keep", "3"}, "'--keep' given twice with '--games'"},
        {{"--games", "--yes"}, "'--yes' goes with '--games --keep N'"},
        {{"--games", "0"}, "there is no game 0: the newest is 1"},
        {{"--games", "2", "3"}, "'3' given twice with '--games'"},
        {{"--games", "--best", "2"}, ONE_OF},
        {{"--games", "--keep", "2", "-v"}, ONE_OF},
        {{"--games", "--keep", "2", "--best"}, ONE_OF},
        {{"--games", "1234567"}, ONE_OF},
        {{"--games", "--daily"}, ONE_OF},
    };
    for (const auto& [args, error] : bad) {
        const CommandLine got = parse(args);
        EXPECT_EQ(got.action, CommandAction::USAGE_ERROR) << error;
        EXPECT_EQ(got.error, error);
    }
}

// The day's cave is chosen by the program from the date; any other seed beside it is a mistake.
TEST(CommandLine, TheDailyCaveStandsInsteadOfASeed) {
    const CommandLine daily = parse({"--daily", "--terminal"});
    EXPECT_EQ(daily.action, CommandAction::PLAY) << daily.error;
    EXPECT_TRUE(daily.daily);
    // No seed is reported here: the parser only passes on the wish for the daily game.
    EXPECT_FALSE(daily.has_seed);
    EXPECT_FALSE(parse({"--seed", "3"}).daily);
    // Either order of "--daily" and "--seed" gives the same message. Next to "--verify" it is that
    // option's rule that speaks, as it takes no company at all.
    const std::pair<std::vector<const char*>, const char*> bad[] = {
        {{"--daily", "--seed", "3"}, "'--daily' does not go with '--seed'"},
        {{"--seed=3", "--daily"}, "'--daily' does not go with '--seed'"},
        {{"--daily", "--daily"}, "'--daily' given twice"},
        {{"--daily", "--replay", "a"}, "'--daily' does not go with '--replay'"},
        {{"--daily", "--verify", "a"}, "'--verify' takes no other options"},
    };
    for (const auto& [args, error] : bad) {
        const CommandLine got = parse(args);
        EXPECT_EQ(got.action, CommandAction::USAGE_ERROR) << error;
        EXPECT_EQ(got.error, error);
    }
}

TEST(CommandLine, ReadsThePalette) {
    struct Case {
        std::vector<const char*> args;
        CommandAction action;
        // Sets a palette chosen by name apart from the default: with and without "--palette vga"
        // the palette field is VGA, and only this flag differs.
        bool has_palette;
        PaletteId palette;
    };
    // A palette can go with a replay as well as with play.
    const Case cases[] = {
        {{"--seed", "1"}, CommandAction::PLAY, false, PaletteId::VGA},
        {{"--palette", "deuteranopia"}, CommandAction::PLAY, true, PaletteId::DEUTERANOPIA},
        {{"--palette=high-contrast", "--terminal"},
         CommandAction::PLAY,
         true,
         PaletteId::HIGH_CONTRAST},
        {{"--palette", "vga"}, CommandAction::PLAY, true, PaletteId::VGA},
        {{"--replay", "a", "--palette", "tritanopia"},
         CommandAction::REPLAY,
         true,
         PaletteId::TRITANOPIA},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        EXPECT_EQ(got.action, c.action) << c.args[0] << " " << got.error;
        EXPECT_EQ(got.has_palette, c.has_palette) << c.args[0];
        EXPECT_EQ(got.palette, c.palette) << c.args[0];
    }
    struct Bad {
        std::vector<const char*> args;
        const char* error;
    };
    // Naming the same palette twice is still a repeat, even though the two values agree.
    const Bad bad[] = {
        {{"--palette"}, "'--palette' needs a name"},
        {{"--palette", "vga", "--palette=vga"}, "'--palette' given twice"},
        {{"--palette", "red-green"},
         "unknown palette 'red-green': give one of vga, deuteranopia, protanopia, tritanopia, "
         "high-contrast"},
        // Outside text is never printed raw, not even back to the terminal it came from.
        {{"--palette=\x1b[2J"},
         "unknown palette '\\x1b[2J': give one of vga, deuteranopia, protanopia, tritanopia, "
         "high-contrast"},
    };
    for (const Bad& b : bad) {
        const CommandLine got = parse(b.args);
        EXPECT_EQ(got.action, CommandAction::USAGE_ERROR) << b.error;
        EXPECT_EQ(got.error, b.error);
    }
}

TEST(CommandLine, TheHelpStartsWithTheUsageLine) {
    const std::string help = help_text();
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix. The newline makes sure that the usage line stands alone.
    EXPECT_EQ(help.rfind(std::string(usage_line()) + "\n", 0), 0u) << help;
}

// Each build offers the screens it has, named as its platform names them: the Windows build
// plays in its console only and refuses a window.
TEST(CommandLine, TheHelpOffersOnlyWhatThisBuildHas) {
    const std::string help = help_text();
    const std::string usage = usage_line();
#ifdef _WIN32
    // Ordinary values rather than separate tests for each platform, so one set of checks below
    // serves both builds.
    const bool has_window = false;
    const char* screen = "console";
    // The full stop narrows the search: on Windows only the word at the end of a sentence is ruled
    // out, not each use of it.
    const char* other = "terminal.";
#else
    const bool has_window = true;
    const char* screen = "terminal";
    const char* other = "console";
#endif
    // Compares two truths, so the test fails both when the option is missing where it exists and
    // when it is offered where it does not.
    EXPECT_EQ(help.find("--window") != std::string::npos, has_window) << help;
    EXPECT_EQ(usage.find("--window") != std::string::npos, has_window) << usage;
    EXPECT_NE(help.find(std::string("80x25 ") + screen), std::string::npos) << help;
    EXPECT_EQ(help.find(other), std::string::npos) << help;
    const CommandLine window = parse({"--window"});
    // Both branches are compiled in each build, and the constant decides which one runs.
    if (has_window) {
        EXPECT_EQ(window.action, CommandAction::PLAY);
        EXPECT_EQ(window.backend, BackendChoice::WINDOW);
        EXPECT_EQ(parse({"--window", "--terminal"}).error,
                  "choose one of '--terminal' and '--window'");
    } else {
        EXPECT_EQ(window.action, CommandAction::USAGE_ERROR);
        EXPECT_EQ(window.error, "this build plays in the console only: there is no '--window'");
    }
    // Every line fits an 80-column screen.
    size_t start = 0;
    // The newline itself is not counted, so a line of exactly 80 characters passes. Text after the
    // last newline would not be measured.
    for (size_t nl; (nl = help.find('\n', start)) != std::string::npos; start = nl + 1)
        EXPECT_LE(nl - start, 80u) << help.substr(start, nl - start);
}

TEST(CommandLine, AUsageErrorSaysWhereHelpIs) {
    // The error and the hint each take a line of their own, and only the first carries the
    // program's name as a prefix.
    EXPECT_EQ(usage_error_text(parse({"-x"})), "sparkbunnies: unknown option '-x'\n"
                                               "Try 'sparkbunnies --help' for more information.\n");
}

// A stream that takes no writes, as standard output on a full disk or a closed pipe.
std::FILE* unwritable_stream() {
    // The file is first created by opening it for writing, because opening for reading needs it to
    // exist. The second stream is read-only, so writes to it fail without a full disk. Returns
    // null if either step fails; otherwise the caller owns the open stream.
    const std::string path = ::testing::TempDir() + "sparkbunnies_unwritable.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return nullptr;
    std::fclose(f);
    return std::fopen(path.c_str(), "rb");
}

TEST(CommandLine, HelpThatCannotBeWrittenFails) {
    // A temporary file stands in for standard error, so the message can be read back.
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    std::FILE* out = unwritable_stream();
    ASSERT_NE(out, nullptr);
    // Hands the stream over: the test does not close out itself, as the call does that whether or
    // not the write worked.
    EXPECT_EQ(write_and_close(out, help_text(), err), 1);
    // The message was just written at the end of the file, so reading has to start again from the
    // beginning.
    std::rewind(err);
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    // Only the part up to the colon is fixed; the reason after it may differ from system to
    // system.
    EXPECT_EQ(std::string(line).rfind("sparkbunnies: cannot write to standard output: ", 0), 0u)
        << line;

    std::FILE* ok = std::tmpfile();
    ASSERT_NE(ok, nullptr);
    // The same call on a writable stream gives 0. It still needs err open, which is why the test
    // closes that one only afterwards.
    EXPECT_EQ(write_and_close(ok, "sparkbunnies 1\n", err), 0);
    std::fclose(err);
}

TEST(CommandLine, ReadsVerifyAndExportAlone) {
    struct Case {
        std::vector<const char*> args;
        CommandAction action;
        // Empty in the rows that export, just as the exported name is empty in those that verify,
        // so a file landing in the wrong field shows.
        const char* verify;
        const char* exported;
        ExportTo to;
        const char* output;
        bool force;
    };
    // The last row gives "--to" before "--export" and mixes both ways of writing a value, and
    // neither may change the result.
    const Case cases[] = {
        {{"--verify", "a.sbrec"}, CommandAction::VERIFY, "a.sbrec", "", ExportTo::NONE, "", false},
        {{"--verify=a"}, CommandAction::VERIFY, "a", "", ExportTo::NONE, "", false},
        {{"--export", "a", "--to", "asciicast"},
         CommandAction::EXPORT,
         "",
         "a",
         ExportTo::ASCIICAST,
         "",
         false},
        {{"--to=ttyrec", "--export=a", "--output", "o", "--force"},
         CommandAction::EXPORT,
         "",
         "a",
         ExportTo::TTYREC,
         "o",
         true},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        EXPECT_EQ(got.action, c.action) << c.args[0] << " " << got.error;
        EXPECT_EQ(got.verify_file, c.verify);
        EXPECT_EQ(got.export_file, c.exported);
        EXPECT_EQ(got.export_to, c.to);
        EXPECT_EQ(got.output_file, c.output);
        EXPECT_EQ(got.force, c.force);
    }
    struct Bad {
        std::vector<const char*> args;
        const char* error;
    };
    // "--force" needs an "--output" to apply to. The format has no default, so "--export" alone is
    // refused, and the three options that shape an export are refused without it.
    const Bad bad[] = {
        {{"--verify"}, "'--verify' needs a file"},
        {{"--verify="}, "'--verify' needs a file"},
        {{"--verify", "a", "--verify", "b"}, "'--verify' given twice"},
        {{"--verify", "a", "--terminal"}, "'--verify' takes no other options"},
        {{"--verify", "a", "--export", "b", "--to", "ttyrec"}, "'--verify' takes no other options"},
        {{"--export", "a"}, "'--export' needs '--to asciicast' or '--to ttyrec'"},
        {{"--export", "a", "--to", "gif"}, "bad format 'gif': give asciicast or ttyrec"},
        {{"--export", "a", "--to", "ttyrec", "--to", "ttyrec"}, "'--to' given twice"},
        {{"--export", "a", "--to", "ttyrec", "--seed", "3"},
         "'--export' goes with '--to', '--output' and '--force' only"},
        {{"--export", "a", "--to", "ttyrec", "--force"}, "'--force' goes with '--output'"},
        {{"--output", "o"}, "'--to', '--output' and '--force' go with '--export'"},
        {{"--replay", "a", "--to", "ttyrec"},
         "'--to', '--output' and '--force' go with '--export'"},
    };
    for (const Bad& b : bad) {
        const CommandLine got = parse(b.args);
        EXPECT_EQ(got.action, CommandAction::USAGE_ERROR) << b.error;
        EXPECT_EQ(got.error, b.error);
    }
}

} // namespace
