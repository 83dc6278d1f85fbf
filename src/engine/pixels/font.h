#pragma once
// The window's bitmap font: every code page 437 glyph, 8 by 16 pixels, one byte per pixel row
// with the leftmost pixel in the top bit. Made from Terminus Font by tools/make_window_font.py.
#include <cstdint>

constexpr int FONT_GLYPH_WIDTH = 8;
constexpr int FONT_GLYPH_HEIGHT = 16;

extern const uint8_t FONT_GLYPHS[256][FONT_GLYPH_HEIGHT];
