/*
 * Checks the terminal model by feeding it short byte strings and comparing cells, cursor, modes
 * and the lists of queries and unknown input. The models are only a few cells wide, so whole rows
 * can be written out in full. Several tests also expect unknown to be empty, which shows that each
 * sequence was handled and not merely recorded.
 */
#include "support/screen_model.h"

#include <gtest/gtest.h>

namespace {

// Columns count from 0 here: ab fills 2 and 3, two to the right of 4 puts c in 6, and one to the
// right of 7 puts d in 8.
TEST(ScreenModel, PlacesTextAtCursorMoves) {
    ScreenModel m(10, 3);
    m.feed("\x1b[2;3Hab\x1b[2Cc\x1b[Cd\x1b[1;1He");
    EXPECT_EQ(m.row_text(0), "e         ");
    EXPECT_EQ(m.row_text(1), "  ab  c d ");
    EXPECT_EQ(m.cursor_x, 1);
    EXPECT_TRUE(m.unknown.empty());
}

TEST(ScreenModel, DecodesUtf8) {
    ScreenModel m(4, 1);
    m.feed("\xe2\x97\x8b\xc3\xa9\xe2\x96\x88x");
    EXPECT_EQ(m.at(0, 0).ch, U'○');
    EXPECT_EQ(m.at(1, 0).ch, U'é');
    EXPECT_EQ(m.at(2, 0).ch, U'█');
    EXPECT_EQ(m.at(3, 0).ch, U'x');
}

// Three bytes were announced and only two came, so the y ends the first character and still
// appears itself; 0xff cannot start a character.
TEST(ScreenModel, MalformedUtf8BecomesReplacementCharacters) {
    ScreenModel m(3, 1);
    m.feed("\xe2\x97y\xff");
    EXPECT_EQ(m.at(0, 0).ch, U'\uFFFD');
    EXPECT_EQ(m.at(1, 0).ch, U'y');
    EXPECT_EQ(m.at(2, 0).ch, U'\uFFFD');
}

TEST(ScreenModel, InterpretsSgrColours) {
    struct Case {
        const char* bytes;
        ModelColour fg;
        ModelColour bg;
    };
    const Case cases[] = {
        {"\x1b[31;47m", model_indexed(1), model_indexed(7)},
        {"\x1b[94;104m", model_indexed(12), model_indexed(12)},
        {"\x1b[38;2;170;0;0;48;2;85;255;85m", model_rgb(170, 0, 0), model_rgb(85, 255, 85)},
        {"\x1b[38;5;200m", model_indexed(200), {}},
        {"\x1b[31m\x1b[0m", {}, {}},
        {"\x1b[31;41m\x1b[39m", {}, model_indexed(1)},
        {"\x1b[31;41m\x1b[m", {}, {}},
    };
    for (const Case& c : cases) {
        ScreenModel m(2, 1);
        m.feed(c.bytes);
        m.feed("x");
        // + 1 leaves the Escape byte out of the failure message.
        EXPECT_EQ(m.at(0, 0).fg, c.fg) << c.bytes + 1;
        EXPECT_EQ(m.at(0, 0).bg, c.bg) << c.bytes + 1;
        EXPECT_TRUE(m.unknown.empty()) << c.bytes + 1;
    }
}

TEST(ScreenModel, EraseUsesTheCurrentBackground) {
    ScreenModel m(3, 2);
    m.feed("abcdef\x1b[41m\x1b[2J");
    EXPECT_EQ(m.at(2, 1), (ModelCell{U' ', {}, model_indexed(1)}));
    m.feed("\x1b[0m\x1b[1;1Hxyz\x1b[1;2H\x1b[K");
    EXPECT_EQ(m.row_text(0), "x  ");
}

TEST(ScreenModel, AutowrapOnWrapsAndOffOverwritesTheLastColumn) {
    ScreenModel on(3, 2);
    on.feed("abcd");
    EXPECT_EQ(on.row_text(0), "abc");
    EXPECT_EQ(on.row_text(1), "d  ");

    ScreenModel off(3, 2);
    off.feed("\x1b[?7labcd");
    EXPECT_EQ(off.row_text(0), "abd");
    EXPECT_EQ(off.row_text(1), "   ");
}

TEST(ScreenModel, AlternateScreenKeepsTheMainScreenAndItsOwnKittyStack) {
    ScreenModel m(4, 1);
    m.feed("main\x1b[?1049h");
    EXPECT_TRUE(m.alternate);
    EXPECT_EQ(m.row_text(0), "    ");
    // Pushes on the alternate screen's stack; the pop before leaving empties it again, and the
    // main stack is not touched.
    m.feed("\x1b[>11ualt");
    EXPECT_EQ(m.kitty_flags(), 11);
    m.feed("\x1b[<u\x1b[?1049l");
    EXPECT_FALSE(m.alternate);
    EXPECT_EQ(m.row_text(0), "main");
    EXPECT_EQ(m.kitty_flags(), 0);
    EXPECT_TRUE(m.kitty_alt.empty());
}

TEST(ScreenModel, TracksPrivateModesQueriesAndSynchronizedUpdates) {
    ScreenModel m(2, 1);
    EXPECT_TRUE(m.mode(25));
    EXPECT_FALSE(m.mode(1003));
    m.feed("\x1b[?25l\x1b[?1003h\x1b[?1006h\x1b[?2026h\x1b[?2026l\x1b[?u\x1b[c");
    EXPECT_FALSE(m.mode(25));
    EXPECT_TRUE(m.mode(1003));
    EXPECT_TRUE(m.mode(1006));
    EXPECT_EQ(m.sync_begins, 1);
    EXPECT_EQ(m.sync_ends, 1);
    EXPECT_EQ(m.queries, (std::vector<std::string>{"?u", "c"}));
    // The model handles neither this request nor a bell outside a title, so each adds one entry.
    m.feed("\x1b[5n\x07");
    EXPECT_EQ(m.unknown.size(), 2u);
}

} // namespace

// A title set in the middle of a frame, by either terminator, leaves the screen as it was.
TEST(ScreenModel, ATitleChangesNothingOnTheScreen) {
    for (const char* title : {"\x1b]2;Sparkbunnies - replay 1x\x1b\\", "\x1b]2;x\x07"}) {
        ScreenModel s(10, 2);
        s.feed(std::string("ab") + title + "cd");
        EXPECT_EQ(s.row_text(0), "abcd      ") << title;
        // front() is evaluated only when the check fails, so there is an entry to show.
        EXPECT_TRUE(s.unknown.empty()) << s.unknown.front();
    }
}
