#include "engine/terminal/terminal_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_model.h"

namespace {

std::string enter(bool kitty) {
    char buf[MAX_MODE_SEQUENCE];
    return {buf, build_enter_sequence(kitty, buf, sizeof buf)};
}
std::string leave(bool kitty) {
    char buf[MAX_MODE_SEQUENCE];
    return {buf, build_leave_sequence(kitty, buf, sizeof buf)};
}

TEST(TerminalModes, EnteringSetsEveryModeOnTheAlternateScreen) {
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        ScreenModel m(80, 25);
        m.feed("shell prompt");
        m.feed(enter(kitty));
        EXPECT_TRUE(m.unknown.empty());
        EXPECT_TRUE(m.alternate);
        EXPECT_FALSE(m.mode(25));
        EXPECT_FALSE(m.mode(7));
        EXPECT_TRUE(m.mode(1004)) << "focus reports, for the pause behind another window";
        // No screen uses the mouse: the player keeps selecting text with it.
        for (int mouse : {1000, 1002, 1003, 1006})
            EXPECT_FALSE(m.mode(mouse)) << mouse;
        EXPECT_EQ(m.kitty_flags(), kitty ? 15 : 0);
        EXPECT_EQ(m.mode(9001), !kitty);
        EXPECT_TRUE(m.kitty_main.empty());
    }
}

// Until the terminal says which flags it took, kitty key reports without an event type are
// strokes, whose releases a held key would get made up by a timeout.
TEST(TerminalModes, KittyFlagsAreAskedForAgainOncePushed) {
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        ScreenModel m(80, 25);
        m.feed(enter(kitty));
        EXPECT_EQ(m.queries, kitty ? std::vector<std::string>{"?u"} : std::vector<std::string>{});
        const std::string out = enter(kitty);
        if (kitty) {
            EXPECT_GT(out.find("\x1b[?u"), out.find("\x1b[>15u"));
        }
    }
}

TEST(TerminalModes, LeavingRestoresTheShellsTerminal) {
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        ScreenModel m(80, 25);
        m.feed("shell prompt");
        m.feed(enter(kitty));
        // Left in the middle of a coloured, synchronized frame, as a crash would.
        m.feed("\x1b[?2026h\x1b[31;44mhalf a fra");
        m.feed(leave(kitty));
        EXPECT_TRUE(m.unknown.empty());
        EXPECT_FALSE(m.alternate);
        EXPECT_EQ(m.row_text(0).substr(0, 12), "shell prompt");
        for (int mode : {25, 7, 1003, 1004, 1006, 9001, 2026})
            EXPECT_EQ(m.mode(mode), mode == 25 || mode == 7) << mode;
        EXPECT_TRUE(m.kitty_alt.empty());
        EXPECT_TRUE(m.kitty_main.empty());
        EXPECT_EQ(m.fg, ModelColour{});
        EXPECT_EQ(m.bg, ModelColour{});
    }
}

// A frame cut short anywhere, by a signal or by throwing away what a stalled terminal had not
// read yet: the way out must still reach the terminal as sequences of their own.
TEST(TerminalModes, LeavingEndsAnEscapeTheCutLeftOpen) {
    const char* const cuts[] = {
        "\x1b[?2026h\x1b[31;4", // inside a colour
        "\x1b[?2026h\x1b[12;",  // inside a cursor move
        "\x1b[?2026h\x1b",      // right after an Escape
        "\x1b[?2026h\x1b[?20",  // inside a mode
        "\x1b[?2026h\xe2\x96",  // inside a glyph
    };
    for (bool kitty : {false, true})
        for (const char* cut : cuts) {
            SCOPED_TRACE(std::string(kitty ? "kitty " : "legacy ") + (cut + 8));
            ScreenModel m(80, 25);
            m.feed("shell prompt");
            m.feed(enter(kitty));
            m.feed(cut);
            m.feed(leave(kitty));
            EXPECT_FALSE(m.alternate);
            EXPECT_TRUE(m.mode(25));
            EXPECT_TRUE(m.mode(7));
            EXPECT_FALSE(m.mode(2026));
            EXPECT_TRUE(m.kitty_alt.empty());
            EXPECT_EQ(m.row_text(0).substr(0, 12), "shell prompt");
        }
}

TEST(TerminalModes, LeavingUndoesTheStepsInReverseOrder) {
    for (bool kitty : {false, true}) {
        const std::string out = leave(kitty);
        size_t last = 0;
        for (size_t step = MODE_COUNT; step-- > 0;) {
            const size_t at = out.find(terminal_mode(step, kitty).leave);
            ASSERT_NE(at, std::string::npos) << step;
            EXPECT_GE(at, last) << step;
            last = at;
        }
    }
}

std::string enter_modes(unsigned steps, bool kitty) {
    char buf[MAX_MODE_SEQUENCE];
    return {buf, build_enter_modes(steps, kitty, buf, sizeof buf)};
}
std::string leave_modes(unsigned steps, bool kitty) {
    char buf[MAX_MODE_SEQUENCE];
    return {buf, build_leave_modes(steps, kitty, buf, sizeof buf)};
}

// The way out of a start cut short undoes only what got in: leaving an alternate screen never
// entered would move the user's cursor.
TEST(TerminalModes, LeavingPartOfTheWayUndoesOnlyThoseSteps) {
    EXPECT_EQ(leave_modes(0, false), "");
    EXPECT_EQ(leave_modes(0, true), "");
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        ScreenModel m(80, 25);
        m.feed("shell prompt");
        m.feed(enter_modes(SCREEN_MODES, kitty));
        EXPECT_TRUE(m.alternate);
        EXPECT_EQ(m.kitty_flags(), 0);
        EXPECT_FALSE(m.mode(9001));
        const std::string out = leave_modes(SCREEN_MODES, kitty);
        EXPECT_EQ(out.find("\x1b[<u"), std::string::npos);
        EXPECT_EQ(out.find("9001"), std::string::npos);
        m.feed(out);
        EXPECT_TRUE(m.unknown.empty());
        EXPECT_FALSE(m.alternate);
        EXPECT_TRUE(m.mode(25));
        EXPECT_TRUE(m.mode(7));
        EXPECT_EQ(m.row_text(0).substr(0, 12), "shell prompt");
    }
    const std::string keyboard_only = leave_modes(mode_bit(MODE_KEYBOARD), true);
    EXPECT_NE(keyboard_only.find("\x1b[<u"), std::string::npos);
    EXPECT_EQ(keyboard_only.find("1049"), std::string::npos);
}

// The start enters the screen first and the keyboard later: together that is the whole way in.
TEST(TerminalModes, TheStepsTogetherAreTheWholeWay) {
    for (bool kitty : {false, true}) {
        EXPECT_EQ(enter_modes(SCREEN_MODES, kitty) + enter_modes(mode_bit(MODE_KEYBOARD), kitty) +
                      CLEAR_SCREEN,
                  enter(kitty));
        EXPECT_EQ(leave_modes(ALL_MODES, kitty), leave(kitty));
    }
}

TEST(TerminalModes, TooSmallBufferBuildsNothing) {
    char buf[8];
    EXPECT_EQ(build_enter_sequence(true, buf, sizeof buf), 0u);
    EXPECT_EQ(build_leave_sequence(true, buf, sizeof buf), 0u);
}

TEST(TerminalModes, RawInputKeepsSignalsAndEverythingElseOfTheUsersSettings) {
    termios user{};
    user.c_iflag = ICRNL | IXON | BRKINT | IUTF8;
    user.c_oflag = OPOST | ONLCR;
    user.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
    user.c_cflag = CS7 | PARENB | CREAD;
    user.c_cc[VINTR] = 3;
    user.c_cc[VSUSP] = 26;
    cfsetispeed(&user, B38400);
    const termios raw = raw_termios(user);
    EXPECT_EQ(raw.c_iflag, tcflag_t(IUTF8));
    EXPECT_EQ(raw.c_oflag, tcflag_t(ONLCR));
    EXPECT_EQ(raw.c_lflag, tcflag_t(ISIG | ECHOE));
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CREAD), tcflag_t(CS8 | CREAD));
    EXPECT_EQ(raw.c_cc[VINTR], 3);
    EXPECT_EQ(raw.c_cc[VSUSP], 26);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetispeed(&raw), speed_t(B38400));
    // A terminal whose signal keys were off gets them: Ctrl+C must end the game.
    user.c_lflag = 0;
    EXPECT_TRUE(raw_termios(user).c_lflag & ISIG);
}

// The title carries text the program chose, which may hold a file's name: nothing in it may end
// the sequence early or reach the terminal as a control.
TEST(TerminalModes, TitleIsOneEscapedOperatingSystemCommand) {
    const struct {
        const char* text;
        std::string sequence;
    } cases[] = {
        {"Sparkbunnies - replay 2x", "\x1b]2;Sparkbunnies - replay 2x\x1b\\"},
        {"a\x07"
         "b\x1b\\c\x9c",
         "\x1b]2;a\\x07b\\x1b\\\\c\\x9c\x1b\\"},
        {nullptr, "\x1b]2;\x1b\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(title_sequence(c.text), c.sequence);
    EXPECT_LT(title_sequence(std::string(1000, 'x').c_str()).size(), size_t(200));
    EXPECT_STREQ(TITLE_PUSH, "\x1b[22;2t");
}

} // namespace
