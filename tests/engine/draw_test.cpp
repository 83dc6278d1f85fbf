/*
 * Checks the drawing functions cell by cell, above all what they do at the edges of a buffer and
 * with sizes or colours they refuse. A Canvas gives a test its own engine record with a zeroed
 * screen, so any cell that is not zero must have been drawn. The tests draw through the engine's
 * flags and target, then read the screen back or count the changed cells. The last two tests cover
 * clip_rect and the creation and release of images and buffers.
 */
#include "engine/draw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "support/test_support.h"

namespace {

// A bare engine record drawing into its own 80 by 25 screen, no backend needed.
struct Canvas {
    Engine engine{};
    Canvas() {
        engine.default_cell = DEFAULT_CELL;
        engine.screen = make_cell_buffer(SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    ~Canvas() {
        release_cell_buffer(engine.screen);
    }
    const CellBuffer& screen() const {
        return engine.screen;
    }
    // Counts cells with any part other than zero. A cell written as all zeros would be missed, so
    // the tests that count draw with visible characters.
    int count_changed() const {
        int n = 0;
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
            const Cell& c = engine.screen.cells[i];
            n += c.ch || c.bg || c.fg;
        }
        return n;
    }
};

// The rectangle spans columns -3 to 1 and rows -2 to 1, of which columns 0 to 1 and rows 0 to 1
// lie on the screen, so 4 cells change.
TEST(FillRect, ClipsToTheBuffer) {
    Canvas c;
    fill_rect(&c.engine, pack_cell('#', 1, 2), -3, -2, 5, 4);
    EXPECT_EQ(c.count_changed(), 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(cell_at(c.screen(), x, y).ch, '#');
}

TEST(FillRect, DegenerateRectanglesChangeNothing) {
    struct Case {
        int x, y, w, h;
    };
    // Covers a start just past the right and bottom edges, zero sizes, a rectangle whose last
    // column is -1, and a negative width.
    for (Case k : {Case{80, 0, 3, 3}, Case{0, 25, 3, 3}, Case{0, 0, 0, 3}, Case{0, 0, 3, 0},
                   Case{-5, 0, 5, 1}, Case{0, 0, -1, 4}}) {
        Canvas c;
        fill_rect(&c.engine, pack_cell('#', 1, 2), k.x, k.y, k.w, k.h);
        EXPECT_EQ(c.count_changed(), 0) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    }
}

// The first fill runs without a mask and gives both cells known parts. Cell 0 then keeps its
// character and takes new colours, while cell 1 keeps its colours and takes a new character.
TEST(FillRect, WriteMaskKeepsTheMaskedParts) {
    Canvas c;
    fill_rect(&c.engine, pack_cell('a', 3, 4), 0, 0, 2, 1);
    c.engine.flags = KEEP_CHAR;
    fill_rect(&c.engine, pack_cell('b', 5, 6), 0, 0, 1, 1);
    EXPECT_EQ(cell_at(c.screen(), 0, 0).ch, 'a');
    EXPECT_EQ(cell_at(c.screen(), 0, 0).bg, 5);
    EXPECT_EQ(cell_at(c.screen(), 0, 0).fg, 6);
    c.engine.flags = KEEP_BG | KEEP_FG;
    fill_rect(&c.engine, pack_cell('c', 1, 1), 1, 0, 1, 1);
    EXPECT_EQ(cell_at(c.screen(), 1, 0).ch, 'c');
    EXPECT_EQ(cell_at(c.screen(), 1, 0).bg, 3);
    EXPECT_EQ(cell_at(c.screen(), 1, 0).fg, 4);
}

TEST(FillRect, DrawsIntoTheTargetWhenAsked) {
    Canvas c;
    CellBuffer target = make_cell_buffer(4, 4);
    // Both the pointer and the USE_TARGET flag are set. The fill of 10 by 10 is then cut to the
    // target's own 4 by 4, not to the size of the screen.
    c.engine.target = &target;
    c.engine.flags = USE_TARGET;
    fill_rect(&c.engine, pack_cell('t', 1, 1), 0, 0, 10, 10);
    EXPECT_EQ(c.count_changed(), 0);
    EXPECT_EQ(cell_at(target, 3, 3).ch, 't');
    release_cell_buffer(target);
}

TEST(PutCell, OutsideTheBufferChangesNothing) {
    Canvas c;
    // In a row-by-row buffer 80 wide, x = 80 on row 0 would be the first cell of row 1, so a check
    // of the index alone would not catch it.
    put_cell(&c.engine, pack_cell('x', 1, 1), 80, 0);
    put_cell(&c.engine, pack_cell('x', 1, 1), 0, -1);
    put_cell(&c.engine, pack_cell('x', 1, 1), 0, 25);
    EXPECT_EQ(c.count_changed(), 0);
    put_cell(&c.engine, pack_cell('x', 1, 1), 79, 24);
    EXPECT_EQ(cell_at(c.screen(), 79, 24).ch, 'x');
}

TEST(DrawText, WritesOnlyTheCountAndStaysInTheBuffer) {
    Canvas c;
    draw_text(&c.engine, "abc", 0, 0, 0, 1, 2);
    draw_text(&c.engine, "abc", 3, 80, 0, 1, 2);
    // A text that starts left of the screen is dropped whole, not cut: its 'b' and 'c' would have
    // fallen on columns 0 and 1.
    draw_text(&c.engine, "abc", 3, -1, 0, 1, 2);
    EXPECT_EQ(c.count_changed(), 0);
    draw_text(&c.engine, "abc", 2, 10, 5, 1, 2);
    // The third column was not written, and its zero cell reads back as a space.
    EXPECT_EQ(screen_text(c.screen(), 5, 10, 12), "ab ");
    EXPECT_EQ(cell_at(c.screen(), 10, 5).bg, 1);
    EXPECT_EQ(cell_at(c.screen(), 10, 5).fg, 2);
    // A run past the right edge is cut there and never reaches the next row.
    draw_text(&c.engine, "wxyz", 4, 78, 24, 1, 2);
    EXPECT_EQ(screen_text(c.screen(), 24, 78, 79), "wx");
    EXPECT_EQ(c.count_changed(), 4);
}

TEST(DrawText, ZeroBytesInsideTheCountAreWritten) {
    Canvas c;
    // The dots show that the middle cell was really written: it ends with character 0 and
    // background 1, where an untouched cell would still hold '.'. The count decides the length,
    // not the zero byte.
    fill_rect(&c.engine, pack_cell('.', 0, 0), 0, 0, 3, 1);
    draw_text(&c.engine, "a\0b", 3, 0, 0, 1, 2);
    EXPECT_EQ(cell_at(c.screen(), 1, 0).ch, 0);
    EXPECT_EQ(cell_at(c.screen(), 1, 0).bg, 1);
}

TEST(DrawFrame, ThreeByThreeLeavesTheMiddle) {
    Canvas c;
    // Placed before the frame is drawn, because the frame has to leave what is inside it alone.
    put_cell(&c.engine, pack_cell('m', 0, 0), 1, 1);
    draw_frame(&c.engine, 7, 0, 0, 0, 3, 3);
    EXPECT_EQ(screen_text(c.screen(), 0, 0, 2), "+-+");
    EXPECT_EQ(screen_text(c.screen(), 1, 0, 2), "|m|");
    EXPECT_EQ(screen_text(c.screen(), 2, 0, 2), "+-+");
}

// A frame needs at least 3 cells each way and colours from 0 to 7. One value out of range stops
// the whole frame, with no partial drawing.
TEST(DrawFrame, RefusesDegenerateSizesAndColours) {
    struct Case {
        int w, h;
        uint8_t bg, fg;
    };
    for (Case k : {Case{2, 3, 7, 0}, Case{3, 2, 7, 0}, Case{3, 3, 8, 0}, Case{3, 3, 0, 8}}) {
        Canvas c;
        draw_frame(&c.engine, k.bg, k.fg, 0, 0, k.w, k.h);
        EXPECT_EQ(c.count_changed(), 0);
    }
}

// Unlike draw_frame, this fills the inside too, with spaces of background 7 and foreground 0.
TEST(DrawWindow, InteriorIsBlankOnGrey) {
    Canvas c;
    draw_window(&c.engine, 5, 5, 3, 3);
    const Cell& mid = cell_at(c.screen(), 6, 6);
    EXPECT_EQ(mid.ch, ' ');
    EXPECT_EQ(mid.bg, 7);
    EXPECT_EQ(mid.fg, 0);
    EXPECT_EQ(cell_at(c.screen(), 5, 5).ch, '+');
    EXPECT_EQ(cell_at(c.screen(), 5, 5).bg, 7);
}

TEST(DrawImage, TilesClipsAndSkipsTheTransparentCharacter) {
    char ab[] = "ab";
    // A piece 2 wide and 1 high, taken from offset 0, 0 of data whose rows are 2 characters long.
    // The zero after the data is the transparent character, and false means that the image does
    // not own the array.
    TextImage img{0, 0, 2, 1, ab, 0, false, 2};
    {
        Canvas c;
        // The width of 4 asks for two tiles, but only columns 78 and 79 are left, so one tile is
        // seen.
        draw_image(&c.engine, 1, img, 78, 0, 4, 0, 2);
        EXPECT_EQ(screen_text(c.screen(), 0, 78, 79), "ab");
        EXPECT_EQ(c.count_changed(), 2);
    }
    {
        Canvas c;
        draw_image(&c.engine, 1, img, 0, 0, 5, 0, 2);
        EXPECT_EQ(screen_text(c.screen(), 0, 0, 4), "ababa");
    }
    {
        char abcd[] = "abcd";
        // Starts at column 1 of a row of 4 and is 2 wide, so it shows "bc". The width of 0 in the
        // call below means the image's own width.
        TextImage sub{1, 0, 2, 1, abcd, 0, false, 4};
        Canvas c;
        draw_image(&c.engine, 1, sub, 0, 0, 0, 0, 2);
        EXPECT_EQ(screen_text(c.screen(), 0, 0, 2), "bc ");
    }
    {
        char art[] = "x#x#";
        // With 'x' as the transparent character, the left column keeps the dot and background 7
        // from the fill, and the right column gets '#' on background 1.
        TextImage t{0, 0, 2, 2, art, 'x', false, 2};
        Canvas c;
        fill_rect(&c.engine, pack_cell('.', 7, 0), 0, 0, 2, 2);
        draw_image(&c.engine, 1, t, 0, 0, 0, 0, 2);
        EXPECT_EQ(screen_text(c.screen(), 0, 0, 1), ".#");
        EXPECT_EQ(cell_at(c.screen(), 0, 0).bg, 7);
        EXPECT_EQ(cell_at(c.screen(), 1, 1).bg, 1);
    }
    {
        TextImage null_data{0, 0, 2, 1, nullptr, 0, false, 2};
        Canvas c;
        draw_image(&c.engine, 1, null_data, 0, 0, 0, 0, 2);
        // Two columns starting at -3 end at -2, so nothing of the image reaches the screen.
        draw_image(&c.engine, 1, img, -3, 0, 0, 0, 2);
        EXPECT_EQ(c.count_changed(), 0);
    }
}

TEST(ClipRect, CutsEachSideInOrder) {
    const Rect r = clip_rect(Rect{-3, -2, 5, 4}, Rect{0, 0, 80, 25});
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    // The right edge at 70 + 20 = 90 is cut to 80 and the bottom at 40 to 25, leaving 10 by 5.
    const Rect e = clip_rect(Rect{70, 20, 20, 20}, Rect{0, 0, 80, 25});
    EXPECT_EQ(e.width, 10);
    EXPECT_EQ(e.height, 5);
}

TEST(MakeImages, StartBlankAndOwned) {
    TextImage img = make_text_image(3, 2);
    ASSERT_NE(img.data, nullptr);
    EXPECT_TRUE(img.owned);
    EXPECT_EQ(img.stride, 3);
    // Compares six raw bytes, 3 * 2, since the image is a block of characters and not a terminated
    // string.
    EXPECT_EQ(std::memcmp(img.data, "      ", 6), 0);
    release_text_image(img);
    EXPECT_EQ(img.data, nullptr);
    CellBuffer buf = make_cell_buffer(2, 2);
    ASSERT_NE(buf.cells, nullptr);
    EXPECT_EQ(buf.cells[3].ch, 0);
    release_cell_buffer(buf);
}

} // namespace
