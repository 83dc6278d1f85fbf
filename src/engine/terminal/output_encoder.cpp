#include "engine/terminal/output_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

// The console numbers its colours blue-green-red, ANSI red-green-blue.
constexpr uint8_t CONSOLE_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char SYNC_BEGIN[] = "\x1b[?2026h";
constexpr char SYNC_END[] = "\x1b[?2026l";
// Reset the colours first so the erase leaves the terminal's own background.
constexpr char CLEAR_ALL[] = "\x1b[0m\x1b[2J";

// Every byte of a frame goes through here. The buffer is sized for the worst frame, so running
// out of it is a fault in that bound, never something input can cause: it stops the game
// rather than write past the buffer.
void put(OutputEncoder& e, const char* s, size_t n) {
    if (n > e.out.size() - e.length)
        fatal_error("a terminal frame outgrew its buffer");
    std::memcpy(e.out.data() + e.length, s, n);
    e.length += n;
}

template <size_t N> void put(OutputEncoder& e, const char (&s)[N]) {
    put(e, s, N - 1);
}

void put_char(OutputEncoder& e, char c) {
    put(e, &c, 1);
}

uint32_t digit_count(uint32_t v) {
    uint32_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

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

// Where a piece of output goes: counted only, to price a choice, or written into the frame.
// The choice and the bytes come from the same routine, so a price can never disagree with what
// is sent.
struct Sink {
    const OutputEncoder& e; // what the terminal is (colour mode, cursor) while pricing
    OutputEncoder* target;  // null while only counting
    uint32_t bytes = 0;

    explicit Sink(const OutputEncoder& encoder) : e(encoder), target(nullptr) {}
    explicit Sink(OutputEncoder& encoder, bool writing)
        : e(encoder), target(writing ? &encoder : nullptr) {}

    void text(const char* s, size_t n) {
        if (target)
            put(*target, s, n);
        bytes += uint32_t(n);
    }
    template <size_t N> void text(const char (&s)[N]) {
        text(s, N - 1);
    }
    void chars(char c, uint32_t count) {
        for (uint32_t i = 0; target && i < count; ++i)
            put_char(*target, c);
        bytes += count;
    }
    void number(uint32_t v) {
        if (target)
            put_uint(*target, v);
        bytes += digit_count(v);
    }
    // A control sequence with one numeric parameter, left out where it is 1.
    void csi(uint32_t n, char final) {
        text("\x1b[");
        if (n != 1)
            number(n);
        chars(final, 1);
    }
};

// Priced on a counting sink, sent on a writing one.
template <typename Emit> uint32_t price(const OutputEncoder& e, Emit emit) {
    Sink count(e);
    emit(count);
    return count.bytes;
}

uint32_t forward_length(const OutputEncoder& e, uint32_t n) {
    return price(e, [n](Sink& s) { s.csi(n, 'C'); });
}

void erase_chars(Sink& out, uint32_t n) {
    out.csi(n, 'X');
}

void erase_line(Sink& out) {
    out.text("\x1b[K");
}

// A cursor move in two independent parts, the row and then the column, or one absolute
// position. Raw mode sends a line feed as it is, so it only moves down.
enum class Vertical : uint8_t { NONE, LINE_FEEDS, DOWN, UP, ROW };
enum class Horizontal : uint8_t { NONE, RETURN, RETURN_FORWARD, FORWARD, BACKSPACES, BACK, COLUMN };
struct Move {
    bool absolute;
    Vertical vertical;
    Horizontal horizontal;
    uint32_t cost;
};

// Line feeds and backspaces cost a byte a row or column, so only short distances use them.
constexpr int32_t MAX_SINGLE_STEPS = 3;

void absolute_move(Sink& out, int32_t tx, int32_t ty) {
    out.text("\x1b[");
    if (tx != 0 || ty != 0)
        out.number(uint32_t(ty + 1));
    if (tx != 0) {
        out.chars(';', 1);
        out.number(uint32_t(tx + 1));
    }
    out.chars('H', 1);
}

void vertical_move(Sink& out, Vertical v, int32_t from_y, int32_t ty) {
    switch (v) {
    case Vertical::NONE:
        break;
    case Vertical::LINE_FEEDS:
        out.chars('\n', uint32_t(ty - from_y));
        break;
    case Vertical::DOWN:
        out.csi(uint32_t(ty - from_y), 'B');
        break;
    case Vertical::UP:
        out.csi(uint32_t(from_y - ty), 'A');
        break;
    case Vertical::ROW:
        out.csi(uint32_t(ty + 1), 'd');
        break;
    }
}

void horizontal_move(Sink& out, Horizontal h, int32_t from_x, int32_t tx) {
    switch (h) {
    case Horizontal::NONE:
        break;
    case Horizontal::RETURN:
        out.chars('\r', 1);
        break;
    case Horizontal::RETURN_FORWARD:
        out.chars('\r', 1);
        out.csi(uint32_t(tx), 'C');
        break;
    case Horizontal::FORWARD:
        out.csi(uint32_t(tx - from_x), 'C');
        break;
    case Horizontal::BACKSPACES:
        out.chars('\b', uint32_t(from_x - tx));
        break;
    case Horizontal::BACK:
        out.csi(uint32_t(from_x - tx), 'D');
        break;
    case Horizontal::COLUMN:
        out.csi(uint32_t(tx + 1), 'G');
        break;
    }
}

// The cheapest way from the cursor to (tx, ty); on a tie the earlier candidate stays.
Move plan_move(const OutputEncoder& e, int32_t tx, int32_t ty) {
    Move best{true, Vertical::NONE, Horizontal::NONE,
              price(e, [&](Sink& s) { absolute_move(s, tx, ty); })};
    const auto cost_of = [&](auto move, auto option, int32_t from, int32_t to) {
        return price(e, [&](Sink& s) { move(s, option, from, to); });
    };

    Vertical v = Vertical::ROW;
    uint32_t v_cost = cost_of(vertical_move, v, e.cursor_y, ty);
    const auto offer_v = [&](Vertical option) {
        const uint32_t cost = cost_of(vertical_move, option, e.cursor_y, ty);
        if (cost < v_cost) {
            v = option;
            v_cost = cost;
        }
    };
    if (e.cursor_row_known) {
        const int32_t dy = ty - e.cursor_y;
        if (dy == 0)
            offer_v(Vertical::NONE);
        else if (dy > 0 && dy <= MAX_SINGLE_STEPS)
            offer_v(Vertical::LINE_FEEDS);
        else if (dy > 0)
            offer_v(Vertical::DOWN);
        else
            offer_v(Vertical::UP);
    }

    Horizontal h = Horizontal::COLUMN;
    uint32_t h_cost = cost_of(horizontal_move, h, e.cursor_x, tx);
    const auto offer_h = [&](Horizontal option) {
        const uint32_t cost = cost_of(horizontal_move, option, e.cursor_x, tx);
        if (cost < h_cost) {
            h = option;
            h_cost = cost;
        }
    };
    offer_h(tx == 0 ? Horizontal::RETURN : Horizontal::RETURN_FORWARD);
    if (e.cursor_column_known) {
        const int32_t dx = tx - e.cursor_x;
        if (dx == 0)
            offer_h(Horizontal::NONE);
        else if (dx > 0)
            offer_h(Horizontal::FORWARD);
        else if (-dx <= MAX_SINGLE_STEPS)
            offer_h(Horizontal::BACKSPACES);
        else
            offer_h(Horizontal::BACK);
    }
    if (v_cost + h_cost < best.cost)
        best = {false, v, h, v_cost + h_cost};
    return best;
}

void put_move(OutputEncoder& e, const Move& m, int32_t tx, int32_t ty) {
    Sink out(e, true);
    if (m.absolute) {
        absolute_move(out, tx, ty);
        return;
    }
    vertical_move(out, m.vertical, e.cursor_y, ty);
    horizontal_move(out, m.horizontal, e.cursor_x, tx);
}

uint8_t fg_of(const Cell& c) {
    return CONSOLE_COLOUR_MAP[c.fg & 7];
}
uint8_t bg_of(const Cell& c) {
    return CONSOLE_COLOUR_MAP[c.bg & 7];
}

void colour_parameter(Sink& out, uint8_t console_colour, bool background) {
    if (out.e.colours == ColourMode::TRUECOLOR) {
        const Rgb rgb = palette_console_rgb(out.e.palette, console_colour);
        out.text(background ? "48;2;" : "38;2;");
        out.number(rgb.r);
        out.chars(';', 1);
        out.number(rgb.g);
        out.chars(';', 1);
        out.number(rgb.b);
        return;
    }
    out.number(uint32_t(console_ansi_fg(console_colour) + (background ? 10 : 0)));
}

// The colour change a run needs; fg -1 takes any foreground.
void colour_change(Sink& out, int8_t fg, int8_t bg) {
    const bool new_fg = fg >= 0 && out.e.sgr_fg != fg;
    const bool new_bg = out.e.sgr_bg != bg;
    if (!new_fg && !new_bg)
        return;
    out.text("\x1b[");
    if (new_fg)
        colour_parameter(out, uint8_t(fg), false);
    if (new_fg && new_bg)
        out.chars(';', 1);
    if (new_bg)
        colour_parameter(out, uint8_t(bg), true);
    out.chars('m', 1);
}

uint32_t colour_cost(const OutputEncoder& e, int8_t fg, int8_t bg) {
    return price(e, [&](Sink& s) { colour_change(s, fg, bg); });
}

void set_colours(OutputEncoder& e, int8_t fg, int8_t bg) {
    Sink out(e, true);
    colour_change(out, fg, bg);
    if (fg >= 0)
        e.sgr_fg = int16_t(uint8_t(fg));
    e.sgr_bg = int16_t(uint8_t(bg));
}

uint32_t glyph_length(const OutputEncoder& e, uint8_t ch) {
    return glyph_bytes(ch, e.glyphs).length;
}

void put_glyph(OutputEncoder& e, uint8_t ch) {
    const GlyphBytes g = glyph_bytes(ch, e.glyphs);
    put(e, g.bytes, g.length);
}

// A blank shows its background alone: its foreground never needs sending or comparing.
bool is_blank(const Cell& c) {
    return c.ch == ' ';
}

bool looks_same(const Cell& a, const Cell& b) {
    return a.ch == b.ch && bg_of(a) == bg_of(b) && (is_blank(a) || fg_of(a) == fg_of(b));
}

// Whether cell c can go out in run r, whose foreground it pins where r had none yet.
bool take_into(EncoderRun& r, const Cell& c) {
    if (bg_of(c) != uint8_t(r.bg))
        return false;
    if (is_blank(c))
        return true;
    if (r.fg < 0)
        r.fg = int8_t(fg_of(c));
    return r.fg == int8_t(fg_of(c));
}

// One row's cells as the encoder sees them while cutting it into runs.
struct RowView {
    const CellBuffer& screen;
    int32_t y;
    int32_t x_end;     // the row's last column on the terminal, plus one
    bool reaches_edge; // the row ends at the terminal's right edge
    const bool* changed;
    const Cell& at(int32_t x) const {
        return cell_at(screen, x, y);
    }
};

// A changed blank at x that is cheaper erased than written: the blanks of its background from
// there on, as far as the last changed one (to the end of the line where that reaches the
// terminal's edge).
bool erase_run_at(const OutputEncoder& e, const RowView& row, int32_t x, EncoderRun& out,
                  int32_t& stretch_end) {
    if (!e.erase_runs || !is_blank(row.at(x)))
        return false;
    const uint8_t bg = bg_of(row.at(x));
    int32_t end = x;
    int32_t last = x;
    while (end < row.x_end && is_blank(row.at(end)) && bg_of(row.at(end)) == bg) {
        if (row.changed[end])
            last = end;
        ++end;
    }
    int32_t next = end;
    while (next < row.x_end && !row.changed[next])
        ++next;
    const int32_t count = last - x + 1;
    const bool to_edge = row.reaches_edge && end == row.x_end;
    uint32_t cost = to_edge ? price(e, erase_line)
                            : price(e, [count](Sink& s) { erase_chars(s, uint32_t(count)); });
    // The cursor stays put, so reaching the next change costs a move over the erased cells.
    if (next < row.x_end)
        cost += forward_length(e, uint32_t(next - x)) -
                (next == x + count ? 0 : forward_length(e, uint32_t(next - x - count)));
    if (cost >= uint32_t(count)) {
        stretch_end = end;
        return false;
    }
    out = {to_edge ? EncoderRun::ERASE_LINE : EncoderRun::ERASE,
           -1,
           int8_t(bg),
           int16_t(row.y),
           int16_t(x),
           int16_t(to_edge ? row.x_end : x + count)};
    return true;
}

// Cuts the changed cells of a row into runs. A run takes the unchanged cells of a short gap
// where writing them again is no longer than the cursor move over them.
size_t cut_row(const OutputEncoder& e, const RowView& row, int32_t x_begin, EncoderRun* runs) {
    size_t count = 0;
    int32_t x = x_begin;
    // A blank stretch that is not worth erasing from its start is not worth it further in.
    int32_t stretch_end = x_begin;
    EncoderRun erase{};
    const auto erasable = [&](int32_t at, EncoderRun& out) {
        return at >= stretch_end && erase_run_at(e, row, at, out, stretch_end);
    };
    while (x < row.x_end) {
        if (!row.changed[x]) {
            ++x;
            continue;
        }
        if (erasable(x, runs[count])) {
            x = runs[count++].x1;
            continue;
        }
        EncoderRun r{EncoderRun::WRITE, -1,         int8_t(bg_of(row.at(x))),
                     int16_t(row.y),    int16_t(x), int16_t(x + 1)};
        take_into(r, row.at(x));
        int32_t p = x + 1;
        while (p < row.x_end) {
            if (row.changed[p]) {
                EncoderRun wider = r;
                if (!take_into(wider, row.at(p)) || erasable(p, erase))
                    break;
                r = wider;
                r.x1 = int16_t(++p);
                continue;
            }
            int32_t q = p;
            uint32_t bytes = 0;
            EncoderRun wider = r;
            bool fits = true;
            while (q < row.x_end && !row.changed[q] && fits) {
                fits = take_into(wider, row.at(q));
                bytes += glyph_length(e, row.at(q).ch);
                ++q;
            }
            if (!fits || q == row.x_end || bytes > forward_length(e, uint32_t(q - p)) ||
                !take_into(wider, row.at(q)) || erasable(q, erase))
                break;
            r = wider;
            r.x1 = int16_t(q + 1);
            p = q + 1;
        }
        runs[count++] = r;
        x = r.x1;
    }
    return count;
}

// Runs looked at when choosing the next one to send, in reading order from the first unsent.
constexpr size_t ORDER_WINDOW = 16;

void send_run(OutputEncoder& e, const CellBuffer& screen, const EncoderRun& r) {
    const int32_t tx = e.origin_x + r.x0;
    const int32_t ty = e.origin_y + r.y;
    put_move(e, plan_move(e, tx, ty), tx, ty);
    e.cursor_row_known = true;
    e.cursor_column_known = true;
    e.cursor_x = tx;
    e.cursor_y = ty;
    set_colours(e, r.fg, r.bg);
    Cell* shown = &e.shown[size_t(r.y) * SCREEN_WIDTH];
    switch (r.kind) {
    case EncoderRun::WRITE:
        for (int32_t x = r.x0; x < r.x1; ++x)
            put_glyph(e, cell_at(screen, x, r.y).ch);
        // With autowrap off the cursor sticks to the last column instead of moving on.
        e.cursor_x = e.origin_x + r.x1;
        e.cursor_column_known = e.cursor_x < e.term_width;
        break;
    case EncoderRun::ERASE: {
        Sink out(e, true);
        erase_chars(out, uint32_t(r.x1 - r.x0));
        break;
    }
    case EncoderRun::ERASE_LINE: {
        Sink out(e, true);
        erase_line(out);
        break;
    }
    }
    for (int32_t x = r.x0; x < r.x1; ++x)
        shown[x] = cell_at(screen, x, r.y);
}

} // namespace

bool term_erases_in_background(const char* term) {
    return !(term && std::strncmp(term, "screen", 6) == 0);
}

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

void encoder_init(OutputEncoder& e, ColourMode colours, GlyphSet glyphs) {
    e.colours = colours;
    e.palette = chosen_palette();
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
    e.cursor_row_known = false;
    e.cursor_column_known = false;
    e.cursor_x = 0;
    e.cursor_y = 0;
    e.length = 0;
}

void encoder_resize(OutputEncoder& e, int32_t term_width, int32_t term_height) {
    e.term_width = term_width;
    e.term_height = term_height;
    e.origin_x = centre_offset(term_width, SCREEN_WIDTH);
    e.origin_y = centre_offset(term_height, SCREEN_HEIGHT);
    e.valid = false;
}

void encoder_invalidate(OutputEncoder& e) {
    e.valid = false;
    e.cursor_row_known = false;
    e.cursor_column_known = false;
}

bool encoder_fits(const OutputEncoder& e) {
    return e.term_width >= SCREEN_WIDTH && e.term_height >= SCREEN_HEIGHT;
}

size_t encode_frame(OutputEncoder& e, const CellBuffer& screen) {
    e.length = 0;
    const int32_t width = std::min<int32_t>(screen.width, SCREEN_WIDTH);
    const int32_t height = std::min<int32_t>(screen.height, SCREEN_HEIGHT);
    const bool full = !e.valid;
    // Only the part of the screen on the terminal goes out.
    const int32_t x_begin = std::max(0, -e.origin_x);
    const int32_t x_end = std::min(width, e.term_width - e.origin_x);
    size_t count = 0;
    for (int32_t y = std::max(0, -e.origin_y); y < std::min(height, e.term_height - e.origin_y);
         ++y) {
        bool changed[SCREEN_WIDTH] = {};
        bool any = false;
        for (int32_t x = x_begin; x < x_end; ++x) {
            changed[x] = full || !looks_same(cell_at(screen, x, y),
                                             e.shown[size_t(y) * SCREEN_WIDTH + size_t(x)]);
            any = any || changed[x];
        }
        if (any) {
            const RowView row{screen, y, x_end, e.origin_x + x_end == e.term_width, changed};
            count += cut_row(e, row, x_begin, e.runs.data() + count);
        }
    }
    e.valid = true;
    if (count == 0)
        return 0;
    put(e, SYNC_BEGIN);
    if (full) {
        put(e, CLEAR_ALL);
        e.sgr_fg = -1;
        e.sgr_bg = -1;
        e.cursor_row_known = false;
        e.cursor_column_known = false;
    }
    // Each next run is the one among the first few unsent that costs the fewest bytes to reach
    // and colour, so runs of the colour already set go first.
    std::array<bool, size_t(SCREEN_WIDTH) * SCREEN_HEIGHT> sent{};
    size_t first = 0;
    for (size_t left = count; left > 0; --left) {
        size_t best = first;
        uint32_t best_cost = UINT32_MAX;
        size_t seen = 0;
        for (size_t i = first; i < count && seen < ORDER_WINDOW; ++i) {
            if (sent[i])
                continue;
            ++seen;
            const EncoderRun& r = e.runs[i];
            const uint32_t cost =
                plan_move(e, e.origin_x + r.x0, e.origin_y + r.y).cost + colour_cost(e, r.fg, r.bg);
            if (cost < best_cost) {
                best = i;
                best_cost = cost;
            }
        }
        send_run(e, screen, e.runs[best]);
        sent[best] = true;
        while (first < count && sent[first])
            ++first;
    }
    put(e, SYNC_END);
    return e.length;
}

size_t encode_notice(OutputEncoder& e, const Notice& notice) {
    e.length = 0;
    put(e, SYNC_BEGIN);
    put(e, CLEAR_ALL);
    e.sgr_fg = -1;
    e.sgr_bg = -1;
    for (int32_t i = 0; i < notice.line_count; ++i) {
        const NoticeLine& line = notice.lines[i];
        Sink out(e, true);
        absolute_move(out, line.x, line.y);
        put(e, notice.text + line.start, size_t(line.length));
    }
    put(e, SYNC_END);
    e.valid = false;
    e.cursor_row_known = false;
    e.cursor_column_known = false;
    return e.length;
}
