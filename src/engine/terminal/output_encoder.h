#pragma once
// The engine's screen to terminal bytes: remembers what the terminal shows and sends only the
// cells that changed, framed as one synchronized update. The changed cells are cut into runs
// of one colour, which go out in the order that needs the fewest colour changes and the
// shortest cursor moves. Pure code: the backend writes the bytes, to a terminal in raw mode
// (no output processing, so a line feed only moves down) with autowrap off.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/draw.h"
#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen_layout.h"
#include "engine/terminal/glyphs.h"

enum class ColourMode : uint8_t {
    ANSI16,    // the 16 ANSI colours, which the user's palette may retint
    TRUECOLOR, // 24-bit colours from the chosen palette (VGA unless another was chosen)
};

// The SGR foreground number of a console colour (30..37, 90..97); the background is 10 more.
uint8_t console_ansi_fg(uint8_t console_colour);

// The colour mode for the value of COLORTERM; null means unset.
ColourMode colour_mode_for_colorterm(const char* colorterm);

// A run of cells that goes out in one piece: written in one colour, or erased.
struct EncoderRun {
    enum Kind : uint8_t { WRITE, ERASE, ERASE_LINE };
    Kind kind;
    int8_t fg; // the console colours it needs; fg -1 when it is all blanks, which show no fg
    int8_t bg;
    int16_t y; // screen row and columns [x0, x1)
    int16_t x0;
    int16_t x1;
};

// Worst case of one cell: a cursor move, both colours in 24 bits and a three-byte glyph.
constexpr size_t MAX_CELL_BYTES = 64;
constexpr size_t MAX_FRAME_BYTES = size_t(SCREEN_WIDTH * SCREEN_HEIGHT) * MAX_CELL_BYTES + 256;

struct OutputEncoder {
    ColourMode colours;
    PaletteId palette; // the 24-bit colours' palette; the 16 colours are the terminal's own
    GlyphSet glyphs;
    // Long runs of blanks may be erased with ECH, which needs a terminal that erases in the
    // current background colour (bce); GNU screen may not.
    bool erase_runs;
    int32_t term_width;
    int32_t term_height;
    int32_t origin_x; // terminal column and row of the screen's top left cell
    int32_t origin_y;
    // What the terminal shows of the screen; meaningless until `valid`.
    std::array<Cell, SCREEN_WIDTH * SCREEN_HEIGHT> shown;
    bool valid;
    // The terminal's current colours as console colours, or -1 after a reset.
    int16_t sgr_fg;
    int16_t sgr_bg;
    // Where the terminal's cursor is, kept from frame to frame: unknown after a repaint or
    // anything else written, the column alone after a write into the last column.
    bool cursor_row_known;
    bool cursor_column_known;
    int32_t cursor_x;
    int32_t cursor_y;
    std::array<EncoderRun, SCREEN_WIDTH * SCREEN_HEIGHT> runs;
    std::array<char, MAX_FRAME_BYTES> out;
    size_t length;
};

void encoder_init(OutputEncoder& e, ColourMode colours, GlyphSet glyphs);
// Whether a terminal of this TERM erases in the current background colour; null means unset.
bool term_erases_in_background(const char* term);
// A new terminal size: the screen is centred anew and the next frame repaints everything.
void encoder_resize(OutputEncoder& e, int32_t term_width, int32_t term_height);
// The terminal no longer shows what the encoder remembers (a resume, a notice).
void encoder_invalidate(OutputEncoder& e);
bool encoder_fits(const OutputEncoder& e);

// Builds the bytes that bring the terminal to `screen` (80 by 25) into e.out; returns their
// count, 0 when nothing changed.
size_t encode_frame(OutputEncoder& e, const CellBuffer& screen);
// Builds a cleared terminal with the notice's lines on it, in the terminal's default colours.
size_t encode_notice(OutputEncoder& e, const Notice& notice);
