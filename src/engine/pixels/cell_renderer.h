#pragma once
// The engine's screen to window pixels: remembers what the picture shows and redraws only the
// cells that changed, reporting per row the span that needs uploading. Pure code: the window
// backend hands the pixels to SDL.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/draw.h"
#include "engine/engine.h"
#include "engine/pixels/font.h"

constexpr int32_t PICTURE_WIDTH = SCREEN_WIDTH * FONT_GLYPH_WIDTH;
constexpr int32_t PICTURE_HEIGHT = SCREEN_HEIGHT * FONT_GLYPH_HEIGHT;

// A colour index (0..7) as a 32-bit ARGB pixel in the chosen palette (VGA, as the terminal's
// 24-bit colours, unless another was chosen).
uint32_t palette_argb(uint8_t colour);

// Changed cells of one row, columns first up to and including last.
struct CellSpan {
    int32_t row;
    int32_t first;
    int32_t last;
};

struct CellRenderer {
    std::array<uint32_t, size_t(PICTURE_WIDTH* PICTURE_HEIGHT)> pixels; // ARGB, row-major
    std::array<Cell, size_t(SCREEN_WIDTH* SCREEN_HEIGHT)> shown;
    bool valid; // false: the next render redraws every cell
    std::array<CellSpan, SCREEN_HEIGHT> spans;
    int span_count;
};

void renderer_invalidate(CellRenderer& r);
// Draws the cells of `screen` (80 by 25) that differ from what is shown; the changed spans
// are in r.spans, their count is returned (0: nothing changed).
int render_cells(CellRenderer& r, const CellBuffer& screen);

// Where the picture goes in an output of the given pixel size: the largest whole-number scale
// that fits, centred; an output smaller than the picture gets it shrunk to fit, still in
// proportion. Never less than one pixel.
struct PictureRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    bool operator==(const PictureRect&) const = default;
};
PictureRect fit_picture(int32_t out_width, int32_t out_height);

// The window's frame, as the window manager draws it around the picture.
struct WindowBorders {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

// The whole-number scale at which the window, its frame included, fits a usable screen area of
// this size (at least 1).
int32_t opening_scale(int32_t area_width, int32_t area_height, const WindowBorders& borders = {});

// The cell under an output pixel, for mouse reports; false outside the picture.
bool cell_at_pixel(const PictureRect& picture, int32_t px, int32_t py, int32_t& cx, int32_t& cy);
