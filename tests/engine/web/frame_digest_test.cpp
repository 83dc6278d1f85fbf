// The digests the browser page's frames are checked by: a screen's digest tells apart any two
// screens whose cells differ in character or colour, and ignores the spare byte;
// a picture's digests change for exactly the cells whose pixels changed.
#include "engine/web/frame_digest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Screen {
    std::vector<Cell> cells =
        std::vector<Cell>(size_t(SCREEN_WIDTH * SCREEN_HEIGHT), Cell{' ', BLACK, LIGHT_GREY, 0});
    CellBuffer view() {
        return CellBuffer{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, cells.data(), {}, false, SCREEN_WIDTH};
    }
    Cell& at(int x, int y) {
        return cells[size_t(y * SCREEN_WIDTH + x)];
    }
};

struct Change {
    int x, y;
    void (*apply)(Cell&);
    const char* what;
    bool shows; // in the picture too
};

const Change CHANGES[] = {
    {0, 0, [](Cell& c) { c.ch = 'a'; }, "the first cell's character", true},
    {79, 24, [](Cell& c) { c.bg = LIGHT_BLUE; }, "the last cell's background", true},
    {40, 12, [](Cell& c) { c.fg = YELLOW; }, "a blank's foreground, which no ink shows", false},
    {79, 0, [](Cell& c) { c.ch = 0; }, "a blank that becomes byte 0", false},
    {41, 12, [](Cell& c) { c.ch = '#', c.fg = LIGHT_GREEN; }, "a character in its colour", true},
};

TEST(FrameDigest, AnyChangeOfACellsCharacterOrColoursChangesTheScreensDigest) {
    Screen s;
    const uint32_t blank = screen_digest(s.view());
    EXPECT_EQ(screen_digest(Screen{}.view()), blank) << "the same screen, the same digest";
    for (const Change& c : CHANGES) {
        Screen changed;
        c.apply(changed.at(c.x, c.y));
        EXPECT_NE(screen_digest(changed.view()), blank) << c.what;
    }
    s.at(5, 5).spare = 9;
    EXPECT_EQ(screen_digest(s.view()), blank) << "the spare byte does not show";
}

TEST(FrameDigest, TheSameCharactersInOtherCellsAreAnotherScreen) {
    Screen a, b;
    a.at(0, 0).ch = 'x';
    b.at(1, 0).ch = 'x';
    EXPECT_NE(screen_digest(a.view()), screen_digest(b.view()));
    Screen swapped_colours;
    swapped_colours.at(0, 0) = Cell{' ', LIGHT_GREY, BLACK, 0};
    EXPECT_NE(screen_digest(swapped_colours.view()), screen_digest(Screen{}.view()));
}

TEST(FrameDigest, APicturesDigestsChangeForExactlyTheCellsThatChanged) {
    auto r = std::make_unique<CellRenderer>();
    Screen s;
    renderer_invalidate(*r);
    render_cells(*r, s.view());
    const CellPictureDigests before = picture_cell_digests(*r);
    for (const Change& c : CHANGES) {
        Screen changed;
        c.apply(changed.at(c.x, c.y));
        render_cells(*r, changed.view());
        const CellPictureDigests after = picture_cell_digests(*r);
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
            const bool changed_here = c.shows && c.x + c.y * SCREEN_WIDTH == i;
            EXPECT_EQ(after[size_t(i)] != before[size_t(i)], changed_here)
                << c.what << ", cell " << i % SCREEN_WIDTH << "," << i / SCREEN_WIDTH;
        }
        render_cells(*r, s.view());
    }
}

// The page's test computes these from the canvas in JavaScript, so they are pinned down here.
TEST(FrameDigest, PictureDigestsAreFnvOverEachPixelsRedGreenAndBlue) {
    auto r = std::make_unique<CellRenderer>();
    Screen s;
    for (Cell& c : s.cells)
        c = Cell{' ', LIGHT_RED, LIGHT_GREY, 0};
    renderer_invalidate(*r);
    render_cells(*r, s.view());
    // Blanks are all background: pixels of 0xff, 0x55, 0x55, as the page reads them.
    const auto digest = [](int pixels) {
        uint32_t h = FNV_OFFSET;
        for (int i = 0; i < pixels; ++i)
            h = fnv_byte(fnv_byte(fnv_byte(h, 0xff), 0x55), 0x55);
        return h;
    };
    EXPECT_EQ(picture_cell_digests(*r)[0], digest(FONT_GLYPH_WIDTH * FONT_GLYPH_HEIGHT));
    EXPECT_EQ(picture_digest(*r), digest(PICTURE_WIDTH * PICTURE_HEIGHT));
    s.at(79, 24).ch = '#';
    render_cells(*r, s.view());
    EXPECT_NE(picture_digest(*r), digest(PICTURE_WIDTH * PICTURE_HEIGHT));
}

} // namespace
