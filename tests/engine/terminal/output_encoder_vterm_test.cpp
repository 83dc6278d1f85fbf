// The encoder's frames replayed into libvterm, a terminal emulator written by others: the tests
// beside this one judge the same bytes with the project's own screen model, and a misreading that
// the encoder and the model shared would pass there but not here.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vterm.h>

#include "engine/terminal/output_encoder.h"

namespace {

// One terminal setup that the random frames are replayed under. The colour mode and glyph set go
// to the encoder and also decide what the comparison expects, while width and height size both the
// encoder and the emulator, in columns and rows.
struct Case {
    ColourMode colours;
    GlyphSet glyphs;
    bool erase_runs;
    int width;
    int height;
    const char* name;
};
const Case CASES[] = {
    {ColourMode::ANSI16, GlyphSet::UTF8, true, 80, 25, "16 colours, UTF-8, exact size"},
    {ColourMode::ANSI16, GlyphSet::ASCII, true, 80, 25, "16 colours, ASCII"},
    {ColourMode::TRUECOLOR, GlyphSet::UTF8, true, 80, 25, "24-bit colours"},
    {ColourMode::ANSI16, GlyphSet::UTF8, false, 80, 25, "no erasing (GNU screen)"},
    {ColourMode::ANSI16, GlyphSet::UTF8, true, 101, 32, "centred on a larger terminal"},
    {ColourMode::TRUECOLOR, GlyphSet::UTF8, true, 81, 26, "one column and row to spare"},
};

// The ANSI colour number (0..15) libvterm reports for a colour index.
uint8_t ansi_index(uint8_t colour_index) {
    // The map gives the console colour, and its SGR foreground number is 30 to 37 or, for the
    // bright half, 90 to 97. Both are folded into one range: 31 becomes 1 and 94 becomes 12.
    const uint8_t sgr = console_ansi_fg(CONSOLE_COLOUR_MAP[colour_index & 7]);
    return uint8_t(sgr >= 90 ? sgr - 90 + 8 : sgr - 30);
}

// The kind of colour is tested before its value, because VTermColor is a union and the other
// member's bytes would mean nothing. The right shade sent in the wrong form, such as an indexed
// colour in the 24-bit case, therefore counts as a difference.
bool colour_is(const VTermColor& got, uint8_t colour_index, ColourMode mode) {
    if (mode == ColourMode::TRUECOLOR) {
        const Rgb want = console_rgb(CONSOLE_COLOUR_MAP[colour_index & 7]);
        return VTERM_COLOR_IS_RGB(&got) && got.rgb.red == want.r && got.rgb.green == want.g &&
               got.rgb.blue == want.b;
    }
    return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == ansi_index(colour_index);
}

char32_t expected_glyph(uint8_t ch, GlyphSet glyphs) {
    if (glyphs == GlyphSet::UTF8)
        return cp437_glyph(ch);
    // Without UTF-8 only printable ASCII passes through: 0x41 stays 'A', while 0x7F and 0xC4 are
    // both expected as '?'.
    return ch >= 0x20 && ch < 0x7F ? char32_t(ch) : U'?';
}

struct Vterm {
    VTerm* vt;
    VTermScreen* screen;
    // libvterm takes rows before columns, here and in VTermPos.
    Vterm(int width, int height) : vt(vterm_new(height, width)) {
        vterm_set_utf8(vt, 1);
        // The screen layer belongs to vt and goes with it in vterm_free, so it is not freed
        // separately. It has to be reset before its first use.
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        // The terminal as the backend leaves it for the encoder: autowrap off.
        feed("\x1b[?7l");
    }
    ~Vterm() {
        vterm_free(vt);
    }
    // A copy would free the same vt twice.
    Vterm(const Vterm&) = delete;
    Vterm& operator=(const Vterm&) = delete;
    void feed(const char* bytes, size_t n) {
        vterm_input_write(vt, bytes, n);
    }
    void feed(const std::string& bytes) {
        feed(bytes.data(), bytes.size());
    }
};

// The first cell where libvterm shows something else than the screen, or an empty string.
std::string first_difference(const Vterm& t, const std::vector<Cell>& cells, const Case& c,
                             const OutputEncoder& e) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const int tx = e.origin_x + x, ty = e.origin_y + y;
            // Cells that the origin puts outside the terminal have no counterpart to read, so they
            // are passed over.
            if (tx < 0 || ty < 0 || tx >= c.width || ty >= c.height)
                continue;
            VTermScreenCell got;
            vterm_screen_get_cell(t.screen, VTermPos{ty, tx}, &got);
            const Cell& want = cells[size_t(y) * SCREEN_WIDTH + size_t(x)];
            // A cell that was erased or never written holds 0 in chars[0], which looks the same as
            // a space.
            const char32_t ch = got.chars[0] ? char32_t(got.chars[0]) : U' ';
            // A space shows no foreground, so only its background has to match. This lets the
            // encoder erase a run of blanks or leave their foreground stale.
            const bool blank = want.ch == ' ';
            if (ch != expected_glyph(want.ch, c.glyphs) || !colour_is(got.bg, want.bg, c.colours) ||
                (!blank && !colour_is(got.fg, want.fg, c.colours)))
                return "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return "";
}

// Screens that change the way the game's do: a few cells, a run of text, a cleared block, now
// and then everything.
void change(std::vector<Cell>& cells, std::mt19937& rng) {
    // Yields 0 to n - 1, so n must not be 0.
    const auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    switch (pick(4)) {
    case 0:
        for (uint32_t i = pick(12); i > 0; --i)
            cells[pick(uint32_t(cells.size()))] =
                Cell{uint8_t(pick(256)), uint8_t(pick(8)), uint8_t(pick(8)), 0};
        break;
    case 1: {
        const uint32_t y = pick(SCREEN_HEIGHT), x0 = pick(SCREEN_WIDTH);
        const Cell colours{0, uint8_t(pick(8)), uint8_t(pick(8)), 0};
        // The bound is drawn again at each step, so the run ends at the first draw that does not
        // reach past x, and a first draw of 0 leaves the row untouched. The characters stay within
        // 0x20 to 0x7E.
        for (uint32_t x = x0; x < std::min<uint32_t>(SCREEN_WIDTH, x0 + pick(40)); ++x)
            cells[y * SCREEN_WIDTH + x] = Cell{uint8_t(' ' + pick(95)), colours.bg, colours.fg, 0};
        break;
    }
    case 2: {
        const uint32_t y0 = pick(SCREEN_HEIGHT), x0 = pick(SCREEN_WIDTH);
        const uint8_t bg = uint8_t(pick(8));
        // The block reaches the right edge in one background, while the foregrounds vary unseen
        // under the blanks. Its height is redrawn for each row, as the run's length is above.
        for (uint32_t y = y0; y < std::min<uint32_t>(SCREEN_HEIGHT, y0 + pick(8)); ++y)
            for (uint32_t x = x0; x < SCREEN_WIDTH; ++x)
                cells[y * SCREEN_WIDTH + x] = Cell{' ', bg, uint8_t(pick(8)), 0};
        break;
    }
    default:
        // Only one in ten of these turns refills the screen; the others change nothing, so the
        // encoder also meets frames equal to the last.
        if (pick(10) == 0)
            for (Cell& cell : cells)
                cell = Cell{uint8_t(pick(256)), uint8_t(pick(8)), uint8_t(pick(8)), 0};
    }
}

TEST(OutputEncoderInVterm, EveryFrameShowsExactlyTheScreen) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        // Seeded anew for each case, so all of them replay the same series of screens.
        std::mt19937 rng(2026);
        std::vector<Cell> cells(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, Cell{' ', 0, 7, 0});
        // The view points into cells, whose changes it sees in place; the vector must keep its
        // size.
        const CellBuffer view{0,  0,     SCREEN_WIDTH, SCREEN_HEIGHT, cells.data(),
                              {}, false, SCREEN_WIDTH};
        auto e = std::make_unique<OutputEncoder>();
        encoder_init(*e, c.colours, c.glyphs);
        e->erase_runs = c.erase_runs;
        encoder_resize(*e, c.width, c.height);
        Vterm t(c.width, c.height);
        for (int frame = 0; frame < 400; ++frame) {
            change(cells, rng);
            const size_t n = encode_frame(*e, view);
            t.feed(e->out.data(), n);
            const std::string where = first_difference(t, cells, c, *e);
            // Encoder and emulator both carry their state from frame to frame, so a cell wrongly
            // skipped stays visible. Stopping at the first difference names the frame that caused
            // it.
            ASSERT_EQ(where, "") << "frame " << frame;
        }
    }
}

// The notice and the repaint after it, as a pause for a small terminal and its end bring them.
TEST(OutputEncoderInVterm, ARepaintAfterTheNoticeBringsTheScreenBack) {
    const Case c = CASES[0];
    std::mt19937 rng(7);
    std::vector<Cell> cells(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    for (Cell& cell : cells)
        cell = Cell{uint8_t(' ' + rng() % 95), uint8_t(rng() % 8), uint8_t(rng() % 8), 0};
    const CellBuffer view{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, cells.data(), {}, false, SCREEN_WIDTH};
    auto e = std::make_unique<OutputEncoder>();
    encoder_init(*e, c.colours, c.glyphs);
    encoder_resize(*e, c.width, c.height);
    Vterm t(c.width, c.height);
    // Either argument may be evaluated first, so e->out must keep its storage while the frame is
    // encoded.
    t.feed(e->out.data(), encode_frame(*e, view));
    const Notice notice = notice_layout(TERMINAL_NOTICE_WORDS, 90, 30, c.width, c.height);
    t.feed(e->out.data(), encode_notice(*e, notice));
    VTermScreenCell got;
    vterm_screen_get_cell(t.screen, VTermPos{notice.lines[0].y, notice.lines[0].x}, &got);
    // Proves that the notice really overwrote the screen; otherwise the last check could pass with
    // nothing repainted.
    EXPECT_EQ(got.chars[0], uint32_t('P'));
    // The cells are the same as in the first frame, so comparing them with that frame alone would
    // send nothing and leave the notice standing.
    t.feed(e->out.data(), encode_frame(*e, view));
    EXPECT_EQ(first_difference(t, cells, c, *e), "");
}

} // namespace
