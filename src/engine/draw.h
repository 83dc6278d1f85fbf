#pragma once
// Cells, grids of cells and plain characters, and the drawing primitives every screen uses.
#include <cstdint>

struct Engine;

struct Cell {
    uint8_t ch;
    uint8_t bg;
    uint8_t fg;
    uint8_t spare;
};

// A view onto a row-major grid of cells, the part from (x, y) width by height; see view_index.
struct CellBuffer {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    Cell* cells;
    Cell transparent;
    bool owned;
    int32_t stride;
};

// A view onto a row-major grid of plain characters: text art, maps, the fog, the arena.
// Static images point at constant texts; only images with `owned` set may be written through.
struct TextImage {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    char* data;
    char transparent;
    bool owned;
    int32_t stride;
};

// Where cell (cx, cy) of a view (a CellBuffer or a TextImage) lies in the grid behind it.
template <typename View> constexpr int32_t view_index(const View& view, int32_t cx, int32_t cy) {
    return (view.y + cy) * view.stride + view.x + cx;
}

inline Cell& cell_at(const CellBuffer& view, int32_t cx, int32_t cy) {
    return view.cells[view_index(view, cx, cy)];
}

struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

enum ColourIndex : uint8_t {
    BLACK = 0,
    LIGHT_RED = 1,
    LIGHT_GREEN = 2,
    YELLOW = 3,
    LIGHT_BLUE = 4,
    DARK_RED = 5,
    LIGHT_CYAN = 6,
    LIGHT_GREY = 7,
};
constexpr int COLOUR_COUNT = 8;

constexpr uint32_t pack_cell(uint8_t ch, uint8_t bg, uint8_t fg) {
    return uint32_t(ch) | uint32_t(bg) << 8 | uint32_t(fg) << 16;
}

// The colours of windows, their frames and the texts on them.
constexpr uint8_t WINDOW_BG = LIGHT_GREY;
constexpr uint8_t WINDOW_FG = BLACK;
// A blank, black on light grey: the interior of every window.
constexpr uint32_t WINDOW_CELL = pack_cell(' ', WINDOW_BG, WINDOW_FG);

CellBuffer& draw_buffer(Engine* engine);
void write_cell(Engine* engine, Cell& cell, uint32_t value);
Rect clip_rect(Rect a, Rect b);
void fill_rect(Engine* engine, uint32_t value, int32_t x, int32_t y, int32_t width, int32_t height);
void put_cell(Engine* engine, uint32_t value, int32_t x, int32_t y);
void draw_text(Engine* engine, const char* text, uint32_t length, int32_t x, int32_t y, uint8_t bg,
               uint8_t fg);
void draw_image(Engine* engine, uint8_t bg, TextImage image, int32_t x, int32_t y, int32_t width,
                int32_t height, uint8_t fg);
void draw_frame(Engine* engine, uint8_t bg, uint8_t fg, int32_t x, int32_t y, int32_t width,
                int32_t height);
void draw_window(Engine* engine, int32_t x, int32_t y, int32_t width, int32_t height);
TextImage make_text_image(int32_t width, int32_t height);
CellBuffer make_cell_buffer(int32_t width, int32_t height);
// Frees the storage of an owned image or buffer and forgets it; static ones are left alone.
void release_text_image(TextImage& image);
void release_cell_buffer(CellBuffer& buffer);
