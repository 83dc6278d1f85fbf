// What --games does with the recordings folder and the saved game: the best game of each cave,
// one game's summary, and the oldest recordings removed only when a person or --yes says so.
#include "program/game_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/recording.h"

namespace {

namespace fs = std::filesystem;

CommandLine games_command(std::vector<const char*> args) {
    args.insert(args.begin(), {"sparkbunnies", "--games"});
    return parse_command_line(int(args.size()), args.data());
}

struct GameCommands : ::testing::Test {
    fs::path recordings;
    fs::path save;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path root =
            fs::path(std::getenv("HOME")) / (std::string("game-commands-") + info->name());
        fs::remove_all(root);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
        recordings = root / "share" / "sparkbunnies" / "recordings";
        save = root / "state" / "sparkbunnies" / "saved-game.sbrec";
        fs::create_directories(recordings);
        fs::create_directories(save.parent_path());
    }

    // A game's recording as the journal writes it: its start, its ticks and, when it is over,
    // its end.
    static void write_game(const fs::path& to, uint64_t started_at, uint32_t seed,
                           GameOutcome outcome, uint8_t deepest, uint64_t ticks,
                           uint32_t rng_state = 1) {
        GameStart start{};
        start.started_at = started_at;
        start.seed = seed;
        start.rng_state = rng_state;
        std::string records = encode_ticks(ticks);
        if (outcome != OUTCOME_NONE)
            records += encode_end(outcome, deepest);
        std::ofstream(to, std::ios::binary) << encode_header("1", start) + encode_frame(records);
    }

    struct Ran {
        int status;
        std::string out;
        std::string err;
    };
    // run_games with `answer` typed on a terminal (or, without in_terminal, waiting on a pipe).
    static Ran run(const CommandLine& c, const std::string& answer = "", bool in_terminal = false) {
        Ran r{};
        char* out = nullptr;
        char* err = nullptr;
        size_t out_size = 0, err_size = 0;
        std::FILE* out_file = open_memstream(&out, &out_size);
        std::FILE* err_file = open_memstream(&err, &err_size);
        std::FILE* in = fmemopen(const_cast<char*>(answer.data()), answer.size() + 1, "r");
        // It closes its output as the program's standard output is closed.
        r.status = run_games(c, in, in_terminal, out_file, err_file);
        std::fclose(err_file);
        std::fclose(in);
        r.out.assign(out, out_size);
        r.err.assign(err, err_size);
        std::free(out);
        std::free(err);
        return r;
    }
};

std::vector<std::string> first_words(const std::string& text) {
    std::vector<std::string> words;
    for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();
         at = text.find('\n', at + 1)) {
        const size_t start = text.find_first_not_of(' ', at + 1);
        words.push_back(text.substr(start, text.find(' ', start) - start));
    }
    return words;
}

// Each cave's best game under its number in the list: a win before any loss however shallow,
// then the deepest level, then the fewest ticks; the days first, newest first.
TEST_F(GameCommands, TheBestGameOfEachDayAndSeedComesUnderItsNumberInTheList) {
    struct Game {
        const char* name;
        uint32_t seed;
        GameOutcome outcome;
        uint8_t deepest;
        uint64_t ticks;
    };
    // Oldest first; --games numbers them from the newest, so the last is 1.
    const Game games[] = {
        {"a", 7, OUTCOME_LOST, 6, 100},             // 8
        {"b", 7, OUTCOME_WON, 7, 9000},             // 7
        {"c", 7, OUTCOME_WON, 7, 5000},             // 6: seed 7's best, the fewer ticks
        {"d", 20270103, OUTCOME_LOST, 1, 300},      // 5: the day before's only game
        {"e", 20270104, OUTCOME_LOST, 2, 900},      // 4
        {"f", 20270104, OUTCOME_ABANDONED, 3, 950}, // 3: deeper than 4
        {"g", 9, OUTCOME_LOST, 0, 50},              // 2
        {"h", 7, OUTCOME_LOST, 7, 10},              // 1: deep, but lost
    };
    uint64_t at = 1'799'000'000;
    for (const Game& g : games)
        write_game(recordings / (std::string(g.name) + ".sbrec"), at += 60, g.seed, g.outcome,
                   g.deepest, g.ticks);
    // Another state of the generator is another cave, and no day's.
    write_game(recordings / "i.sbrec", 1'798'000'000, 20270104, OUTCOME_LOST, 0, 10, 0x1234);
    const Ran best = run(games_command({"--best"}));
    EXPECT_EQ(best.status, 0) << best.err;
    EXPECT_EQ(first_words(best.out), (std::vector<std::string>{"3", "5", "2", "6", "9"}))
        << best.out;
    EXPECT_EQ(run(games_command({})).out.find(best.out.substr(0, best.out.find('\n'))), 0u)
        << "the list's header";
}

TEST_F(GameCommands, TheBestOfNoGamesOrOfAGameStillGoingSaysThereIsNone) {
    EXPECT_EQ(run(games_command({"--best"})).out, "No games yet.\n");
    write_game(save, 1'799'000'000, 5, OUTCOME_NONE, 0, 10);
    EXPECT_EQ(run(games_command({"--best"})).out, "No finished games yet.\n");
}

// Keeping the newest N removes the older recordings with their summaries, and nothing else: not
// the saved game, not what cannot be read (a newer version's game, a pipe), not a user's notes.
TEST_F(GameCommands, KeepingTheNewestRemovesOnlyOlderRecordingsAndTheirSummaries) {
    for (int i = 1; i <= 4; ++i) {
        write_game(recordings / ("g" + std::to_string(i) + ".sbrec"), 1'799'000'000 + i, 3,
                   OUTCOME_LOST, 0, 10);
        std::ofstream(recordings / ("g" + std::to_string(i) + ".txt")) << "Lost";
    }
    write_game(save, 1'700'000'000, 5, OUTCOME_NONE, 0, 10);
    std::ofstream(recordings / "newer.sbrec") << "SPKBUNNY\x09";
    ASSERT_EQ(mkfifo((recordings / "pipe.sbrec").c_str(), 0600), 0);
    std::ofstream(recordings / "notes.txt") << "mine";
    const Ran kept = run(games_command({"--keep", "2", "--yes"}));
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.out, "Removed 2 recordings.\n");
    for (const char* gone : {"g1.sbrec", "g1.txt", "g2.sbrec", "g2.txt"})
        EXPECT_FALSE(fs::exists(recordings / gone)) << gone;
    for (const char* stays :
         {"g3.sbrec", "g3.txt", "g4.sbrec", "g4.txt", "newer.sbrec", "pipe.sbrec", "notes.txt"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(recordings / stays))) << stays;
    EXPECT_TRUE(fs::exists(save));
    EXPECT_EQ(run(games_command({"--keep", "2", "--yes"})).out, "No recordings to remove.\n");
    EXPECT_EQ(run(games_command({"--keep", "0", "--yes"})).out, "Removed 2 recordings.\n");
    EXPECT_TRUE(fs::exists(save)) << "the game in progress is never removed";
}

// Only a yes typed on a terminal removes anything; without a terminal only --yes does.
TEST_F(GameCommands, RemovingAsksOnTheTerminalAndRefusesWithoutOne) {
    struct Case {
        const char* answer;
        bool in_terminal;
        bool removes;
        int status;
    };
    const Case cases[] = {
        {"y\n", true, true, 0},   {"Yes\r\n", true, true, 0}, {"n\n", true, false, 0},
        {"\n", true, false, 0},   {"", true, false, 0},       {"yess\n", true, false, 0},
        {"y\n", false, false, 1},
    };
    for (const Case& c : cases) {
        write_game(recordings / "old.sbrec", 1'799'000'000, 3, OUTCOME_LOST, 0, 10);
        write_game(recordings / "new.sbrec", 1'799'000'100, 3, OUTCOME_WON, 7, 10);
        const Ran r = run(games_command({"--keep", "1"}), c.answer, c.in_terminal);
        EXPECT_EQ(r.status, c.status) << c.answer << r.err;
        EXPECT_EQ(fs::exists(recordings / "old.sbrec"), !c.removes) << c.answer;
        EXPECT_TRUE(fs::exists(recordings / "new.sbrec"));
        if (c.in_terminal) {
            EXPECT_NE(r.out.find("1 recording, the oldest, would be removed:\n  " +
                                 (recordings / "old.sbrec").string() + "\nRemove them? [y/N] "),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_NE(r.err.find("add --yes"), std::string::npos) << r.err;
        }
    }
}

// A pipe or a device under a game's name is listed as unreadable, its name escaped, and never
// waited on.
TEST_F(GameCommands, APipeOrADeviceInTheFolderIsListedAsUnreadable) {
    write_game(recordings / "game.sbrec", 1'799'000'000, 3, OUTCOME_LOST, 0, 10);
    ASSERT_EQ(mkfifo((recordings / "pipe\x1b[2J.sbrec").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", recordings / "zero.sbrec");
    const Ran list = run(games_command({}));
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << "no escape reaches the terminal";
    EXPECT_NE(list.out.find("(unreadable: it is a named pipe"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("zero.sbrec"), std::string::npos) << list.out;
    EXPECT_EQ(first_words(list.out).size(), 5u) << list.out; // a row and a path for each pipe
    const Ran shown = run(games_command({"3"}));
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.err.find("sparkbunnies: --games 3: "), std::string::npos) << shown.err;
}

// The summary of one game: a finished one's as beside its recording; the game in progress and
// one cut short say so.
TEST_F(GameCommands, OneGamesSummaryTellsWhatIsKnownOfIt) {
    write_game(recordings / "cut.sbrec", 1'799'000'000, 20270104, OUTCOME_NONE, 0, 40);
    write_game(recordings / "lost.sbrec", 1'799'000'100, 8, OUTCOME_LOST, 2, 40);
    write_game(save, 1'799'000'200, 5, OUTCOME_NONE, 0, 40);
    struct Case {
        const char* which;
        const char* starts;
    };
    const Case cases[] = {
        {"1", "In progress: seed 5, started 2027-01-03 18:16 UTC, played 0:00:00.\n"},
        {"latest", "In progress: seed 5, "},
        {"2", "Lost: seed 8, started "},
        {"3", "Cut short: seed 20270104, started "},
    };
    for (const Case& c : cases) {
        const Ran r = run(games_command({c.which}));
        EXPECT_EQ(r.status, 0) << c.which << r.err;
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    }
    EXPECT_NE(run(games_command({"3"})).out.find("\nThe daily cave of 2027-01-04.\n"),
              std::string::npos);
    const Ran verbose = run(games_command({"2", "-v"}));
    EXPECT_NE(verbose.out.find((recordings / "lost.sbrec").string() + "\n"), std::string::npos);
    const Ran none = run(games_command({"4"}));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "sparkbunnies: --games 4: there is no game 4: sparkbunnies --games lists 3\n");
}

} // namespace
