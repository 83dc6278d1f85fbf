/*
 * Draws a screen of character cells into a 32-bit pixel picture, redrawing just the cells that
 * differ from those drawn last, and works out where the scaled picture sits in an output area.
 * render_cells keeps a copy of the drawn cells and reports the touched columns of each changed row
 * as a span. fit_picture gives the rectangle that cell_at_pixel needs to turn a pixel back into a
 * cell.
 */
#include "engine/pixels/cell_renderer.h"

#include <algorithm>

#include "engine/palette.h"

namespace {

bool same_cell(const Cell& a, const Cell& b) {
    return a.ch == b.ch && a.bg == b.bg && a.fg == b.fg;
}

// The highest bit of a glyph row is its leftmost pixel.
void draw_glyph(CellRenderer& r, int32_t cx, int32_t cy, const Cell& c) {
    const uint32_t bg = palette_argb(c.bg), fg = palette_argb(c.fg);
    const uint8_t* rows = FONT_GLYPHS[c.ch];
    uint32_t* out =
        &r.pixels[size_t(cy) * FONT_GLYPH_HEIGHT * PICTURE_WIDTH + size_t(cx) * FONT_GLYPH_WIDTH];
    for (int y = 0; y < FONT_GLYPH_HEIGHT; ++y, out += PICTURE_WIDTH)
        for (int x = 0; x < FONT_GLYPH_WIDTH; ++x)
            out[x] = rows[y] & (0x80u >> x) ? fg : bg;
}

} // namespace

uint32_t palette_argb(uint8_t colour) {
    const Rgb rgb = palette_rgb(chosen_palette(), colour);
    return 0xff000000u | uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | rgb.b;
}

// Needed after a change of palette: cells are compared by colour index, so unchanged ones would
// otherwise keep their old colours.
void renderer_invalidate(CellRenderer& r) {
    r.valid = false;
}

int render_cells(CellRenderer& r, const CellBuffer& screen) {
    r.span_count = 0;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        CellSpan span{y, -1, -1};
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const Cell& c = cell_at(screen, x, y);
            Cell& shown = r.shown[size_t(y) * SCREEN_WIDTH + size_t(x)];
            if (r.valid && same_cell(c, shown))
                continue;
            shown = c;
            draw_glyph(r, x, y, c);
            if (span.first < 0)
                span.first = x;
            // A changed row gets one span from its first to its last changed cell: changes in
            // columns 3 and 10 give 3 to 10, the unchanged cells between included.
            span.last = x;
        }
        if (span.first >= 0)
            r.spans[size_t(r.span_count++)] = span;
    }
    r.valid = true;
    return r.span_count;
}

PictureRect fit_picture(int32_t out_width, int32_t out_height) {
    int32_t width = PICTURE_WIDTH, height = PICTURE_HEIGHT;
    // Enlarging uses whole factors: an area 2.7 times the picture both ways gets scale 2 and
    // margins. Below 1 the picture shrinks to fit, but keeps at least one pixel each way, so
    // cell_at_pixel has no zero divisor.
    const int32_t scale = std::min(out_width / PICTURE_WIDTH, out_height / PICTURE_HEIGHT);
    if (scale >= 1) {
        width *= scale;
        height *= scale;
    } else if (int64_t(out_width) * PICTURE_HEIGHT < int64_t(out_height) * PICTURE_WIDTH) {
        // Narrower than the picture's proportion: the width decides.
        width = std::max(out_width, 1);
        height = std::max(int32_t(int64_t(width) * PICTURE_HEIGHT / PICTURE_WIDTH), 1);
    } else {
        height = std::max(out_height, 1);
        width = std::max(int32_t(int64_t(height) * PICTURE_WIDTH / PICTURE_HEIGHT), 1);
    }
    return {(out_width - width) / 2, (out_height - height) / 2, width, height};
}

int32_t opening_scale(int32_t area_width, int32_t area_height, const WindowBorders& borders) {
    const int32_t width = area_width - borders.left - borders.right;
    const int32_t height = area_height - borders.top - borders.bottom;
    return std::max(1, std::min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT));
}

bool cell_at_pixel(const PictureRect& picture, int32_t px, int32_t py, int32_t& cx, int32_t& cy) {
    if (px < picture.x || py < picture.y || px >= picture.x + picture.width ||
        py >= picture.y + picture.height)
        return false;
    cx = int32_t(int64_t(px - picture.x) * SCREEN_WIDTH / picture.width);
    cy = int32_t(int64_t(py - picture.y) * SCREEN_HEIGHT / picture.height);
    return true;
}
