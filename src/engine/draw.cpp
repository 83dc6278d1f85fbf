/*
 * Draws packed cells into a grid and makes and frees the grids. The primitives ask draw_buffer for
 * the destination, clip to its view and store through write_masked, which leaves alone the parts
 * of a cell that the KEEP_ flags protect. draw_frame and draw_window are built from fill_rect and
 * put_cell, so they inherit that clipping and masking.
 */
#include "engine/draw.h"

#include <cstddef>
#include <new>

#include "engine/engine.h"

// USE_TARGET without a target falls back to the screen, so the flag alone does not lead to a null
// buffer.
CellBuffer& draw_buffer(Engine* engine) {
    if ((engine->flags & USE_TARGET) && engine->target)
        return *engine->target;
    return engine->screen;
}

namespace {

bool inside(const CellBuffer& b, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < b.width && y < b.height;
}

// The loops below take the flags and the view once, as values: a cell's bytes may alias
// anything, so read through the engine they would be fetched again after every write.
void write_masked(uint32_t flags, Cell& cell, uint32_t value) {
    // The low byte is the character, the next the background, the third the foreground: 0x070041
    // stores 'A' in colour 7 on 0. The top byte is ignored and spare is left alone.
    if (!(flags & KEEP_CHAR))
        cell.ch = uint8_t(value);
    if (!(flags & KEEP_BG))
        cell.bg = uint8_t(value >> 8);
    if (!(flags & KEEP_FG))
        cell.fg = uint8_t(value >> 16);
}

} // namespace

void write_cell(Engine* engine, Cell& cell, uint32_t value) {
    write_masked(engine->flags, cell, value);
}

// Cutting the left or top edge shortens the size by as much as it moves the corner: x -2 with
// width 5 becomes x 0 with width 3. Rectangles that do not meet can come out with a negative size,
// which callers must take as empty, as the loops in fill_rect do.
Rect clip_rect(Rect a, Rect b) {
    if (a.x < b.x) {
        a.width -= b.x - a.x;
        a.x = b.x;
    }
    if (a.y < b.y) {
        a.height -= b.y - a.y;
        a.y = b.y;
    }
    if (a.x + a.width > b.x + b.width)
        a.width = b.x + b.width - a.x;
    if (a.y + a.height > b.y + b.height)
        a.height = b.y + b.height - a.y;
    return a;
}

void fill_rect(Engine* engine, uint32_t value, int32_t x, int32_t y, int32_t width,
               int32_t height) {
    const CellBuffer b = draw_buffer(engine);
    if (!b.cells || x >= b.width || y >= b.height || width <= 0 || height <= 0)
        return;
    const uint32_t flags = engine->flags;
    const Rect r = clip_rect(Rect{x, y, width, height}, Rect{0, 0, b.width, b.height});
    for (int32_t v = 0; v < r.height; ++v)
        for (int32_t u = 0; u < r.width; ++u)
            write_masked(flags, cell_at(b, r.x + u, r.y + v), value);
}

void put_cell(Engine* engine, uint32_t value, int32_t x, int32_t y) {
    CellBuffer& b = draw_buffer(engine);
    if (!b.cells || !inside(b, x, y))
        return;
    write_cell(engine, cell_at(b, x, y), value);
}

void draw_text(Engine* engine, const char* text, uint32_t length, int32_t x, int32_t y, uint8_t bg,
               uint8_t fg) {
    const CellBuffer b = draw_buffer(engine);
    // The left and right edges differ: a text that starts at a negative x is dropped whole, not
    // cut.
    if (!b.cells || !text || length == 0 || x < 0 || y < 0 || x >= b.width || y >= b.height)
        return;
    const uint32_t flags = engine->flags;
    // Callers keep their texts inside the row; anything past the right edge is dropped rather
    // than written into the next row or past the storage.
    const uint32_t room = uint32_t(b.width - x);
    const uint32_t n = length < room ? length : room;
    for (uint32_t i = 0; i < n; ++i)
        write_masked(flags, cell_at(b, x + int32_t(i), y), pack_cell(uint8_t(text[i]), bg, fg));
}

void draw_image(Engine* engine, uint8_t bg, TextImage image, int32_t x, int32_t y, int32_t width,
                int32_t height, uint8_t fg) {
    const CellBuffer b = draw_buffer(engine);
    const uint32_t flags = engine->flags;
    // A size of 0 means the image's own; a larger one repeats the image.
    const int32_t w = width != 0 ? width : image.width;
    const int32_t h = height != 0 ? height : image.height;
    if (!b.cells || !image.data || image.width <= 0 || image.height <= 0 || x >= b.width ||
        y >= b.height || x + w < 0 || y + h < 0)
        return;
    for (int32_t v = 0; v < h; ++v) {
        if (y + v < 0 || y + v >= b.height)
            continue;
        const char* row = image.data + view_index(image, 0, v % image.height);
        for (int32_t u = 0; u < w; ++u) {
            if (x + u < 0 || x + u >= b.width)
                continue;
            // The remainder tiles the image: 3 columns drawn 5 wide give 0, 1, 2, 0, 1. Columns
            // count from the image's left even when x is negative.
            const char c = row[u % image.width];
            if (c == image.transparent)
                continue;
            write_masked(flags, cell_at(b, x + u, y + v), pack_cell(uint8_t(c), bg, fg));
        }
    }
}

void draw_frame(Engine* engine, uint8_t bg, uint8_t fg, int32_t x, int32_t y, int32_t width,
                int32_t height) {
    if (width <= 2 || height <= 2 || bg >= COLOUR_COUNT || fg >= COLOUR_COUNT)
        return;
    // The edges stop short of the corners: at width 5 the dashes fill x + 1 to x + 3, and '+' goes
    // to x and x + 4.
    fill_rect(engine, pack_cell('-', bg, fg), x + 1, y, width - 2, 1);
    fill_rect(engine, pack_cell('-', bg, fg), x + 1, y + height - 1, width - 2, 1);
    fill_rect(engine, pack_cell('|', bg, fg), x, y + 1, 1, height - 2);
    fill_rect(engine, pack_cell('|', bg, fg), x + width - 1, y + 1, 1, height - 2);
    const uint32_t corner = pack_cell('+', bg, fg);
    put_cell(engine, corner, x, y);
    put_cell(engine, corner, x + width - 1, y);
    put_cell(engine, corner, x, y + height - 1);
    put_cell(engine, corner, x + width - 1, y + height - 1);
}

void draw_window(Engine* engine, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 2 || height <= 2)
        return;
    draw_frame(engine, LIGHT_GREY, BLACK, x, y, width, height);
    fill_rect(engine, WINDOW_CELL, x + 1, y + 1, width - 2, height - 2);
}

TextImage make_text_image(int32_t width, int32_t height) {
    TextImage image{0, 0, width, height, nullptr, 0, true, width};
    const size_t n = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    // At least one element is allocated even for an empty size, so null storage means only that
    // memory ran out.
    image.data = new (std::nothrow) char[n ? n : 1];
    if (image.data)
        for (size_t i = 0; i < n; ++i)
            image.data[i] = ' ';
    return image;
}

CellBuffer make_cell_buffer(int32_t width, int32_t height) {
    CellBuffer buffer{0, 0, width, height, nullptr, Cell{}, true, width};
    const size_t n = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    buffer.cells = new (std::nothrow) Cell[n ? n : 1]();
    return buffer;
}

// A copy of the struct shares the storage, so only one copy may be released. Clearing the pointer
// makes a second release of the same one do nothing.
void release_text_image(TextImage& image) {
    if (image.owned && image.data)
        delete[] image.data;
    image.data = nullptr;
}

void release_cell_buffer(CellBuffer& buffer) {
    if (buffer.owned && buffer.cells)
        delete[] buffer.cells;
    buffer.cells = nullptr;
    buffer.x = buffer.y = buffer.width = buffer.height = 0;
}
