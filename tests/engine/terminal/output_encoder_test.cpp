/*
 * Checks the bytes the output encoder sends, mainly by playing them into a model of a terminal and
 * comparing the model's cells with the screen that was encoded. A test typically builds an encoder
 * with make_encoder, alters a Screen, lets frame() encode the difference, feeds the result to a
 * ScreenModel and asks shows() for a verdict. Other tests look at the bytes themselves: their
 * number, their colour sequences or their exact content. The encoder remembers what it last sent
 * and the model what it was last fed, so frames must be fed in the order they were encoded, and
 * both must be resized together.
 */
#include "engine/terminal/output_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_model.h"

namespace {

struct Mode {
    ColourMode colours;
    GlyphSet glyphs;
    const char* name;
};
// Tests pick entries by position, for instance MODES[1] for ASCII glyphs and MODES[2] for 24-bit
// colours, so reordering this table changes what they check.
const Mode MODES[] = {
    {ColourMode::ANSI16, GlyphSet::UTF8, "16 colours, UTF-8"},
    {ColourMode::ANSI16, GlyphSet::ASCII, "16 colours, ASCII"},
    {ColourMode::TRUECOLOR, GlyphSet::UTF8, "24-bit, UTF-8"},
    {ColourMode::TRUECOLOR, GlyphSet::ASCII, "24-bit, ASCII"},
};

// What each colour index must look like, written out rather than derived from the encoder:
// the ANSI colour as the model numbers it (bright ones 8..15) and the VGA colour.
struct Look {
    uint8_t ansi;
    uint8_t r, g, b;
};
const Look LOOKS[COLOUR_COUNT] = {
    {0, 0, 0, 0},       // black
    {9, 255, 85, 85},   // light red
    {10, 85, 255, 85},  // light green
    {11, 255, 255, 85}, // yellow
    {12, 85, 85, 255},  // light blue
    {1, 170, 0, 0},     // dark red
    {14, 85, 255, 255}, // light cyan
    {7, 170, 170, 170}, // light grey
};

// The index is used unchecked; the screens built here keep it in range by masking with 7 or taking
// it modulo 8.
ModelColour expected_colour(uint8_t index, ColourMode colours) {
    const Look& l = LOOKS[index];
    return colours == ColourMode::TRUECOLOR ? model_rgb(l.r, l.g, l.b) : model_indexed(l.ansi);
}

char32_t expected_glyph(uint8_t ch, GlyphSet glyphs) {
    if (glyphs == GlyphSet::UTF8)
        return cp437_glyph(ch);
    // In ASCII the bytes 0x20 to 0x7E stand for themselves and the rest become a question mark:
    // 'A' stays 'A', while 0xDB and 0x00 both give '?'.
    return ch >= 0x20 && ch < 0x7F ? char32_t(ch) : U'?';
}

struct Screen {
    std::vector<Cell> cells = std::vector<Cell>(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    // The view points into cells, so it holds only while this Screen lives and its vector is not
    // resized.
    CellBuffer view() {
        return CellBuffer{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, cells.data(), {}, false, SCREEN_WIDTH};
    }
    Cell& at(int x, int y) {
        return cells[size_t(y) * SCREEN_WIDTH + size_t(x)];
    }
};

// Every byte value and every colour pair turn up somewhere.
Screen patterned() {
    Screen s;
    // The byte is the cell's running number modulo 256, so all 256 values have appeared by column
    // 15 of row 3. At (10, 2) the cell gets byte 170, background 3 + 2 = 5 and foreground 2 + 4 =
    // 6. Cell's initialiser takes the background before the foreground, here and in the tests
    // below.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            s.at(x, y) = Cell{uint8_t(x + y * SCREEN_WIDTH), uint8_t((x / 3 + y) & 7),
                              uint8_t((x / 5 + 2 * y) & 7), 0};
    return s;
}

// The size comes after the modes, and setting it also fixes origin_x and origin_y, which tests
// read before any frame is encoded.
std::unique_ptr<OutputEncoder> make_encoder(const Mode& mode, int w = 80, int h = 25) {
    auto e = std::make_unique<OutputEncoder>();
    encoder_init(*e, mode.colours, mode.glyphs);
    encoder_resize(*e, w, h);
    return e;
}

// The result is a view into the encoder's own buffer, so it is good only until the next encode.
// The call also counts the screen as sent: a frame that is encoded and then dropped is not encoded
// again.
std::string_view frame(OutputEncoder& e, Screen& s) {
    const size_t n = encode_frame(e, s.view());
    return {e.out.data(), n};
}

::testing::AssertionResult shows(const ScreenModel& m, Screen& s, const Mode& mode, int ox,
                                 int oy) {
    // A sequence the model could not interpret fails at once, even if the cells happen to match.
    if (!m.unknown.empty())
        return ::testing::AssertionFailure() << "unknown " << m.unknown[0];
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            ModelCell want{};
            // (ox, oy) is where the game's top left cell sits on the terminal. With an origin of
            // (10, 2), terminal cell (12, 5) is compared with screen cell (2, 3), while (9, 5)
            // gives sx = -1, lies in the margin and must look like a default ModelCell.
            const int sx = x - ox, sy = y - oy;
            if (sx >= 0 && sy >= 0 && sx < SCREEN_WIDTH && sy < SCREEN_HEIGHT) {
                const Cell& c = s.at(sx, sy);
                want = {expected_glyph(c.ch, mode.glyphs), expected_colour(c.fg, mode.colours),
                        expected_colour(c.bg, mode.colours)};
            }
            // A blank shows only its background, so its foreground may be anything.
            ModelCell got = m.at(x, y);
            if (got.ch == U' ' && want.ch == U' ')
                got.fg = want.fg;
            if (!(got == want))
                return ::testing::AssertionFailure()
                       << "terminal cell (" << x << ", " << y << ") shows U+" << std::hex
                       << uint32_t(m.at(x, y).ch) << ", want U+" << uint32_t(want.ch)
                       << " (or its colours differ)";
        }
    return ::testing::AssertionSuccess();
}

TEST(OutputEncoder, FirstFrameReproducesEveryCell) {
    for (const Mode& mode : MODES) {
        SCOPED_TRACE(mode.name);
        auto e = make_encoder(mode);
        Screen s = patterned();
        ScreenModel m(80, 25);
        // Turns automatic wrapping off, so a glyph written in the last column leaves the cursor on
        // its row instead of carrying it to the next.
        m.feed("\x1b[?7l");
        m.feed(frame(*e, s));
        EXPECT_TRUE(shows(m, s, mode, 0, 0));
        // A whole frame is one synchronized update, opened once and closed once, so a terminal
        // that supports this never displays it half drawn.
        EXPECT_EQ(m.sync_begins, 1);
        EXPECT_EQ(m.sync_ends, 1);
    }
}

TEST(OutputEncoder, IncrementalFramesFollowTheScreen) {
    for (const Mode& mode : MODES) {
        SCOPED_TRACE(mode.name);
        auto e = make_encoder(mode);
        Screen s = patterned();
        ScreenModel m(80, 25);
        m.feed("\x1b[?7l");
        m.feed(frame(*e, s));
        // Runs that break, cells next to each other, a row end, colours only, characters only.
        uint32_t seed = 7;
        for (int f = 0; f < 20; ++f) {
            // The number of changes grows from 1 in frame 0 to 134 in frame 19, from lone cells to
            // a well scattered set. The seed starts at 7 in each mode, so all modes see the same
            // changes.
            for (int k = 0; k < 1 + f * 7; ++k) {
                seed = seed * 1103515245u + 12345u;
                Cell& c = s.at(int(seed >> 8) % 80, int(seed >> 20) % 25);
                // The frames rotate by f % 3: at 0 both character and background are redrawn, at 1
                // the character stays, at 2 the background stays. The foreground is redrawn in all
                // three.
                if (f % 3 != 1)
                    c.ch = uint8_t(seed >> 3);
                if (f % 3 != 2)
                    c.bg = uint8_t((seed >> 13) & 7);
                c.fg = uint8_t((seed >> 17) & 7);
            }
            // These two cells are neighbours in memory but lie on different terminal rows, so the
            // encoder may not treat them as one run. With f at most 19 the second row is at most
            // 20, still on the screen.
            s.at(79, f) = Cell{uint8_t('A' + f), 3, 4, 0};
            s.at(0, f + 1) = Cell{uint8_t(0xB0 + f), 5, 6, 0};
            m.feed(frame(*e, s));
            ASSERT_TRUE(shows(m, s, mode, 0, 0)) << "frame " << f;
        }
        EXPECT_EQ(m.sync_begins, m.sync_ends);
    }
}

// Screens shaped like the game's: runs of one colour, blank stretches, text, box glyphs.
struct ScreenMaker {
    uint32_t seed;
    // Drops the low eight bits because those of such a generator repeat after very short cycles; a
    // plain next() % 2 on the raw seed would simply alternate.
    uint32_t next() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    Cell cell() {
        // Three entries in ten are blanks, which makes blank runs common. The last three bytes
        // take several bytes each in UTF-8 and become '?' in ASCII.
        const uint8_t glyphs[] = {' ', ' ', ' ', 'a', 'Z', '@', '-', 0xC4, 0xDB, 0xB0};
        // Values inside braces are evaluated left to right, so the three draws always land in the
        // same fields and a seed gives the same cell.
        return Cell{glyphs[next() % std::size(glyphs)], uint8_t(next() % 8), uint8_t(next() % 8),
                    0};
    }
    // Overwrites a few stretches of a few rows with one cell repeated or random cells.
    void change(Screen& s) {
        const int stretches = 1 + int(next() % 12);
        for (int k = 0; k < stretches; ++k) {
            const int y = int(next() % SCREEN_HEIGHT);
            const int x0 = int(next() % SCREEN_WIDTH);
            // About one stretch in four may be up to 80 cells long; the others have at most 6.
            const int length = 1 + int(next() % (next() % 4 == 0 ? 80 : 6));
            const Cell same = cell();
            const bool repeat = next() % 2 == 0;
            // A stretch is cut at the row's end: starting at column 70 with length 40 it covers 70
            // to 79. That is how long blank stretches become blank tails.
            for (int x = x0; x < std::min(SCREEN_WIDTH, x0 + length); ++x)
                s.at(x, y) = repeat ? same : cell();
        }
    }
};

// Random frame after random frame, on terminals where the screen fills the width (so a
// blank tail may be erased to the line's end) and where it sits in wider ones, with the
// terminal's state carried from frame to frame as the game carries it.
TEST(OutputEncoder, RandomFramesReproduceExactlyOnEveryTerminalShape) {
    struct Shape {
        int w, h;
        bool erase;
    };
    // At 81 columns the screen still starts at column 0 but one margin column follows it, and at
    // 97x31 it starts at (8, 3). There an erase to the line's end would also colour the margin,
    // which shows() expects to be default.
    const Shape shapes[] = {{80, 25, true}, {80, 25, false}, {81, 26, true}, {97, 31, true}};
    for (const Mode& mode : MODES)
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(shape.w) + "x" +
                         std::to_string(shape.h) + (shape.erase ? " erasing" : ""));
            auto e = make_encoder(mode, shape.w, shape.h);
            e->erase_runs = shape.erase;
            // The seed depends on the width and the colour mode alone, so both 80x25 shapes,
            // erasing and not erasing, are given the same sequence of screens.
            ScreenMaker maker{uint32_t(shape.w * 31 + int(mode.colours))};
            Screen s;
            for (Cell& c : s.cells)
                c = maker.cell();
            ScreenModel m(shape.w, shape.h);
            m.feed("\x1b[?7l");
            for (int f = 0; f < 150; ++f) {
                m.feed(frame(*e, s));
                ASSERT_TRUE(shows(m, s, mode, e->origin_x, e->origin_y)) << "frame " << f;
                maker.change(s);
            }
            EXPECT_EQ(m.sync_begins, m.sync_ends);
        }
}

// The places where a cursor move or a colour change is easy to get wrong.
TEST(OutputEncoder, EdgeCasesReproduceExactly) {
    struct Case {
        const char* name;
        void (*change)(Screen&);
    };
    // Each change is applied to a patterned screen that has already been sent, so the second frame
    // carries just that difference.
    const Case cases[] = {
        {"the last column of every row",
         [](Screen& s) {
             for (int y = 0; y < SCREEN_HEIGHT; ++y)
                 s.at(79, y) = Cell{uint8_t('a' + y), uint8_t(y % 8), uint8_t((y + 3) % 8), 0};
         }},
        {"the last column, then the first of the next row",
         [](Screen& s) {
             // 'x' and 'y' share their colours, so nothing but a cursor move separates them: with
             // wrapping off, the cursor does not reach row 5 by itself. 'z' then changes the
             // background alone.
             s.at(79, 4) = Cell{'x', 1, 2, 0};
             s.at(0, 5) = Cell{'y', 1, 2, 0};
             s.at(1, 5) = Cell{'z', 3, 2, 0};
         }},
        {"a whole row in one colour",
         [](Screen& s) {
             for (int x = 0; x < SCREEN_WIDTH; ++x)
                 s.at(x, 12) = Cell{0xCD, 4, 6, 0};
         }},
        {"a row blanked to its end after text",
         [](Screen& s) {
             for (int x = 30; x < SCREEN_WIDTH; ++x)
                 s.at(x, 7) = Cell{' ', 5, 1, 0};
         }},
        {"blanks of two backgrounds meeting at the row's end",
         [](Screen& s) {
             // Only the second run, columns 70 to 79, reaches the row's end. Erasing to the end of
             // the line from column 40 would give those ten cells background 2 unless they were
             // painted again.
             for (int x = 40; x < SCREEN_WIDTH; ++x)
                 s.at(x, 9) = Cell{' ', uint8_t(x < 70 ? 2 : 6), 0, 0};
         }},
        {"a colour change on the last cell of a row and the first of the next",
         [](Screen& s) {
             // The row's tail is filled first and its last cell then replaced, so the colour
             // changes at column 79 and again at column 0 of the next row, where the foreground
             // stays 5 and the background goes from 3 to 1.
             for (int x = 60; x < SCREEN_WIDTH; ++x)
                 s.at(x, 2) = Cell{'-', 7, 0, 0};
             s.at(79, 2) = Cell{'|', 3, 5, 0};
             s.at(0, 3) = Cell{'|', 1, 5, 0};
         }},
        {"cells changed up the screen and back down",
         [](Screen& s) {
             // Walks from (16, 24) to (40, 0). The order of these writes leaves no trace in the
             // screen; what matters is that the changed cells lie in different columns on rows
             // three apart.
             for (int y = 24; y >= 0; y -= 3)
                 s.at(40 - y, y) = Cell{'#', uint8_t(y % 8), 7, 0};
         }},
        {"a multi-byte glyph run with single unchanged cells inside",
         [](Screen& s) {
             // Even columns from 10 to 48 change and swap their colours while the odd ones between
             // them stay. Whether the encoder steps over such a gap or rewrites the cell, its
             // glyph and colours must survive.
             for (int x = 10; x < 50; x += 2)
                 s.at(x, 20) = Cell{0xB2, s.at(x, 20).bg, s.at(x, 20).fg, 0};
         }},
    };
    for (const Mode& mode : MODES)
        for (int w : {80, 84}) {
            // At 84 columns the screen starts at column 2, so the end of a game row is no longer
            // the end of the terminal's line.
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(mode.name) + ", " + std::to_string(w) + " wide, " +
                             c.name);
                auto e = make_encoder(mode, w, 25);
                Screen s = patterned();
                ScreenModel m(w, 25);
                m.feed("\x1b[?7l");
                m.feed(frame(*e, s));
                c.change(s);
                m.feed(frame(*e, s));
                EXPECT_TRUE(shows(m, s, mode, e->origin_x, 0));
            }
        }
}

// A step of the player: the cursor is still beside it from the last frame and the blank
// left behind needs no colour of its own, so the step is a backspace and two glyphs.
TEST(OutputEncoder, AStepCostsABackspaceAndTwoGlyphs) {
    auto e = make_encoder(MODES[0]);
    Screen s;
    std::fill(s.cells.begin(), s.cells.end(), Cell{' ', 2, 0, 0});
    s.at(10, 5).ch = '@';
    ScreenModel m(80, 25);
    m.feed("\x1b[?7l");
    m.feed(frame(*e, s));
    for (int x = 11; x < 14; ++x) {
        s.at(x - 1, 5).ch = ' ';
        s.at(x, 5).ch = '@';
        const std::string bytes(frame(*e, s));
        m.feed(bytes);
        ASSERT_TRUE(shows(m, s, MODES[0], 0, 0));
        // The first step is left out because the cursor still stands where the full frame ended.
        // That step leaves it at column 12, after '@' at 11. For x = 12 a backspace moves it to
        // 11, the blank overwrites the old '@', and the new one goes to 12, leaving the cursor at
        // 13 for the next step.
        if (x > 11) {
            EXPECT_EQ(bytes, "\x1b[?2026h\b @\x1b[?2026l");
        }
    }
}

// A shot moving left over the arena: of its two cells the one in the colour already set goes
// first, so the frame changes colour once, not twice.
TEST(OutputEncoder, RunsInTheColourAlreadySetGoFirst) {
    auto e = make_encoder(MODES[0]);
    Screen s;
    std::fill(s.cells.begin(), s.cells.end(), Cell{' ', LIGHT_GREY, BLACK, 0});
    ScreenModel m(80, 25);
    m.feed("\x1b[?7l");
    m.feed(frame(*e, s));
    for (int x = 40; x > 30; --x) {
        s.at(x, 4) = Cell{' ', LIGHT_GREY, BLACK, 0};
        s.at(x - 1, 4) = Cell{'o', YELLOW, BLACK, 0};
        const std::string bytes(frame(*e, s));
        m.feed(bytes);
        ASSERT_TRUE(shows(m, s, MODES[0], 0, 0));
        // The first move finds no old shot to wipe, so counting starts with the second. The glyphs
        // here are blanks and 'o', so an 'm' can only end a colour sequence. The frame for x = 40
        // ends in the shot's colour, so for x = 39 the new shot goes first and the blank second;
        // that leaves the blank's colour set, and for x = 38 the order is reversed.
        if (x < 40) {
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'm'), 1) << bytes.size();
        }
    }
}

// A window's blank interior after text: erased in runs where the terminal erases in the current
// background, written out where it may not.
TEST(OutputEncoder, LongBlankRunsAreErasedWhereTheTerminalAllows) {
    for (bool erase : {true, false}) {
        SCOPED_TRACE(erase ? "erasing" : "writing blanks");
        auto e = make_encoder(MODES[0]);
        e->erase_runs = erase;
        Screen s = patterned();
        ScreenModel m(80, 25);
        m.feed("\x1b[?7l");
        m.feed(frame(*e, s));
        // The area stops at column 69, so its runs have patterned cells to their right and cannot
        // be erased to the line's end; they need an erase of a given length.
        for (int y = 3; y < 20; ++y)
            for (int x = 10; x < 70; ++x)
                s.at(x, y) = Cell{' ', 7, 0, 0};
        s.at(40, 10) = Cell{'x', 7, 0, 0}; // a break inside one of the runs
        const std::string bytes(frame(*e, s));
        m.feed(bytes);
        ASSERT_TRUE(shows(m, s, MODES[0], 0, 0));
        // A capital X ends the sequence that erases a number of characters. The changed cells hold
        // only blanks and a small 'x', so it cannot come from a glyph.
        EXPECT_EQ(bytes.find('X') != std::string::npos, erase);
        if (erase) {
            // The area has 17 rows of 60 cells, 1020 in all; writing each blank out would take
            // about that many bytes, twice the 510 allowed here.
            EXPECT_LT(bytes.size(), 17u * 60u / 2u);
        }
    }
    EXPECT_TRUE(term_erases_in_background("xterm-256color"));
    EXPECT_TRUE(term_erases_in_background(nullptr));
    // The name contains "xterm-256color" and must still be refused, so finding that text somewhere
    // in the name is not enough.
    EXPECT_FALSE(term_erases_in_background("screen.xterm-256color"));
}

TEST(OutputEncoder, UnchangedScreenSendsNothing) {
    auto e = make_encoder(MODES[0]);
    Screen s = patterned();
    EXPECT_GT(frame(*e, s).size(), 2000u);
    // An unchanged screen gives no bytes whatever, not even the pair that opens and closes a
    // synchronized update.
    EXPECT_TRUE(frame(*e, s).empty());
    s.at(5, 5).spare = 9; // not shown, so not a change
    EXPECT_TRUE(frame(*e, s).empty());
}

TEST(OutputEncoder, LargerTerminalShowsTheScreenCentredAndTheRestBlank) {
    struct Case {
        int w, h, ox, oy;
    };
    // The origin is half the spare space, rounded down: 100x30 leaves 20 columns and 5 rows, so
    // (10, 2); 81x26 leaves one of each, so (0, 0).
    const Case cases[] = {{100, 30, 10, 2}, {81, 26, 0, 0}, {83, 40, 1, 7}};
    for (const Case& c : cases) {
        for (const Mode& mode : {MODES[0], MODES[2]}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + mode.name);
            auto e = make_encoder(mode, c.w, c.h);
            EXPECT_EQ(e->origin_x, c.ox);
            EXPECT_EQ(e->origin_y, c.oy);
            Screen s = patterned();
            ScreenModel m(c.w, c.h);
            // Puts coloured text on the terminal first, so the comparison fails if the first frame
            // does not blank the margin as well.
            m.feed("\x1b[?7l\x1b[42mleft over from before\x1b[0m");
            m.feed(frame(*e, s));
            EXPECT_TRUE(shows(m, s, mode, c.ox, c.oy));
            // Changing two opposite corners checks that the origin is also added in a frame that
            // sends only differences.
            s.at(0, 0).ch = 'Q';
            s.at(79, 24).bg = 1;
            m.feed(frame(*e, s));
            EXPECT_TRUE(shows(m, s, mode, c.ox, c.oy));
        }
    }
}

TEST(OutputEncoder, ResizeAndInvalidateRepaintEverything) {
    auto e = make_encoder(MODES[0]);
    Screen s = patterned();
    ScreenModel m(80, 25);
    m.feed("\x1b[?7l");
    m.feed(frame(*e, s));

    // The screen itself has not changed, so a plain comparison with the last frame would send
    // nothing; the new size has to force a full repaint.
    encoder_resize(*e, 90, 27);
    m.resize(90, 27);
    m.feed(frame(*e, s));
    EXPECT_TRUE(shows(m, s, MODES[0], 5, 1));

    // Whatever happened on the terminal meanwhile is painted over.
    m.feed("\x1b[3;3Hgarbage");
    // The text covers terminal columns 2 to 8 counted from 0, part margin and part game. The
    // encoder cannot know of it, and without this call the next frame would be empty.
    encoder_invalidate(*e);
    m.feed(frame(*e, s));
    EXPECT_TRUE(shows(m, s, MODES[0], 5, 1));
}

TEST(OutputEncoder, OneChangedCellCostsAFewDozenBytes) {
    struct Case {
        ColourMode colours;
        size_t most;
    };
    for (const Case& c : {Case{ColourMode::ANSI16, 40}, Case{ColourMode::TRUECOLOR, 64}}) {
        auto e = make_encoder({c.colours, GlyphSet::UTF8, ""});
        Screen s = patterned();
        // Sent only to bring the encoder's memory up to date, so that each later frame carries one
        // cell.
        frame(*e, s);
        size_t worst = 0;
        for (int y = 0; y < 25; y += 6)
            for (int x = 0; x < 80; x += 13) {
                Cell& cell = s.at(x, y);
                // Adding 3 and 5 modulo 8 never gives back the old value, so both colours of the
                // cell change.
                cell = Cell{0xDB, uint8_t((cell.bg + 3) & 7), uint8_t((cell.fg + 5) & 7), 0};
                worst = std::max(worst, frame(*e, s).size());
            }
        // In 24-bit colour the synchronized update takes 16 bytes, a move such as row 25, column
        // 79 takes 8, both colours with three-digit parts 36 and the glyph 3, which makes 63
        // against the limit of 64.
        EXPECT_LE(worst, c.most);
    }
}

TEST(OutputEncoder, BytesGrowWithTheNumberOfChangedCells) {
    auto e = make_encoder(MODES[0]);
    Screen s = patterned();
    frame(*e, s);
    size_t previous = 0;
    for (int k : {1, 2, 8, 32, 128, 512, 2000}) {
        // Every k-th cell of a fixed walk, so each count changes a spread-out set.
        for (int i = 0; i < k; ++i) {
            // Column and row together are i * 37 modulo 2000. As 37 and 2000 share no factor, 2000
            // steps visit each cell exactly once; step 3 gives 111, which is column 31 of row 1.
            Cell& c = s.at((i * 37) % 80, (i * 37 / 80) % 25);
            c.ch = uint8_t(c.ch + 1);
        }
        const size_t bytes = frame(*e, s).size();
        EXPECT_GT(bytes, previous) << k << " cells";
        // 16 bytes pay for the two synchronized update sequences, which a frame carries once
        // however many cells it holds; 24 are allowed for each changed cell.
        EXPECT_LE(bytes, 16 + size_t(k) * 24) << k << " cells";
        previous = bytes;
    }
}

TEST(OutputEncoder, AsciiLocaleSendsOnlyPrintableAscii) {
    // The check is that bytes stay below 0x80, so the escape character that starts each sequence
    // passes too.
    auto e = make_encoder(MODES[1]);
    Screen s = patterned();
    for (char c : frame(*e, s))
        EXPECT_TRUE(uint8_t(c) < 0x80) << int(uint8_t(c));
}

TEST(OutputEncoder, ColourModesSendTheirOwnSgrForm) {
    Screen s;
    std::fill(s.cells.begin(), s.cells.end(), Cell{'x', LIGHT_GREY, BLACK, 0});
    auto ansi = make_encoder(MODES[0]);
    // Black is 30 as a foreground and light grey 47 as a background. The 'x' straight after the
    // 'm' shows that the first glyph is written in exactly these colours.
    EXPECT_NE(frame(*ansi, s).find("\x1b[30;47mx"), std::string_view::npos);
    auto rgb = make_encoder(MODES[2]);
    EXPECT_NE(frame(*rgb, s).find("\x1b[38;2;0;0;0;48;2;170;170;170mx"), std::string_view::npos);
}

// A palette changes the 24-bit colours only: the 16-colour bytes stay the terminal's own.
TEST(OutputEncoder, PaletteGoesIntoTheTwentyFourBitColoursOnly) {
    struct Case {
        PaletteId palette;
        const Mode& mode;
        const char* sgr;
    };
    const Case cases[] = {
        {PaletteId::TRITANOPIA, MODES[0], "\x1b[30;47mx"},
        {PaletteId::HIGH_CONTRAST, MODES[1], "\x1b[30;47mx"},
        {PaletteId::VGA, MODES[2], "\x1b[38;2;0;0;0;48;2;170;170;170mx"},
        {PaletteId::TRITANOPIA, MODES[2], "\x1b[38;2;0;0;0;48;2;140;140;140mx"},
        {PaletteId::HIGH_CONTRAST, MODES[3], "\x1b[38;2;0;0;0;48;2;200;214;246mx"},
    };
    Screen s;
    std::fill(s.cells.begin(), s.cells.end(), Cell{'x', LIGHT_GREY, BLACK, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(PALETTES[int(c.palette)].name);
        auto e = make_encoder(c.mode);
        // Set before the first frame, which paints all cells and so uses the new palette
        // throughout.
        e->palette = c.palette;
        EXPECT_NE(frame(*e, s).find(c.sgr), std::string_view::npos);
    }
    // Every colour of a screen comes out in the palette's colours, as a terminal shows them.
    for (const PaletteId id : {PaletteId::PROTANOPIA, PaletteId::HIGH_CONTRAST}) {
        SCOPED_TRACE(PALETTES[int(id)].name);
        auto e = make_encoder(MODES[2]);
        e->palette = id;
        ScreenModel m(80, 25);
        Screen p = patterned();
        m.feed(frame(*e, p));
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) {
                const Cell& c = p.cells[size_t(y * 80 + x)];
                // The expected colour comes from the palette because LOOKS, which shows() relies
                // on, holds the VGA colours only. Backgrounds are compared since they show in
                // blank cells as well.
                const Rgb bg = palette_rgb(id, c.bg);
                ASSERT_EQ(m.at(x, y).bg, model_rgb(bg.r, bg.g, bg.b)) << x << "," << y;
            }
    }
}

TEST(OutputEncoder, NoticeClearsTheTerminalAndPutsItsLines) {
    struct Case {
        int w, h;
        std::vector<std::string> rows; // the terminal's rows from the first, the rest blank
    };
    // Lines are centred with halves rounded down. The 48 characters of the first notice leave 22
    // of 70 columns, so 11 blanks before it, and it stands in row (20 - 1) / 2 = 9. At 20x5 it
    // breaks into three lines starting at row 1.
    const Case cases[] = {
        {70,
         20,
         {"", "", "", "", "", "", "", "", "",
          "           Please enlarge the terminal to 80x25 (now 70x20)"}},
        {20, 5, {"", " Please enlarge the", " terminal to 80x25", "     (now 20x5)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto e = make_encoder(MODES[0], c.w, c.h);
        ScreenModel m(c.w, c.h);
        // The blue background is left switched on. Unless the notice resets it before clearing,
        // the cleared rows turn blue and the check of column 0 fails.
        m.feed("\x1b[?7l\x1b[44mold");
        const size_t n = encode_notice(*e, notice_layout(TERMINAL_NOTICE_WORDS, 80, 25, c.w, c.h));
        m.feed({e->out.data(), n});
        EXPECT_TRUE(m.unknown.empty());
        for (int y = 0; y < c.h; ++y) {
            std::string want = y < int(c.rows.size()) ? c.rows[size_t(y)] : "";
            // Pads the expected text to the terminal's width, so leftovers to the right of a line
            // count as a difference.
            want.resize(size_t(c.w), ' ');
            EXPECT_EQ(m.row_text(y), want) << y;
            EXPECT_EQ(m.at(0, y).bg, ModelColour{});
        }
        EXPECT_EQ(m.sync_begins, 1);
        EXPECT_EQ(m.sync_ends, 1);

        // Enlarged: the game comes back whole, not as a difference to what was there before.
        encoder_resize(*e, 80, 25);
        m.resize(80, 25);
        Screen s = patterned();
        m.feed(frame(*e, s));
        EXPECT_TRUE(shows(m, s, MODES[0], 0, 0));
    }
}

TEST(OutputEncoder, ColourTablesFollowTheConsolePalette) {
    // The three arrays run in parallel. Console numbers use 1 for blue and 4 for red, ANSI the
    // other way round, and 8 adds brightness: 9 is bright blue, 90 + 4 = 94, and 14 is bright red
    // and green, 90 + 3 = 93.
    const uint8_t console[8] = {0, 4, 7, 9, 10, 11, 12, 14};
    const uint8_t fg[8] = {30, 31, 37, 94, 92, 96, 91, 93};
    const Rgb rgb[8] = {{0, 0, 0},     {170, 0, 0},    {170, 170, 170}, {85, 85, 255},
                        {85, 255, 85}, {85, 255, 255}, {255, 85, 85},   {255, 255, 85}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(console_ansi_fg(console[i]), fg[i]) << int(console[i]);
        EXPECT_EQ(console_rgb(console[i]), rgb[i]) << int(console[i]);
    }
}

TEST(OutputEncoder, ColortermChoosesTheColourMode) {
    // Two values ask for 24-bit colour; an empty, different or absent one falls back to the 16
    // colours.
    EXPECT_EQ(colour_mode_for_colorterm("truecolor"), ColourMode::TRUECOLOR);
    EXPECT_EQ(colour_mode_for_colorterm("24bit"), ColourMode::TRUECOLOR);
    EXPECT_EQ(colour_mode_for_colorterm(""), ColourMode::ANSI16);
    EXPECT_EQ(colour_mode_for_colorterm("256color"), ColourMode::ANSI16);
    EXPECT_EQ(colour_mode_for_colorterm(nullptr), ColourMode::ANSI16);
}

} // namespace
