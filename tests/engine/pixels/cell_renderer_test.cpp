/*
 * Checks that the renderer turns a grid of character cells into pixels, and that the picture is
 * sized, placed and mapped back to cells correctly. The drawing tests change a Screen, pass its
 * view to render_cells, and read the pixels and the spans of changed columns left in the
 * CellRenderer. The renderer remembers the last picture between calls, so renderer_invalidate is
 * what forces a full redraw. The geometry tests use no renderer and check plain arithmetic.
 */
#include "engine/pixels/cell_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/palette.h"

namespace {

// The cells live here and view() only points at them, so a Screen must outlive its views. A Cell
// lists character, background, foreground, spare: these start as blanks in colour 7 on 0.
struct Screen {
    std::vector<Cell> cells =
        std::vector<Cell>(size_t(SCREEN_WIDTH * SCREEN_HEIGHT), Cell{' ', 0, 7, 0});
    CellBuffer view() {
        return CellBuffer{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, cells.data(), {}, false, SCREEN_WIDTH};
    }
    Cell& at(int x, int y) {
        return cells[size_t(y * SCREEN_WIDTH + x)];
    }
};

TEST(CellRenderer, PaletteIsTheTerminalsVgaColoursThroughTheConsoleMap) {
    const uint32_t want[COLOUR_COUNT] = {0xff000000, 0xffff5555, 0xff55ff55, 0xffffff55,
                                         0xff5555ff, 0xffaa0000, 0xff55ffff, 0xffaaaaaa};
    for (uint8_t i = 0; i < COLOUR_COUNT; ++i)
        EXPECT_EQ(palette_argb(i), want[i]) << int(i);
}

// The window and the page draw in the chosen palette; a change of palette shows once the
// picture is drawn anew.
TEST(CellRenderer, DrawsInTheChosenPalette) {
    auto r = std::make_unique<CellRenderer>();
    Screen s;
    s.at(0, 0) = Cell{' ', LIGHT_GREEN, BLACK, 0};
    // choose_palette changes what later palette_argb calls return, in other tests too. VGA comes
    // last, so it is the one left in force.
    for (const PaletteId id : {PaletteId::DEUTERANOPIA, PaletteId::HIGH_CONTRAST, PaletteId::VGA}) {
        SCOPED_TRACE(PALETTES[int(id)].name);
        choose_palette(id);
        const Rgb want = palette_rgb(id, LIGHT_GREEN);
        EXPECT_EQ(palette_argb(LIGHT_GREEN),
                  0xff000000u | uint32_t(want.r) << 16 | uint32_t(want.g) << 8 | want.b);
        // The cells are the same in each round, so without this the renderer would find nothing
        // changed and keep the pixels of the palette before.
        renderer_invalidate(*r);
        render_cells(*r, s.view());
        EXPECT_EQ(r->pixels[0], palette_argb(LIGHT_GREEN));
    }
}

TEST(CellRenderer, TheFirstRenderDrawsEveryRowThenOnlyChangedSpans) {
    auto r = std::make_unique<CellRenderer>();
    Screen s;
    renderer_invalidate(*r);
    ASSERT_EQ(render_cells(*r, s.view()), SCREEN_HEIGHT);
    EXPECT_EQ(r->spans[0].first, 0);
    EXPECT_EQ(r->spans[0].last, SCREEN_WIDTH - 1);
    EXPECT_EQ(render_cells(*r, s.view()), 0);

    // A row gets one span from its first changed column to its last, so changes at 3 and 70 give 3
    // to 70, with the unchanged cells between.
    s.at(3, 2).ch = 'a';
    s.at(70, 2).fg = 1;
    s.at(79, 24).bg = 4;
    s.at(5, 7).spare = 9; // not part of what a cell looks like
    ASSERT_EQ(render_cells(*r, s.view()), 2);
    EXPECT_EQ(r->spans[0].row, 2);
    EXPECT_EQ(r->spans[0].first, 3);
    EXPECT_EQ(r->spans[0].last, 70);
    EXPECT_EQ(r->spans[1].row, 24);
    EXPECT_EQ(r->spans[1].first, 79);
    EXPECT_EQ(r->spans[1].last, 79);
    EXPECT_EQ(r->pixels[size_t(PICTURE_WIDTH * PICTURE_HEIGHT - 1)], palette_argb(4));
}

TEST(CellRenderer, AGlyphIsInkInTheForegroundOnPaperInTheBackground) {
    auto r = std::make_unique<CellRenderer>();
    Screen s;
    s.at(1, 1) = Cell{0xdb, 2, 3, 0}; // full block: all ink
    s.at(2, 1) = Cell{' ', 5, 3, 0};  // blank: all paper
    renderer_invalidate(*r);
    render_cells(*r, s.view());
    for (int y = 0; y < FONT_GLYPH_HEIGHT; ++y)
        for (int x = 0; x < FONT_GLYPH_WIDTH; ++x) {
            const size_t row = size_t((FONT_GLYPH_HEIGHT + y) * PICTURE_WIDTH);
            EXPECT_EQ(r->pixels[row + size_t(FONT_GLYPH_WIDTH + x)], palette_argb(3));
            EXPECT_EQ(r->pixels[row + size_t(2 * FONT_GLYPH_WIDTH + x)], palette_argb(5));
        }
}

TEST(CellRenderer, ThePictureScalesByWholeNumbersCentredAndShrinksInProportion) {
    struct Case {
        int32_t w, h;
        PictureRect want;
    };
    // The scale is the smaller whole quotient: 1920/640 is 3 and 1080/400 is 2, so 1280x800, with
    // the 640 and 280 left over halved to 320 and 140. Below 1x the tighter side decides: 320 wide
    // gives 200 high. An empty window still gets a 1x1 picture.
    const Case cases[] = {
        {640, 400, {0, 0, 640, 400}},
        {1280, 800, {0, 0, 1280, 800}},
        {1279, 800, {319, 200, 640, 400}}, // not quite 2x: 1x, letterboxed
        {1920, 1080, {320, 140, 1280, 800}},
        {2000, 400, {680, 0, 640, 400}}, // wide: bars left and right
        {640, 1000, {0, 300, 640, 400}}, // tall: bars above and below
        {320, 400, {0, 100, 320, 200}},  // smaller than 1x: shrunk, still 16:10
        {640, 200, {160, 0, 320, 200}},
        {0, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_picture(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(CellRenderer, TheWindowOpensAtTheLargestWholeScaleThatFits) {
    EXPECT_EQ(opening_scale(1280, 800), 2);
    EXPECT_EQ(opening_scale(1920, 1040), 2);
    EXPECT_EQ(opening_scale(2560, 1400), 3);
    EXPECT_EQ(opening_scale(800, 600), 1);
    EXPECT_EQ(opening_scale(320, 200), 1);
}

TEST(CellRenderer, TheWindowsFrameMustFitTheUsableAreaToo) {
    struct Case {
        int32_t w, h;
        WindowBorders frame;
        int32_t want;
    };
    // Borders are listed top, left, bottom, right and come off before the division: 1200 - 30
    // leaves 1170, which holds 400 twice. With 24 and 4 off, 828 leaves 800 for scale 2, but 827
    // leaves 799 and scale 1.
    const Case cases[] = {
        // A full 1920x1200 screen picks 3 bare; a 30-pixel title bar leaves room for 2.
        {1920, 1200, {30, 0, 0, 0}, 2},
        {1920, 1200, {0, 0, 0, 0}, 3},
        // Side borders count against the width alone.
        {1924, 1300, {0, 2, 0, 2}, 3},
        {1924, 1300, {0, 4, 0, 4}, 2},
        // Exactly filled with the frame included still fits.
        {1284, 828, {24, 2, 4, 2}, 2},
        {1284, 827, {24, 2, 4, 2}, 1},
        // However big the frame, never below scale 1.
        {640, 400, {30, 5, 5, 5}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opening_scale(c.w, c.h, c.frame), c.want)
            << c.w << "x" << c.h << " frame " << c.frame.top << "," << c.frame.left << ","
            << c.frame.bottom << "," << c.frame.right;
}

TEST(CellRenderer, APixelOfThePictureNamesItsCell) {
    // At scale 2 a cell is 16x32 pixels, from 1280/80 and 800/25. Pixel 95 across is still in
    // column 5, as 95/16 rounds down to 5.
    const PictureRect p{320, 140, 1280, 800};
    int32_t cx = -1, cy = -1;
    EXPECT_TRUE(cell_at_pixel(p, 320, 140, cx, cy));
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    EXPECT_TRUE(cell_at_pixel(p, 320 + 1279, 140 + 799, cx, cy));
    EXPECT_EQ(cx, 79);
    EXPECT_EQ(cy, 24);
    EXPECT_TRUE(cell_at_pixel(p, 320 + 16 * 5 + 15, 140 + 32 * 3, cx, cy));
    EXPECT_EQ(cx, 5);
    EXPECT_EQ(cy, 3);
    // One pixel left of the picture, then the first row below it: 140 + 800 is 940, so the far
    // edges lie outside.
    EXPECT_FALSE(cell_at_pixel(p, 319, 500, cx, cy));
    EXPECT_FALSE(cell_at_pixel(p, 900, 940, cx, cy));
}

} // namespace
