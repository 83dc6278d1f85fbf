/*
 * Turns a screen of cells into the terminal escape bytes that change the last frame into the new
 * one. The encoder keeps a copy of what the terminal shows and the colours last set, and a frame
 * sends the cells that differ, choosing by byte count between rewriting, moving and erasing. A
 * resize, a notice or an invalidation marks the copy as stale, and the next frame then clears the
 * terminal and draws afresh. The bytes gather in one buffer that both encode functions start over,
 * so a result has to be written out before the next call.
 */
#include "engine/output_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr Rgb VGA_PALETTE[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
// The console numbers its colours blue-green-red, ANSI red-green-blue.
constexpr uint8_t CONSOLE_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Synchronized output: a terminal that supports it holds its display until SYNC_END, so a
// half-drawn frame does not show.
constexpr char SYNC_BEGIN[] = "\x1b[?2026h";
constexpr char SYNC_END[] = "\x1b[?2026l";
// Reset the colours first so the erase leaves the terminal's own background.
constexpr char CLEAR_ALL[] = "\x1b[0m\x1b[2J";

// Precondition: out has room for n more bytes after length.
void put(OutputEncoder& e, const char* s, size_t n) {
    std::memcpy(e.out.data() + e.length, s, n);
    e.length += n;
}

// For string literals: N counts the terminating zero, which must not reach the terminal.
template <size_t N> void put(OutputEncoder& e, const char (&s)[N]) {
    put(e, s, N - 1);
}

void put_char(OutputEncoder& e, char c) {
    e.out[e.length++] = c;
}

// Digits come out lowest first and are then sent in reverse. The do-while makes 0 print one digit,
// and ten places hold the largest 32-bit value.
void put_uint(OutputEncoder& e, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        put_char(e, digits[--n]);
}

// Cursor position on the terminal, 0-based; unknown after a reset or at the right edge.
struct Cursor {
    bool known;
    int32_t x;
    int32_t y;
};

// Terminal rows and columns count from 1 and the row goes first, so x 4, y 0 becomes "1;5".
void move_to(OutputEncoder& e, int32_t x, int32_t y) {
    put(e, "\x1b[");
    put_uint(e, uint32_t(y + 1));
    put_char(e, ';');
    put_uint(e, uint32_t(x + 1));
    put_char(e, 'H');
}

// A missing count means 1, which makes a single step three bytes and a step of 2 or 3 four;
// can_bridge compares against these lengths.
void forward(OutputEncoder& e, int32_t n) {
    put(e, "\x1b[");
    if (n > 1)
        put_uint(e, uint32_t(n));
    put_char(e, 'C');
}

uint8_t fg_of(const Cell& c) {
    return CONSOLE_COLOUR_MAP[c.fg & 7];
}
uint8_t bg_of(const Cell& c) {
    return CONSOLE_COLOUR_MAP[c.bg & 7];
}

void put_rgb(OutputEncoder& e, uint8_t console_colour) {
    const Rgb rgb = VGA_PALETTE[console_colour];
    put_uint(e, rgb.r);
    put_char(e, ';');
    put_uint(e, rgb.g);
    put_char(e, ';');
    put_uint(e, rgb.b);
}

// Sends just the colours that differ, joined in one sequence. The fields hold -1 when the
// terminal's colours are unknown, which equals no colour, so both are then sent.
void set_colours(OutputEncoder& e, uint8_t fg, uint8_t bg) {
    const bool new_fg = e.sgr_fg != fg;
    const bool new_bg = e.sgr_bg != bg;
    if (!new_fg && !new_bg)
        return;
    put(e, "\x1b[");
    if (new_fg) {
        if (e.colours == ColourMode::TRUECOLOR) {
            put(e, "38;2;");
            put_rgb(e, fg);
        } else {
            put_uint(e, console_ansi_fg(fg));
        }
    }
    if (new_fg && new_bg)
        put_char(e, ';');
    if (new_bg) {
        if (e.colours == ColourMode::TRUECOLOR) {
            put(e, "48;2;");
            put_rgb(e, bg);
        } else {
            // Background codes lie 10 above the foreground ones: 34 becomes 44, 91 becomes 101.
            put_uint(e, uint32_t(console_ansi_fg(bg) + 10));
        }
    }
    put_char(e, 'm');
    e.sgr_fg = fg;
    e.sgr_bg = bg;
}

void put_glyph(OutputEncoder& e, uint8_t ch) {
    const GlyphBytes g = glyph_bytes(ch, e.glyphs);
    put(e, g.bytes, g.length);
}

// The buffer may be a window into a larger array, hence its own offset and the stride.
const Cell& screen_cell(const CellBuffer& s, int32_t x, int32_t y) {
    return s.cells[(s.y + y) * s.stride + s.x + x];
}

bool same_cell(const Cell& a, const Cell& b) {
    return a.ch == b.ch && a.bg == b.bg && a.fg == b.fg;
}

// Rewriting a few unchanged cells in the current colours is shorter than a cursor move.
bool can_bridge(const OutputEncoder& e, const CellBuffer& s, int32_t x0, int32_t x1, int32_t y) {
    const int32_t gap = x1 - x0;
    if (gap > 3)
        return false;
    size_t bytes = 0;
    for (int32_t x = x0; x < x1; ++x) {
        const Cell& c = screen_cell(s, x, y);
        if (fg_of(c) != e.sgr_fg || bg_of(c) != e.sgr_bg)
            return false;
        bytes += glyph_bytes(c.ch, e.glyphs).length;
    }
    // The limits are the lengths of the sequence forward would send. Three one-byte glyphs pass at
    // 3 against 4, while a single three-byte glyph just ties at 3.
    return bytes <= (gap > 1 ? 4u : 3u);
}

// The blank run starting at x that can be erased in one go: blanks of the same colours, changed
// or not, up to the row's end on the terminal. Its length, or 0 when writing it is shorter.
int32_t erasable_run(const OutputEncoder& e, const CellBuffer& s, int32_t x, int32_t y,
                     int32_t width) {
    if (!e.erase_runs)
        return 0;
    const Cell& first = screen_cell(s, x, y);
    if (first.ch != ' ')
        return 0;
    const int32_t limit = std::min(width, e.term_width - e.origin_x);
    int32_t n = 0;
    while (x + n < limit && same_cell(screen_cell(s, x + n, y), first))
        ++n;
    // ECH and the cursor move after it cost about twice the digits and four bytes.
    const int32_t digits = n >= 10 ? 2 : 1;
    // A run of 9 costs about 2 * (3 + 1) = 8 bytes and is erased; a run of 10 has two digits,
    // costs 10 and is written instead; 11 is erased again.
    return n > 2 * (3 + digits) ? n : 0;
}

} // namespace

// ECH is useful for coloured blanks only where erased cells take the current background. The
// prefix test also covers names such as "screen-256color", and a null name counts as able.
// encoder_init turns erase_runs on, so an answer of false has to be applied after it.
bool term_erases_in_background(const char* term) {
    return !(term && std::strncmp(term, "screen", 6) == 0);
}

Rgb console_rgb(uint8_t console_colour) {
    return VGA_PALETTE[console_colour & 15];
}

// Colours 8 to 15 use the bright codes: 12 gives 90 + CONSOLE_TO_ANSI[4] = 91, while 1 gives 30 +
// 4 = 34.
uint8_t console_ansi_fg(uint8_t console_colour) {
    const uint8_t c = console_colour & 15;
    return uint8_t(c < 8 ? 30 + CONSOLE_TO_ANSI[c] : 90 + CONSOLE_TO_ANSI[c - 8]);
}

ColourMode colour_mode_for_colorterm(const char* colorterm) {
    if (!colorterm)
        return ColourMode::ANSI16;
    if (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)
        return ColourMode::TRUECOLOR;
    return ColourMode::ANSI16;
}

// Text wider than the terminal is cut to its width and starts at column 0. A length of 0 tells
// encode_notice to draw no text.
NoticeLayout notice_layout(int32_t text_length, int32_t term_width, int32_t term_height) {
    if (term_width <= 0 || term_height <= 0)
        return {0, 0, 0};
    const int32_t length = std::min(text_length, term_width);
    return {std::max(0, centre_offset(term_width, text_length)), centre_offset(term_height, 1),
            length};
}

void encoder_init(OutputEncoder& e, ColourMode colours, GlyphSet glyphs) {
    e.colours = colours;
    e.glyphs = glyphs;
    e.erase_runs = true;
    e.term_width = SCREEN_WIDTH;
    e.term_height = SCREEN_HEIGHT;
    e.origin_x = 0;
    e.origin_y = 0;
    e.shown.fill(Cell{});
    e.valid = false;
    e.sgr_fg = -1;
    e.sgr_bg = -1;
    e.length = 0;
}

void encoder_resize(OutputEncoder& e, int32_t term_width, int32_t term_height) {
    e.term_width = term_width;
    e.term_height = term_height;
    e.origin_x = centre_offset(term_width, SCREEN_WIDTH);
    e.origin_y = centre_offset(term_height, SCREEN_HEIGHT);
    // The origin may have moved, so the copy no longer says what stands where on the terminal.
    e.valid = false;
}

void encoder_invalidate(OutputEncoder& e) {
    e.valid = false;
}

// encode_frame does not ask this; it clips to the terminal by itself.
bool encoder_fits(const OutputEncoder& e) {
    return e.term_width >= SCREEN_WIDTH && e.term_height >= SCREEN_HEIGHT;
}

size_t encode_frame(OutputEncoder& e, const CellBuffer& screen) {
    e.length = 0;
    const int32_t width = std::min<int32_t>(screen.width, SCREEN_WIDTH);
    const int32_t height = std::min<int32_t>(screen.height, SCREEN_HEIGHT);
    const bool full = !e.valid;
    // One pass: the brackets go out first and are taken back if no cell needed sending.
    bool sent = full;
    put(e, SYNC_BEGIN);
    if (full) {
        put(e, CLEAR_ALL);
        // CLEAR_ALL reset the terminal's colours, so the remembered ones no longer hold.
        e.sgr_fg = -1;
        e.sgr_bg = -1;
    }
    Cursor cursor{false, 0, 0};
    for (int32_t y = 0; y < height; ++y) {
        const int32_t ty = e.origin_y + y;
        for (int32_t x = 0; x < width; ++x) {
            const Cell& c = screen_cell(screen, x, y);
            Cell& shown = e.shown[size_t(y) * SCREEN_WIDTH + size_t(x)];
            if (!full && same_cell(c, shown))
                continue;
            const int32_t tx = e.origin_x + x;
            if (tx < 0 || ty < 0 || tx >= e.term_width || ty >= e.term_height) {
                // Cells off the terminal are left out of the copy too; a resize that brings them
                // into view forces a full frame.
                cursor.known = false;
                continue;
            }
            if (!cursor.known || cursor.y != ty || cursor.x > tx) {
                move_to(e, tx, ty);
            } else if (cursor.x < tx) {
                const int32_t from = cursor.x - e.origin_x;
                // The cells between the cursor and x were skipped as unchanged, so writing them
                // again shows the same. This is judged before set_colours, while the old colours
                // are still active.
                if (can_bridge(e, screen, from, x, y)) {
                    for (int32_t bx = from; bx < x; ++bx)
                        put_glyph(e, screen_cell(screen, bx, y).ch);
                } else {
                    forward(e, tx - cursor.x);
                }
            }
            sent = true;
            set_colours(e, fg_of(c), bg_of(c));
            const int32_t run = erasable_run(e, screen, x, y, width);
            if (run > 0) {
                put(e, "\x1b[");
                put_uint(e, uint32_t(run));
                put_char(e, 'X');
                for (int32_t k = 0; k < run; ++k)
                    e.shown[size_t(y) * SCREEN_WIDTH + size_t(x + k)] = c;
                // ECH leaves the cursor where it was.
                cursor = {true, tx, ty};
                // The loop's own step adds the last one: a run of 11 at x 5 goes on at 16.
                x += run - 1;
                continue;
            }
            put_glyph(e, c.ch);
            shown = c;
            // With autowrap off the cursor sticks to the last column instead of moving on.
            cursor = {tx + 1 < e.term_width, tx + 1, ty};
        }
    }
    e.valid = true;
    // Dropping the bytes leaves the encoder in step with the terminal, since colours and copy
    // change only after sent is set.
    if (!sent) {
        e.length = 0;
        return 0;
    }
    put(e, SYNC_END);
    return e.length;
}

size_t encode_notice(OutputEncoder& e, const char* text, size_t text_length) {
    e.length = 0;
    put(e, SYNC_BEGIN);
    put(e, CLEAR_ALL);
    e.sgr_fg = -1;
    e.sgr_bg = -1;
    const NoticeLayout at = notice_layout(int32_t(text_length), e.term_width, e.term_height);
    if (at.length > 0) {
        move_to(e, at.x, at.y);
        // Bytes are taken as columns here, so the text should be plain ASCII.
        put(e, text, size_t(at.length));
    }
    put(e, SYNC_END);
    // The notice has overwritten the game's screen, so the next frame must be a full one.
    e.valid = false;
    return e.length;
}
