// The real program in a pseudo-terminal: what a player's terminal shows, how the keys of a
// legacy terminal and of a kitty terminal reach the scenes, resizes, the ways out and a flood
// of garbage input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "pty/pty_fixture.h"
#include "scenes/title_fixture.h"

namespace {

using namespace pty_fixture;

// Well past the release the backend makes up for a legacy key (about 666 ms after its stroke).
constexpr int HOLD_MS = 1200;

const ModelColour BLACK = model_indexed(0);
const ModelColour LIGHT_GREY = model_indexed(7);

// TITLE_SCREEN: the title at program start, trailing blanks left out: the welcome letter (its
// 'x' cells blank), the controls box at column 47 and the prompt at column 51.

// The first page of the encyclopedia laid over the title; the tab byte shows as its code page
// 437 glyph, and the two zero bytes at the end of the page leave the window's blanks.
const char* const ENCYCLOPEDIA_OVER_TITLE = R"txt(
+--------------------------------------_
| Hi there Adventu+------------Encyclopedia [0/5]-----------+
|                 |                                         |
| and welcome to T|                                         |
| guidance and tra|                                         |
| tested by many o|                                         |
| same goal as you|                                         |---------------+
| you and your spa|                                         |- Movement     |
| with endless mon|                                         |tch Sparkbunny |
| If you think you|                                         |e              |
| are your weapons| ○            Encyclopedia               |u              |
|  - Your first Sp|                                         |ose Encylopedia|
|    you lose it, |       Get your knowledge here!          |---------------+
|  - The Encyclope|                                         |
|    carefully, it|                                         |
|    advice on how|                                         |
|    not worthy th|                                         |
|    your dead bod|                                         |
|                 |                                         |er to start]
| Your Boss.      |                                         |
|                 |                                         |
| P.S. Because I h|                                         |
|      I threw in +-----------------------------------------+
+-------------------------------------------+
)txt";

// A page of the encyclopedia, told by its header and one row of its text.
struct Page {
    int number;
    int row; // of the page, 0 to 19
    const char* text;
};
const Page PAGES[] = {
    {0, 10, "      Get your knowledge here!"}, {1, 0, "           About Sparkbunnies"},
    {2, 0, "             Effect-Table"},       {3, 0, "            About the World"},
    {4, 0, "            About the shop"},      {5, 0, "            About fighting"},
};

std::vector<std::string> lines(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(std::string(text).substr(1));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string row(const ScreenModel& s, int y) {
    return text_at(s, 0, y, s.width);
}

// Rows of the screen as text, from row `top` on, starting at column `left`.
bool shows(const ScreenModel& s, const std::vector<std::string>& want, int left = 0, int top = 0) {
    for (size_t y = 0; y < want.size(); ++y)
        if (text_at(s, left, top + int(y), COLS) != want[y])
            return false;
    return true;
}

std::string header(int page) {
    return "Encyclopedia [" + std::to_string(page) + "/5]";
}

bool shows_page(const ScreenModel& s, const Page& p) {
    return text_at(s, 31, 1, 18) == header(p.number) && text_at(s, 20, 2 + p.row, 40) == p.text;
}

// The end of what the program wrote, where a sanitizer's report would be.
std::string last_words(const std::string& output) {
    return output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
}

// Kitty keyboard reports with flags 11: a key's press and its release.
struct KittyKey {
    const char* press;
    const char* release;
};
const KittyKey KITTY_H = {"\x1b[104u", "\x1b[104;1:3u"};
const KittyKey KITTY_ENTER = {"\x1b[13u", "\x1b[13;1:3u"};
const KittyKey KITTY_UP = {"\x1b[A", "\x1b[1;1:3A"};
const KittyKey KITTY_DOWN = {"\x1b[B", "\x1b[1;1:3B"};
const KittyKey KITTY_RIGHT = {"\x1b[C", "\x1b[1;1:3C"};
const KittyKey KITTY_LEFT = {"\x1b[D", "\x1b[1;1:3D"};

struct Game : PtyGame {
    bool start(bool kitty) {
        pty.answer_kitty = kitty;
        return pty.start({SPARKBUNNIES_BINARY}, COLS, ROWS, CHILD_ENV);
    }

    bool wait_title() {
        return wait_for([](const ScreenModel& s) { return shows(s, lines(TITLE_SCREEN)); });
    }

    void tap(const KittyKey& key) {
        pty.send(key.press);
        pty.send(key.release);
    }

    void resize(int cols, int rows) {
        // What came before the change was meant for the old size.
        read_for(50);
        screen.resize(cols, rows);
        pty.resize(cols, rows);
    }
};

// Everything the program sends after its last frame.
std::string after_last_frame(const std::string& output) {
    const size_t at = output.rfind("\x1b[?2026h");
    return at == std::string::npos ? output : output.substr(at);
}

TEST(PtyTitle, ShowsTheWelcomeLetterTheControlsAndThePromptInBlackOnLightGrey) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    EXPECT_TRUE(g.screen.alternate);
    EXPECT_FALSE(g.screen.mode(25)) << "the cursor is hidden";
    EXPECT_FALSE(g.screen.mode(7)) << "autowrap is off";
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < COLS; ++x) {
            const ModelCell& c = g.screen.at(x, y);
            // A blank shows no foreground, so the game need not send one for it.
            ASSERT_TRUE((c.fg == BLACK || c.ch == U' ') && c.bg == LIGHT_GREY)
                << "cell " << x << "," << y;
        }
    EXPECT_TRUE(g.screen.unknown.empty()) << g.screen.unknown.front();
}

// A palette reaches a terminal of 24-bit colour only; one of 16 colours keeps its own, told why.
TEST(PtyTitle, APaletteShowsInTwentyFourBitColourOnly) {
    struct Case {
        const char* colorterm;
        ModelColour paper;
        bool told;
    };
    const Case cases[] = {
        {"COLORTERM=truecolor", model_rgb(140, 140, 140), false},
        {"COLORTERM", LIGHT_GREY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorterm);
        Game g;
        std::vector<std::string> env = CHILD_ENV;
        std::replace(env.begin(), env.end(), std::string("COLORTERM"), std::string(c.colorterm));
        if (!g.pty.start({SPARKBUNNIES_BINARY, "--palette", "tritanopia"}, COLS, ROWS, env))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(g.wait_title()) << dump(g.screen);
        EXPECT_EQ(g.screen.at(0, 0).bg, c.paper);
        EXPECT_EQ(g.pty.output.find("the palette needs a terminal of 24-bit colour") !=
                      std::string::npos,
                  c.told);
    }
}

TEST(PtyKeyboard, ALegacyTerminalGetsWin32InputModeAndNoKittyFlags) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    ASSERT_EQ(g.screen.queries, (std::vector<std::string>{"?u", "c"}));
    EXPECT_TRUE(g.screen.mode(9001));
    EXPECT_EQ(g.screen.kitty_flags(), 0);
    EXPECT_EQ(g.pty.output.find("\x1b[>"), std::string::npos);
}

TEST(PtyKeyboard, AKittyTerminalGetsItsFlagsPushedOnTheAlternateScreen) {
    Game g;
    if (!g.start(true))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    // Asked again once pushed, so that the decoder learns which flags the terminal took.
    EXPECT_EQ(g.screen.queries, (std::vector<std::string>{"?u", "c", "?u"}));
    EXPECT_NE(g.pty.output.find("\x1b[>15u"), std::string::npos);
    EXPECT_EQ(g.screen.kitty_flags(), 15);
    EXPECT_TRUE(g.screen.kitty_main.empty()) << "the main screen's flags are left alone";
    EXPECT_FALSE(g.screen.mode(9001));
}

// A legacy terminal sends one stroke per key; its release comes from the backend's timeout.
TEST(PtyEncyclopedia, OpensPagesWithArrowsAndClosesWithLegacyStrokes) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);

    g.pty.send("h");
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) {
        return shows(s, lines(ENCYCLOPEDIA_OVER_TITLE));
    })) << dump(g.screen);

    struct Step {
        const char* key;
        int page;
    };
    // Both ends wrap: Left on the first page shows the last, Right on the last the first.
    const Step steps[] = {{LEGACY_LEFT, 5}, {LEGACY_RIGHT, 0}, {LEGACY_DOWN, 1}, {LEGACY_UP, 0}};
    for (const Step& step : steps) {
        g.pty.send(step.key);
        const Page& page = PAGES[step.page];
        ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return shows_page(s, page); }))
            << "page " << step.page << dump(g.screen);
    }

    g.pty.send("H");
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
}

// A kitty terminal reports presses and releases: the scenes act on the release itself.
TEST(PtyEncyclopedia, KittyPressesAndReleasesPageThroughEveryPage) {
    Game g;
    if (!g.start(true))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);

    // Held longer than a legacy stroke's made-up release: nothing opens while H is down.
    g.pty.send(KITTY_H.press);
    g.read_for(HOLD_MS);
    EXPECT_TRUE(shows(g.screen, lines(TITLE_SCREEN))) << dump(g.screen);
    g.pty.send(KITTY_H.release);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return shows_page(s, PAGES[0]); }))
        << dump(g.screen);

    for (int n = 1; n <= 6; ++n) {
        g.tap(KITTY_RIGHT);
        const Page& page = PAGES[n % 6];
        ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return shows_page(s, page); }))
            << "page " << page.number << dump(g.screen);
    }
    g.tap(KITTY_UP);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return shows_page(s, PAGES[5]); }))
        << dump(g.screen);
    g.tap(KITTY_DOWN);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return shows_page(s, PAGES[0]); }))
        << dump(g.screen);
    g.tap(KITTY_LEFT);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return shows_page(s, PAGES[5]); }))
        << dump(g.screen);

    g.tap(KITTY_H);
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    // The encyclopedia reopens at the page it showed last.
    g.tap(KITTY_H);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return shows_page(s, PAGES[5]); }))
        << dump(g.screen);
}

// The world screen of a new game: the cave, the money, the level's name and the party column.
void expect_new_world(const ScreenModel& s) {
    EXPECT_NE(player(s), Spot{}) << dump(s);
    // One creature in the first slot, empty boxes in the other four.
    EXPECT_EQ(text_at(s, 66, 5, 3), "Lv:");
    for (int slot = 1; slot < 5; ++slot) {
        const int y = 3 + 4 * slot;
        EXPECT_EQ(text_at(s, 61, y, 3), "+-+") << "slot " << slot;
        EXPECT_EQ(text_at(s, 61, y + 1, 3), "| |") << "slot " << slot;
        EXPECT_EQ(text_at(s, 61, y + 2, 3), "+-+") << "slot " << slot;
    }
    for (const Spot corner : {Spot{61, 2}, Spot{79, 22}}) {
        const ModelCell& c = s.at(corner.x, corner.y);
        EXPECT_TRUE(c.bg == LIGHT_GREY && (c.fg == BLACK || c.ch == U' '))
            << corner.x << "," << corner.y;
    }
}

// Steps from the start onto each floor cell beside it and back; the world acts on the press.
void walk_and_back(Game& g, bool kitty) {
    struct Move {
        const char* key;
        const char* back;
        const KittyKey& kitty_key;
        const KittyKey& kitty_back;
        int dx, dy;
    };
    const Move moves[] = {{LEGACY_RIGHT, LEGACY_LEFT, KITTY_RIGHT, KITTY_LEFT, 1, 0},
                          {LEGACY_DOWN, LEGACY_UP, KITTY_DOWN, KITTY_UP, 0, 1},
                          {LEGACY_LEFT, LEGACY_RIGHT, KITTY_LEFT, KITTY_RIGHT, -1, 0},
                          {LEGACY_UP, LEGACY_DOWN, KITTY_UP, KITTY_DOWN, 0, -1}};
    const Spot start = player(g.screen);
    const char* last = nullptr;
    int walked = 0;
    for (const Move& m : moves) {
        const Spot next{start.x + m.dx, start.y + m.dy};
        if (!floor_at(g.screen, next))
            continue;
        if (kitty) {
            g.tap(m.kitty_key);
        } else {
            // A second stroke of the key just struck would pass for the terminal's auto-repeat;
            // a stroke of a key the world ignores ends that hold.
            if (last == m.key)
                g.pty.send("z");
            g.pty.send(m.key);
        }
        ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return player(s) == next; }))
            << dump(g.screen);
        if (kitty)
            g.tap(m.kitty_back);
        else
            g.pty.send(m.back);
        ASSERT_TRUE(g.wait_for([&](const ScreenModel& s) { return player(s) == start; }))
            << dump(g.screen);
        last = m.back;
        ++walked;
    }
    EXPECT_GE(walked, 1) << "the start lies in a room with floor beside it" << dump(g.screen);
    EXPECT_TRUE(shows_world(g.screen));
}

TEST(PtyWorld, EnterStartsAGameAndArrowsWalkThePlayer) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.pty.send("\r");
    ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
    expect_new_world(g.screen);

    walk_and_back(g, false);
}

TEST(PtyWorld, KittyEnterStartsAGameOnItsRelease) {
    Game g;
    if (!g.start(true))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.pty.send(KITTY_ENTER.press);
    g.read_for(HOLD_MS);
    EXPECT_TRUE(shows(g.screen, lines(TITLE_SCREEN))) << dump(g.screen);
    g.pty.send(KITTY_ENTER.release);
    ASSERT_TRUE(g.wait_for(shows_world)) << dump(g.screen);
    expect_new_world(g.screen);
    walk_and_back(g, true);
}

TEST(PtyResize, ATooSmallTerminalShowsTheNoticeAndTheRightSizeRepaints) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);

    // Each size with the notice's first row and its rows from there; every other row is blank.
    struct Size {
        int cols, rows, top;
        std::vector<std::string> notice;
    };
    const Size sizes[] = {
        {70, 20, 9, {"           Please enlarge the terminal to 80x25 (now 70x20)"}},
        {80, 24, 11, {"                Please enlarge the terminal to 80x25 (now 80x24)"}},
        {20, 5, 1, {" Please enlarge the", " terminal to 80x25", "     (now 20x5)"}},
        {6, 2, 0, {" now", " 6x2"}},
    };
    for (const Size& size : sizes) {
        g.resize(size.cols, size.rows);
        const auto shown = [&](const ScreenModel& s) {
            for (int y = 0; y < size.rows; ++y) {
                const int i = y - size.top;
                if (row(s, y) !=
                    (i >= 0 && i < int(size.notice.size()) ? size.notice[size_t(i)] : ""))
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(g.wait_for(shown)) << size.cols << "x" << size.rows << dump(g.screen);
    }

    g.resize(COLS, ROWS);
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);

    // A larger terminal shows the screen centred.
    g.resize(100, 31);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) {
        return shows(s, lines(TITLE_SCREEN), 10, 3);
    })) << dump(g.screen);
}

TEST(PtyResize, KeysWhileTheNoticeShowsDoNothing) {
    Game g;
    if (!g.start(true))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.resize(70, 20);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) {
        return row(s, 9).find("(now 70x20)") != std::string::npos;
    })) << dump(g.screen);
    g.tap(KITTY_H);
    g.read_for(200);
    g.resize(COLS, ROWS);
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.read_for(200);
    EXPECT_TRUE(shows(g.screen, lines(TITLE_SCREEN))) << dump(g.screen);
}

// After the program ended: the user's settings, the main screen, the cursor, autowrap, no
// keyboard mode and no open synchronized update.
void expect_restored(Game& g, bool kitty) {
    EXPECT_TRUE(same_termios(g.pty.initial, g.pty.current()));
    const std::string tail = after_last_frame(g.pty.output);
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << "the cursor shows again";
    EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos) << "the main screen is back";
    if (kitty) {
        EXPECT_NE(tail.find("\x1b[<u"), std::string::npos) << "the flags are popped";
    }
    EXPECT_FALSE(g.screen.alternate);
    EXPECT_TRUE(g.screen.mode(25));
    EXPECT_TRUE(g.screen.mode(7));
    for (int mode : {1003, 1006, 9001, 2026})
        EXPECT_FALSE(g.screen.mode(mode)) << mode;
    EXPECT_TRUE(g.screen.kitty_alt.empty());
    EXPECT_TRUE(g.screen.kitty_main.empty());
}

// The ways out, each of which must leave the terminal as the program found it.
struct ExitCase {
    const char* name;
    bool kitty;
    const char* bytes; // sent to the program, or null
    int sig;           // sent to the program, or 0
};

class PtyExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PtyExit, EndsWithStatusZeroAndRestoresTheTerminal) {
    const ExitCase& c = GetParam();
    Game g;
    if (!g.start(c.kitty))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    ASSERT_EQ(g.screen.kitty_flags(), c.kitty ? 15 : 0);

    if (c.bytes)
        g.pty.send(c.bytes);
    if (c.sig)
        g.pty.signal(c.sig);
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    g.feed();
    EXPECT_EQ(g.pty.exit_status, 0) << last_words(g.pty.output);
    expect_restored(g, c.kitty);
}

// One status for every way of quitting; a SIGPIPE is a lost terminal, which ends quietly too.
const ExitCase EXIT_CASES[] = {
    {"CtrlCByte", false, "\x03", 0},         {"KittyCtrlC", true, "\x1b[99;5u", 0},
    {"Hangup", false, nullptr, SIGHUP},      {"KittyHangup", true, nullptr, SIGHUP},
    {"Terminate", false, nullptr, SIGTERM},  {"KittyTerminate", true, nullptr, SIGTERM},
    {"Interrupt", false, nullptr, SIGINT},   {"Quit", false, nullptr, SIGQUIT},
    {"BrokenPipe", false, nullptr, SIGPIPE}, {"KittyBrokenPipe", true, nullptr, SIGPIPE},
};

INSTANTIATE_TEST_SUITE_P(Ways, PtyExit, ::testing::ValuesIn(EXIT_CASES),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PtyFlood, AMebibyteOfRandomInputNeitherCrashesNorHangsTheProgram) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);

    // The terminal's own signal keys would end or stop the program: those are not garbage.
    const cc_t* cc = g.pty.initial.c_cc;
    std::mt19937 rng(20240613);
    std::string bytes(size_t(1) << 20, '\0');
    for (char& b : bytes) {
        b = char(rng() & 0xFF);
        if (cc_t(b) == cc[VINTR] || cc_t(b) == cc[VQUIT] || cc_t(b) == cc[VSUSP])
            b = 'x';
    }
    g.pty.send(bytes);
    g.read_for(300);
    ASSERT_TRUE(g.pty.running()) << last_words(g.pty.output);

    // Still listening: a final byte ends any sequence the garbage left open, then the program
    // answers a key with a frame and a signal with a clean exit. The garbage may have left the
    // game paused (a P, an Escape, a lost focus), where other keys are dropped: P answers with a
    // frame either way, pausing or resuming.
    g.pty.send("~");
    g.read_for(200);
    const int frames = g.screen.sync_ends;
    g.pty.send("p");
    EXPECT_TRUE(g.wait_for([&](const ScreenModel& s) { return s.sync_ends > frames; }));
    g.pty.signal(SIGTERM);
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    EXPECT_EQ(g.pty.exit_status, 0);
    EXPECT_TRUE(same_termios(g.pty.initial, g.pty.current()));
}

// Signals whose default action ends the process: the terminal is restored first, then the
// signal ends the process as it would have.
struct KillCase {
    const char* name;
    bool kitty;
    int sig;
};

class PtyKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(PtyKilled, RestoresTheTerminalAndDiesOfTheSignal) {
    const KillCase& c = GetParam();
    Game g;
    if (!g.start(c.kitty))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.pty.signal(c.sig);
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    g.feed();
    EXPECT_EQ(g.pty.exit_status, 128 + c.sig) << last_words(g.pty.output);
    expect_restored(g, c.kitty);
}

const KillCase KILL_CASES[] = {
    {"User1", false, SIGUSR1},
    {"KittyUser1", true, SIGUSR1},
    {"Alarm", false, SIGALRM},
    {"KittyRealTime", true, SIGRTMIN + 3},
};

INSTANTIATE_TEST_SUITE_P(Signals, PtyKilled, ::testing::ValuesIn(KILL_CASES),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.name);
                         });

// A quit that comes while the exit already runs must not change the status.
TEST(PtyExitStatus, HangupsDuringTheExitLeaveTheStatusAlone) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.pty.signal(SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (g.pty.running() && std::chrono::steady_clock::now() < end) {
        g.pty.signal(SIGHUP);
        g.pty.read_for(1);
    }
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    EXPECT_EQ(g.pty.exit_status, 0);
    EXPECT_TRUE(same_termios(g.pty.initial, g.pty.current()));
}

// The terminal stops reading: the program's output fills the pseudo-terminal and its write
// cannot finish. A quit must still end it at once.
struct StallCase {
    const char* name;
    bool kitty;
    const char* bytes;
    int sig;
};

class PtyStalled : public ::testing::TestWithParam<StallCase> {};

TEST_P(PtyStalled, AQuitEndsTheProgramAtOnce) {
    const StallCase& c = GetParam();
    Game g;
    if (!g.start(c.kitty))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    // Every resize repaints the whole screen; nothing is read from here on.
    for (int i = 0; i < 150; ++i) {
        g.pty.resize(i % 2 ? 90 : 80, i % 2 ? 30 : 25);
        usleep(5000);
    }
    usleep(300 * 1000);
    ASSERT_TRUE(g.pty.running());
    if (c.bytes)
        g.pty.send(c.bytes);
    if (c.sig)
        g.pty.signal(c.sig);
    // Well above the 100 ms it takes, for a loaded machine; a stuck program never ends.
    ASSERT_TRUE(g.pty.wait_exit_unread(2000)) << "still writing to a terminal nobody reads";
    EXPECT_EQ(g.pty.exit_status, 0);
    EXPECT_TRUE(same_termios(g.pty.initial, g.pty.current()));
}

const StallCase STALL_CASES[] = {
    {"Terminate", false, nullptr, SIGTERM},
    {"Hangup", false, nullptr, SIGHUP},
    {"CtrlCByte", false, "\x03", 0},
    {"KittyCtrlC", true, "\x1b[99;5u", 0},
};

INSTANTIATE_TEST_SUITE_P(Ways, PtyStalled, ::testing::ValuesIn(STALL_CASES),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                             return std::string(info.param.name);
                         });

// st takes the kitty query for "restore cursor": asked on the main screen, it would move the
// user's cursor, which the alternate screen then saves and gives back at the exit.
TEST(PtyKeyboard, TheQueriesAreSentOnlyOnTheAlternateScreen) {
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        Game g;
        if (!g.start(kitty))
            GTEST_SKIP() << NO_PTY;
        ASSERT_TRUE(g.wait_title()) << dump(g.screen);
        const std::string& out = g.pty.output;
        const size_t alternate = out.find("\x1b[?1049h");
        ASSERT_NE(alternate, std::string::npos);
        const size_t query = out.find("\x1b[?u");
        ASSERT_NE(query, std::string::npos);
        EXPECT_LT(alternate, query);
        EXPECT_LT(alternate, out.find("\x1b[c"));
        EXPECT_EQ(out.find("\x1b[c", out.find("\x1b[c") + 1), std::string::npos) << "asked once";
    }
}

// Reads until the program has asked for the device attributes.
bool wait_for_query(Game& g) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (g.pty.output.find("\x1b[c") == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        g.pty.read_for(5);
    }
    return true;
}

// The answers are already waiting when the program, stopped meanwhile, comes back after its
// time for them is up.
TEST(PtyKeyboard, AnswersWaitingPastTheTimeoutStillCount) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(wait_for_query(g));
    g.pty.signal(SIGSTOP);
    g.pty.send("\x1b[?0u\x1b[?62;c");
    usleep(600 * 1000);
    g.pty.signal(SIGCONT);
    // From here on answered as kitty; the queries already answered by hand stay so.
    g.pty.scanned = g.pty.output.size();
    g.pty.answer_kitty = true;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    EXPECT_EQ(g.screen.kitty_flags(), 15);
    EXPECT_FALSE(g.screen.mode(9001));
    g.pty.signal(SIGTERM);
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
}

// Keys typed ahead arrive in the same read as the answer and must not be lost.
TEST(PtyKeyboard, KeysTypedRightAfterTheAnswerAreKept) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(wait_for_query(g));
    g.pty.send("\x1b[?62;ch");
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return shows_page(s, PAGES[0]); }))
        << dump(g.screen);
}

// A signal while the keyboard is being asked about: only the screen has been changed yet, and
// only the screen is put back.
TEST(PtyKilledEarly, DuringTheKeyboardQueryUndoesOnlyWhatWasEntered) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(wait_for_query(g));
    g.pty.signal(SIGUSR1);
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    g.feed();
    EXPECT_EQ(g.pty.exit_status, 128 + SIGUSR1);
    EXPECT_TRUE(same_termios(g.pty.initial, g.pty.current()));
    const std::string tail = g.pty.output.substr(g.pty.output.find("\x1b[c"));
    EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(tail.find("9001"), std::string::npos) << "never entered";
    EXPECT_EQ(tail.find("\x1b[<u"), std::string::npos) << "never pushed";
    EXPECT_FALSE(g.screen.alternate);
    EXPECT_TRUE(g.screen.mode(25));
    EXPECT_TRUE(g.screen.mode(7));
}

// A key let go just after Ctrl+C: kitty reports the release under the flags it had, after the
// game popped them. The game takes it in while input is still raw; the shell would echo it.
TEST(PtyKitty, AReleaseInFlightAtTheExitDoesNotReachTheShell) {
    Game g;
    if (!g.start(true))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    const size_t before = g.pty.output.size();
    g.pty.send("\x1b[99;5u");
    g.pty.read_for(WAIT_MS, "\x1b[<u");
    ASSERT_NE(g.pty.output.find("\x1b[<u", before), std::string::npos);
    usleep(5000);
    g.pty.send("\x1b[57442;5:3u");
    ASSERT_TRUE(g.pty.wait_exit(WAIT_MS));
    EXPECT_EQ(g.pty.exit_status, 0);
    EXPECT_EQ(g.pty.output.find("57442", before), std::string::npos) << "echoed by the shell";
}

// More than the decoder's buffer of a sequence that never ends, then a pause: what comes after
// the pause is input again.
TEST(PtyInput, AnOverlongSequenceEndsWithAPause) {
    Game g;
    if (!g.start(false))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.pty.send("\x1b[" + std::string(100, '1'));
    g.read_for(300);
    g.pty.send("h");
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) { return shows_page(s, PAGES[0]); }))
        << dump(g.screen);
}

// A key held while the game pauses is let go without acting: H released while the notice shows
// must not open the encyclopedia behind it. The backend lets go with KEYS_CANCELLING, and the
// scenes leave such releases alone.
TEST(PtyResize, AKeyHeldIntoThePauseDoesNotActOnTheHiddenScreen) {
    Game g;
    if (!g.start(true))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.pty.send(KITTY_H.press);
    g.read_for(100);
    g.resize(70, 20);
    ASSERT_TRUE(g.wait_for([](const ScreenModel& s) {
        return row(s, 9).find("(now 70x20)") != std::string::npos;
    })) << dump(g.screen);
    g.pty.send(KITTY_H.release);
    g.read_for(100);
    g.resize(COLS, ROWS);
    ASSERT_TRUE(g.wait_title()) << dump(g.screen);
    g.read_for(300);
    EXPECT_TRUE(shows(g.screen, lines(TITLE_SCREEN))) << dump(g.screen);
}

// Where the game cannot run, it says why before touching the terminal, and exits with 1.
struct RefusalCase {
    const char* name;
    std::vector<std::string> env;
    bool controlling;
    const char* message;
};

class PtyRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PtyRefused, SaysWhyAndExitsWithOne) {
    const RefusalCase& c = GetParam();
    PtySession pty;
    pty.controlling = c.controlling;
    std::vector<std::string> env = CHILD_ENV;
    env.insert(env.end(), c.env.begin(), c.env.end());
    if (!pty.start({SPARKBUNNIES_BINARY}, COLS, ROWS, env))
        GTEST_SKIP() << NO_PTY;
    ASSERT_TRUE(pty.wait_exit(WAIT_MS));
    EXPECT_EQ(pty.exit_status, 1);
    EXPECT_NE(pty.output.find(c.message), std::string::npos) << pty.output;
    EXPECT_EQ(pty.output.find("\x1b["), std::string::npos) << "nothing sent to the terminal";
    EXPECT_TRUE(same_termios(pty.initial, pty.current()));
}

const RefusalCase REFUSAL_CASES[] = {
    {"DumbTerminal", {"TERM=dumb"}, true, "sparkbunnies: TERM=dumb cannot move the cursor"},
    {"NoTerm", {"TERM"}, true, "sparkbunnies: TERM is not set"},
    {"EmptyTerm", {"TERM="}, true, "sparkbunnies: TERM is not set"},
    {"NoControllingTerminal",
     {},
     false,
     "sparkbunnies: the terminal is not this process's "
     "controlling terminal"},
};

INSTANTIATE_TEST_SUITE_P(Starts, PtyRefused, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
