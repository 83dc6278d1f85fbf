// Saving in the real program: a game in a battle, played with random key timing and ended by a
// hang-up or by kill -9, comes back after Enter on the next start with the screen cell for cell
// as it was left (for kill -9, as it was at most about a second before); a second copy of the
// game, while the first runs, is told the save is in use; and files that are not what the game
// wrote, folders it cannot use and a file size limit are told, never hang or end it, and never
// cost the saved game.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "battle/battle.h"
#include "battle/outcome.h"
#include "pty/pty_fixture.h"
#include "scenes/title.h"
#include "support/private_home.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using namespace pty_fixture;

using Frame = std::vector<ModelCell>;

constexpr int MAX_TAPS = 40;
// Frames a second of battle draws, and some room: what kill -9 may lose.
constexpr size_t FRAMES_IN_A_SECOND = 80;

struct Route {
    uint32_t seed;
    KeyCode key;
    const char* bytes;
};

bool showing(const Scene& s) {
    return game.current_scene.id == s.id;
}

// A seed whose first cave walks into a trainer by taps of one arrow.
bool find_route(Route& route) {
    const struct {
        KeyCode key;
        const char* bytes;
    } arrows[] = {{KEY_RIGHT, LEGACY_RIGHT},
                  {KEY_LEFT, LEGACY_LEFT},
                  {KEY_DOWN, LEGACY_DOWN},
                  {KEY_UP, LEGACY_UP}};
    for (uint32_t seed = 1; seed < 200; ++seed)
        for (const auto& a : arrows) {
            autoplayer_set_seed(seed);
            HeadlessGame g;
            g.tap(KEY_ENTER);
            g.passes(3);
            int taps = 0;
            while (showing(world_scene) && !game.approaching && taps < MAX_TAPS) {
                g.tap(a.key);
                g.passes(2);
                ++taps;
            }
            g.passes(200);
            set_calendar_clock(nullptr);
            if (showing(versus_scene)) {
                route = Route{seed, a.key, a.bytes};
                return true;
            }
        }
    return false;
}

// What the player sees: a blank shows its background only, and the encoder leaves the foreground
// of blanks as it happens to be.
Frame frame_of(const ScreenModel& s) {
    Frame f;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            ModelCell c = s.at(x, y);
            if (c.ch == U' ')
                c.fg = ModelColour{};
            f.push_back(c);
        }
    return f;
}

// Every whole frame the program drew, oldest first, up to where it gave the screen back.
std::vector<Frame> frames_in(const std::string& output) {
    static const std::string END = "\x1b[?2026l";
    const std::string drawn = output.substr(0, output.rfind("\x1b[?1049l"));
    ScreenModel model(COLS, ROWS);
    std::vector<Frame> frames;
    size_t fed = 0;
    for (size_t at = drawn.find(END); at != std::string::npos; at = drawn.find(END, at + 1)) {
        model.feed(std::string_view(drawn).substr(fed, at + END.size() - fed));
        fed = at + END.size();
        frames.push_back(frame_of(model));
    }
    return frames;
}

std::string frame_text(const Frame& f) {
    std::string s;
    for (int y = 0; y < ROWS; ++y) {
        for (int x = 0; x < COLS; ++x) {
            const char32_t c = f[size_t(y * COLS + x)].ch;
            s += c < 128 && c >= 32 ? char(c) : c == 0 ? ' ' : '?';
        }
        s += '\n';
    }
    return s;
}

// The cells that differ, for failure messages.
std::string differences(const Frame& a, const Frame& b) {
    std::string s;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!(a[i] == b[i]))
            s += "(" + std::to_string(i % COLS) + "," + std::to_string(i / COLS) + ") ";
    return s.substr(0, 400);
}

// The title, whether it starts a game or continues the saved one.
bool is_title(const Frame& f) {
    return frame_text(f).find("[Press Enter to ") != std::string::npos;
}

bool text_shown(const ScreenModel& s, const std::string& text) {
    for (int y = 0; y < s.height; ++y)
        if (s.row_text(y).find(text) != std::string::npos)
            return true;
    return false;
}

// Walks the route into its battle, with random gaps between the keys; false without a pty.
bool walk_into_the_battle(PtyGame& g, const Route& route, std::mt19937& random) {
    if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal", "--seed", std::to_string(route.seed)},
                     COLS, ROWS, CHILD_ENV))
        return false;
    std::uniform_int_distribution<int> gap(20, 160);
    EXPECT_TRUE(g.wait_for([](const ScreenModel& s) { return text_shown(s, "[Press Enter"); }));
    g.pty.send("\r");
    EXPECT_TRUE(g.wait_for(shows_world));
    for (int i = 0; i < MAX_TAPS && !text_shown(g.screen, "Versus"); ++i) {
        g.pty.send(route.bytes);
        g.read_for(120 + gap(random));
    }
    EXPECT_TRUE(g.wait_for([](const ScreenModel& s) { return text_shown(s, "Versus"); }));
    g.pty.send("\r");
    g.read_for(300);
    return true;
}

// Plays into a battle and on in it with random gaps between the keys, then ends the program with
// the signal; the frames it drew.
std::vector<Frame> play_into_a_battle_and_end(const Route& route, int sig, uint32_t timing_seed) {
    PtyGame g;
    std::mt19937 random(timing_seed);
    std::uniform_int_distribution<int> gap(20, 160);
    if (!walk_into_the_battle(g, route, random))
        return {};
    const char* keys[] = {" ", LEGACY_LEFT, LEGACY_RIGHT, LEGACY_UP, LEGACY_DOWN, " ", " "};
    for (int i = 0; i < 12; ++i) {
        g.pty.send(keys[size_t(random()) % std::size(keys)]);
        g.read_for(gap(random));
    }
    g.pty.signal(sig);
    EXPECT_TRUE(g.pty.wait_exit(WAIT_MS));
    return frames_in(g.pty.output);
}

// Starts the program again and continues the saved game; the first frame after the title.
Frame continue_saved_game() {
    PtyGame g;
    if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, CHILD_ENV))
        return {};
    EXPECT_TRUE(g.wait_for([](const ScreenModel& s) {
        return text_shown(s, "[Press Enter to continue]");
    })) << dump(g.screen);
    g.pty.send("\r");
    EXPECT_TRUE(g.wait_for([](const ScreenModel& s) { return !text_shown(s, "[Press Enter"); }));
    g.read_for(100);
    g.pty.send("\x03");
    EXPECT_TRUE(g.pty.wait_exit(WAIT_MS));
    for (const Frame& f : frames_in(g.pty.output))
        if (!is_title(f))
            return f;
    return {};
}

struct PtySave : ::testing::Test {
    Route route{};
    void SetUp() override {
        ASSERT_TRUE(find_route(route)) << "no seed walks into a trainer";
    }
};

TEST_F(PtySave, AHangUpInABattleResumesAfterEnterCellForCell) {
    const std::vector<Frame> left = play_into_a_battle_and_end(route, SIGHUP, 7);
    if (left.empty())
        GTEST_SKIP() << NO_PTY;
    const Frame resumed = continue_saved_game();
    ASSERT_FALSE(resumed.empty());
    EXPECT_TRUE(resumed == left.back()) << "left:\n"
                                        << frame_text(left.back()) << "resumed:\n"
                                        << frame_text(resumed) << differences(left.back(), resumed);
}

TEST_F(PtySave, AKillInABattleResumesAtAScreenOfItsLastSecond) {
    const std::vector<Frame> left = play_into_a_battle_and_end(route, SIGKILL, 11);
    if (left.empty())
        GTEST_SKIP() << NO_PTY;
    const Frame resumed = continue_saved_game();
    ASSERT_FALSE(resumed.empty());
    bool found = false;
    for (size_t back = 0; back < FRAMES_IN_A_SECOND && back < left.size() && !found; ++back)
        found = resumed == left[left.size() - 1 - back];
    EXPECT_TRUE(found) << "left:\n"
                       << frame_text(left.back()) << "resumed:\n"
                       << frame_text(resumed);
}

// kill -9 in the second after a change of scene (Enter on the versus screen starts the
// battle): the next start offers the game, and Enter continues it, never calling it damaged.
TEST_F(PtySave, AKillInTheSecondAfterASceneChangeLeavesAGameThatContinues) {
    const std::string state_before = std::getenv("XDG_STATE_HOME");
    for (const int delay : {30, 200, 700}) {
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms after Enter");
        // Each run a new game of its own.
        const std::string state = state_before + "-killed-" + std::to_string(delay);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        {
            PtyGame g;
            if (!g.pty.start(
                    {SPARKBUNNIES_BINARY, "--terminal", "--seed", std::to_string(route.seed)}, COLS,
                    ROWS, CHILD_ENV))
                GTEST_SKIP() << NO_PTY;
            ASSERT_TRUE(
                g.wait_for([](const ScreenModel& s) { return text_shown(s, "[Press Enter"); }));
            g.pty.send("\r");
            ASSERT_TRUE(g.wait_for(shows_world));
            for (int i = 0; i < MAX_TAPS && !text_shown(g.screen, "Versus"); ++i) {
                g.pty.send(route.bytes);
                g.read_for(150);
            }
            ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return text_shown(s, "Versus"); }));
            g.read_for(100);
            g.pty.send("\r");
            g.read_for(delay);
            g.pty.signal(SIGKILL);
            ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        }
        PtyGame g;
        ASSERT_TRUE(g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, CHILD_ENV));
        EXPECT_TRUE(g.wait_for([](const ScreenModel& s) {
            return text_shown(s, "[Press Enter to continue]");
        })) << dump(g.screen);
        g.pty.send("\r");
        EXPECT_TRUE(g.wait_for([](const ScreenModel& s) { return !text_shown(s, "[Press Enter"); }))
            << dump(g.screen);
        g.read_for(100);
        EXPECT_FALSE(text_shown(g.screen, "damaged")) << dump(g.screen);
        g.pty.send("\x03");
        EXPECT_TRUE(g.pty.wait_exit(WAIT_MS));
        EXPECT_EQ(g.pty.output.find("set aside"), std::string::npos);
    }
    setenv("XDG_STATE_HOME", state_before.c_str(), 1);
}

TEST(PtySaveLock, ASecondCopyIsToldTheSaveIsInUseAndPlaysWithoutIt) {
    PtyGame first, second;
    if (!first.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, CHILD_ENV))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(first.wait_for([](const ScreenModel& s) { return text_shown(s, "[Press Enter"); }));
    ASSERT_TRUE(second.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, CHILD_ENV));
    EXPECT_TRUE(second.wait_for([](const ScreenModel& s) {
        return text_shown(s, "Another copy of the game runs:");
    })) << dump(second.screen);
    second.pty.send("\r");
    EXPECT_TRUE(second.wait_for(shows_world));
    second.pty.send("\x03");
    ASSERT_TRUE(second.pty.wait_exit(WAIT_MS));
    EXPECT_NE(second.pty.output.find("another copy of the game was running"), std::string::npos);
    EXPECT_EQ(second.pty.output.find("your game is saved"), std::string::npos);
    first.pty.send("\x03");
    ASSERT_TRUE(first.pty.wait_exit(WAIT_MS));
    EXPECT_FALSE(text_shown(first.screen, "[Press Enter to continue]"));
}

namespace fs = std::filesystem;

// State and data folders of a test's own, so that no other test's saved game is in the way.
struct OwnFolders {
    fs::path root;
    fs::path state;
    fs::path data;
    explicit OwnFolders(const std::string& name)
        : root(fs::path(std::getenv("HOME")) / ("pty-" + name)), state(root / "state"),
          data(root / "share") {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    fs::path save() const {
        return state / "sparkbunnies" / "saved-game.sbrec";
    }
    std::vector<std::string> env() const {
        std::vector<std::string> e = CHILD_ENV;
        e.push_back("XDG_STATE_HOME=" + state.string());
        e.push_back("XDG_DATA_HOME=" + data.string());
        return e;
    }
};

bool title_says(PtyGame& g, const std::string& text) {
    return g.wait_for([&text](const ScreenModel& s) { return text_shown(s, text); });
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A named pipe never sends a byte: opened as a file is, the program would wait in open() for
// good, where no quit key or signal reaches it.
TEST(PtySaveFiles, ANamedPipeAsTheSaveIsToldAndTheWaysOutStillEndTheGame) {
    const struct {
        const char* name;
        int sig; // 0: Ctrl+C
    } ways[] = {{"Ctrl+C", 0}, {"SIGTERM", SIGTERM}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const OwnFolders f(std::string("fifo-") + (way.sig ? "term" : "ctrl-c"));
        fs::create_directories(f.save().parent_path());
        ASSERT_EQ(mkfifo(f.save().c_str(), 0600), 0);
        PtyGame g;
        if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, f.env()))
            GTEST_SKIP() << NO_PTY;
        EXPECT_TRUE(title_says(g, "The save cannot be used now:")) << dump(g.screen);
        g.pty.send("\r");
        EXPECT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
        if (way.sig)
            g.pty.signal(way.sig);
        else
            g.pty.send("\x03");
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        EXPECT_NE(g.pty.output.find(f.save().string() + ": it is a named pipe"), std::string::npos)
            << g.pty.output;
        EXPECT_TRUE(fs::is_fifo(f.save()));
    }
}

TEST(PtySaveFiles, ANamedPipeToReplayIsRefusedBeforeTheScreenIsTaken) {
    const OwnFolders f("fifo-replay");
    const fs::path pipe = f.root / "game.sbrec";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    PtyGame g;
    if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal", "--replay", pipe.string()}, COLS, ROWS,
                     f.env()))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    EXPECT_EQ(g.pty.exit_status, 1);
    EXPECT_NE(g.pty.output.find("sparkbunnies: " + pipe.string() +
                                ": it is a named pipe, not a file the game wrote"),
              std::string::npos)
        << g.pty.output;
}

// Watching a game: the terminal's title says that it is a replay, the user's title is pushed
// before and popped after, and q or Escape ends watching with status 0, as Ctrl+C does.
TEST(PtySaveFiles, WatchingTellsItsStateInTheTitleAndQOrEscapeEndsIt) {
    const OwnFolders f("watch-title");
    {
        PtyGame g;
        if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, f.env()))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(title_says(g, "[Press Enter"));
        g.pty.send("\r");
        ASSERT_TRUE(g.wait_for(shows_world));
        g.read_for(300);
        g.pty.send("\x03");
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    }
    for (const char* key : {"q", "\x1b"}) {
        SCOPED_TRACE(key);
        PtyGame g;
        if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal", "--replay", "latest"}, COLS, ROWS,
                         f.env()))
            GTEST_SKIP() << NO_PTY;
        g.pty.read_for(WAIT_MS, "\x1b]2;Sparkbunnies - replay 1x - 0:00:0");
        const size_t push = g.pty.output.find("\x1b[22;2t");
        const size_t title = g.pty.output.find("\x1b]2;Sparkbunnies - replay 1x - 0:00:0");
        ASSERT_NE(title, std::string::npos) << g.pty.output;
        EXPECT_LT(push, title) << "the user's title is kept before the first of the game's";
        EXPECT_NE(g.pty.output.find(" - seed ", title), std::string::npos);
        g.pty.send(key);
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        EXPECT_EQ(g.pty.exit_status, 0);
        const size_t pop = g.pty.output.rfind("\x1b[23;2t");
        ASSERT_NE(pop, std::string::npos) << "the user's title is given back";
        EXPECT_GT(pop, g.pty.output.rfind("\x1b]2;Sparkbunnies"));
    }
}

// ulimit -f: past the limit a write fails with EFBIG, and the system sends SIGXFSZ, whose
// default ends the program.
TEST(PtySaveFiles, AFileSizeLimitIsAWriteFailureToldWhilePlayingAndOnLeavingNeverTheEnd) {
    const OwnFolders f("ulimit-f");
    PtyGame g;
    g.pty.limits = {{RLIMIT_FSIZE, 64}};
    if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, f.env()))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(title_says(g, "[Press Enter"));
    g.pty.send("\r");
    ASSERT_TRUE(g.wait_for(shows_world));
    const char* keys[] = {LEGACY_RIGHT, LEGACY_DOWN, "\r", LEGACY_LEFT, "h", "\x1b", LEGACY_UP};
    for (const char* k : keys) {
        g.pty.send(k);
        g.read_for(150);
    }
    EXPECT_TRUE(g.pty.running()) << "the game goes on";
    // Said while it matters, on the terminal's title line, the user's title kept beneath it.
    const std::string title = "\x1b]2;Sparkbunnies - not saved: file too large\x1b\\";
    const size_t titled = g.pty.output.find(title);
    EXPECT_NE(titled, std::string::npos) << "told while playing";
    EXPECT_LT(g.pty.output.find("\x1b[22;2t"), titled) << "the user's title pushed first";
    g.pty.send("\x03");
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    EXPECT_EQ(g.pty.exit_status, 0) << g.pty.output;
    EXPECT_GT(g.pty.output.rfind("\x1b[23;2t"), titled) << "and given back";
    EXPECT_NE(g.pty.output.find("the game could not be saved (File too large)"), std::string::npos)
        << g.pty.output;
}

// The title says N then Y sends the saved game to the recordings; where they cannot take it,
// it stays the saved game, whole, and the new game plays unsaved.
TEST(PtySaveFiles, NThenYKeepsTheSavedGameWhereTheRecordingsCannotTakeIt) {
    const struct {
        const char* name;
        bool (*spoil)(const OwnFolders& f);
    } cases[] = {
        {"a file where the recordings go",
         [](const OwnFolders& f) {
             fs::create_directories(f.data);
             std::ofstream(f.data / "sparkbunnies") << "not a folder";
             return true;
         }},
        {"a recordings folder that cannot be written",
         [](const OwnFolders& f) {
             fs::create_directories(f.data / "sparkbunnies" / "recordings");
             return make_unchangeable(f.data / "sparkbunnies" / "recordings");
         }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const OwnFolders f("n-then-y-" + std::to_string(i));
        {
            PtyGame g;
            if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, f.env()))
                GTEST_SKIP() << NO_PTY;
            ASSERT_TRUE(title_says(g, "[Press Enter"));
            g.pty.send("\r");
            ASSERT_TRUE(g.wait_for(shows_world));
            g.pty.send("\x03");
            ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        }
        const std::string before = bytes_of(f.save());
        ASSERT_FALSE(before.empty());
        if (!cases[i].spoil(f)) {
            std::printf("skipped: %s (it cannot be had here)\n", cases[i].name);
            continue;
        }
        PtyGame g;
        ASSERT_TRUE(g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, f.env()));
        ASSERT_TRUE(title_says(g, "[Press Enter to continue]")) << dump(g.screen);
        g.pty.send("n");
        g.read_for(100);
        g.pty.send("y");
        EXPECT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
        g.pty.send("\x03");
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
        make_changeable(f.data / "sparkbunnies" / "recordings");
        EXPECT_TRUE(bytes_of(f.save()).substr(0, before.size()) == before) << "the old game stays";
        EXPECT_NE(g.pty.output.find("cannot go to the recordings ("), std::string::npos)
            << g.pty.output;
        EXPECT_EQ(g.pty.output.find("your game is saved"), std::string::npos) << g.pty.output;
    }
}

// A finished game's recording gets a summary for people beside it, which --games leaves out.
TEST(PtySaveFiles, AFinishedGamesRecordingHasItsSummaryBesideIt) {
    const OwnFolders f("summary");
    {
        PtyGame g;
        if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal", "--seed", "7"}, COLS, ROWS, f.env()))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(title_says(g, "[Press Enter"));
        g.pty.send("\r");
        ASSERT_TRUE(g.wait_for(shows_world));
        g.pty.send("\x03");
        ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    }
    PtyGame g;
    ASSERT_TRUE(g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, f.env()));
    ASSERT_TRUE(title_says(g, "[Press Enter to continue]")) << dump(g.screen);
    g.pty.send("n");
    g.read_for(100);
    g.pty.send("y");
    EXPECT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
    g.pty.send("\x03");
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(f.data / "sparkbunnies" / "recordings"))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].extension(), ".sbrec");
    EXPECT_EQ(files[1], fs::path(files[0]).replace_extension(".txt"));
    const std::string summary = bytes_of(files[1]);
    EXPECT_EQ(summary.rfind("Abandoned: seed 7, started ", 0), 0u) << summary;
    EXPECT_NE(summary.find("The recording replays in step with the game.\n"), std::string::npos)
        << summary;
    EXPECT_EQ(fs::status(files[1]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Writing the summary replays the abandoned game: the leaving lines are still the new one's.
    EXPECT_NE(g.pty.output.find("your game is saved"), std::string::npos) << g.pty.output;
    EXPECT_EQ(g.pty.output.find("--seed 7\r"), std::string::npos) << g.pty.output;
    PtyGame list;
    ASSERT_TRUE(list.pty.start({SPARKBUNNIES_BINARY, "--games"}, COLS, ROWS, f.env()));
    ASSERT_TRUE(list.pty.wait_exit(WAIT_MS));
    EXPECT_EQ(list.pty.output.find("unreadable"), std::string::npos) << list.pty.output;
}

// The game creates nothing through a link, even one that leads nowhere yet.
TEST(PtySaveFiles, ADanglingLinkAsTheSaveIsNeverWrittenThrough) {
    const OwnFolders f("link");
    fs::create_directories(f.save().parent_path());
    const fs::path target = f.root / "somewhere-else";
    fs::create_symlink(target, f.save());
    PtyGame g;
    if (!g.pty.start({SPARKBUNNIES_BINARY, "--terminal"}, COLS, ROWS, f.env()))
        GTEST_SKIP() << NO_PTY;
    EXPECT_TRUE(title_says(g, "The save cannot be used now:")) << dump(g.screen);
    g.pty.send("\r");
    EXPECT_TRUE(g.wait_for(shows_world));
    g.read_for(300);
    g.pty.send("\x03");
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(f.save()));
    EXPECT_NE(g.pty.output.find(f.save().string() + " is a link"), std::string::npos)
        << g.pty.output;
}

// A terminal that reports focus (mode 1004) says when it goes behind another window: the battle
// stands still until the focus comes back, and a held key is let go meanwhile.
TEST_F(PtySave, ABattleStandsStillWhileTheTerminalHasNoFocus) {
    PtyGame g;
    std::mt19937 random(5);
    if (!walk_into_the_battle(g, route, random))
        GTEST_SKIP() << NO_PTY;
    EXPECT_NE(g.pty.output.find("\x1b[?1004h"), std::string::npos) << "focus reports asked for";
    const auto frames_while = [&](const char* report) {
        g.pty.send(report);
        g.read_for(300); // what was on its way
        const size_t before = frames_in(g.pty.output).size();
        g.read_for(1000);
        return frames_in(g.pty.output).size() - before;
    };
    ASSERT_GT(frames_while(""), 0u) << "a battle draws on its own" << dump(g.screen);
    EXPECT_EQ(frames_while("\x1b[O"), 0u) << "no frame behind another window";
    EXPECT_GT(frames_while("\x1b[I"), 0u) << "the battle goes on with the focus back";
    g.pty.send("\x03");
    EXPECT_TRUE(g.pty.wait_exit(WAIT_MS));
    EXPECT_NE(g.pty.output.rfind("\x1b[?1004l"), std::string::npos) << "and asked off again";
}

} // namespace
