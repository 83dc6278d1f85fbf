/*
 * Replays a terminal's output byte by byte into a grid of cells. feed hands each byte to a state
 * machine, which gathers UTF-8 characters for put, passes control bytes to control and collects
 * escape sequences for csi; csi moves the cursor, erases, or goes on to sgr and private_mode. They
 * share the cursor, the current colours and pending_wrap, the wrap still owed after a character in
 * the last column. The main and the alternate grid have the same size, and the alternate flag
 * alone decides which one is read and written.
 */
#include "support/screen_model.h"

#include <algorithm>

// r, g and b stay 0: the defaulted == compares every field, so a leftover value would make two
// equal palette colours differ.
ModelColour model_indexed(uint8_t index) {
    ModelColour c;
    c.kind = ModelColour::INDEXED;
    c.index = index;
    return c;
}

ModelColour model_rgb(uint8_t r, uint8_t g, uint8_t b) {
    ModelColour c;
    c.kind = ModelColour::RGB;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

ScreenModel::ScreenModel(int w, int h)
    : width(w), height(h), main_cells(size_t(w * h)), alt_cells(size_t(w * h)) {}

std::vector<ModelCell>& ScreenModel::cells() {
    return alternate ? alt_cells : main_cells;
}

const ModelCell& ScreenModel::at(int x, int y) const {
    const std::vector<ModelCell>& c = alternate ? alt_cells : main_cells;
    return c[size_t(y * width + x)];
}

namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// An omitted number becomes -1, which keeps it apart from a written 0: "5;" gives 5 and -1, ";3"
// gives -1 and 3, and an empty string gives no entries at all. A colon separates like a semicolon,
// and other characters are skipped.
std::vector<int> parse_params(const std::string& s) {
    std::vector<int> out;
    int value = -1;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (c == ';' || c == ':') {
            out.push_back(value);
            value = -1;
        }
    }
    if (value >= 0 || !s.empty())
        out.push_back(value);
    return out;
}

// Takes the fallback for a missing, omitted or zero parameter, so a cursor move by 0 still goes
// one cell.
int param(const std::vector<int>& p, size_t i, int fallback) {
    return i < p.size() && p[i] > 0 ? p[i] : fallback;
}

} // namespace

std::string ScreenModel::row_text(int y) const {
    return cells_text(0, y, width);
}

std::string ScreenModel::cells_text(int x, int y, int n) const {
    std::string out;
    for (int i = x; i < x + n && i < width; ++i)
        append_utf8(out, at(i, y).ch);
    return out;
}

bool ScreenModel::mode(int number) const {
    const auto it = modes.find(number);
    if (it != modes.end())
        return it->second;
    return number == 7 || number == 25;
}

int ScreenModel::kitty_flags() const {
    const std::vector<int>& stack = alternate ? kitty_alt : kitty_main;
    return stack.empty() ? 0 : stack.back();
}

void ScreenModel::resize(int w, int h) {
    // Rows lie end to end, so a new width shifts where each one starts and the cells are copied
    // one by one. Finding them takes the old width, which is why width and height change only
    // afterwards.
    for (std::vector<ModelCell>* grid : {&main_cells, &alt_cells}) {
        std::vector<ModelCell> next(size_t(w * h));
        for (int y = 0; y < std::min(h, height); ++y)
            for (int x = 0; x < std::min(w, width); ++x)
                next[size_t(y * w + x)] = (*grid)[size_t(y * width + x)];
        *grid = std::move(next);
    }
    width = w;
    height = h;
    cursor_x = std::min(cursor_x, w - 1);
    cursor_y = std::min(cursor_y, h - 1);
    pending_wrap = false;
}

void ScreenModel::feed(std::string_view bytes) {
    for (char c : bytes)
        byte(uint8_t(c));
}

void ScreenModel::byte(uint8_t b) {
    // As in real terminals, CAN and SUB abandon a sequence (and do nothing outside one), and an
    // Escape starts a new one: the way out relies on it after a frame cut short.
    if (b == 0x18 || b == 0x1A) {
        state = State::GROUND;
        if (utf8_left > 0) {
            utf8_left = 0;
            put(U'\uFFFD');
        }
        return;
    }
    // In GROUND the Escape goes on to the code below, so that a character cut short by it is first
    // replaced by U+FFFD.
    if (b == 0x1B && state != State::GROUND) {
        state = State::ESCAPE;
        return;
    }
    switch (state) {
    case State::ESCAPE:
        if (b == '[') {
            state = State::CSI;
            sequence.clear();
        } else if (b == ']') {
            // A title (OSC 2) changes nothing on the screen.
            state = State::OSC;
        } else if (b == '\\') {
            state = State::GROUND; // the end of a title's string
        } else {
            unknown.push_back(std::string("ESC ") + char(b));
            state = State::GROUND;
        }
        return;
    case State::OSC:
        if (b == 0x07)
            state = State::GROUND;
        return;
    case State::CSI:
        if (b >= 0x40 && b <= 0x7E) {
            sequence += char(b);
            state = State::GROUND;
            csi(sequence);
        } else {
            sequence += char(b);
        }
        return;
    case State::GROUND:
        break;
    }
    if (utf8_left > 0) {
        if ((b & 0xC0) == 0x80) {
            utf8_code = (utf8_code << 6) | (b & 0x3F);
            if (--utf8_left == 0)
                put(utf8_code);
            return;
        }
        utf8_left = 0;
        put(U'\uFFFD');
    }
    if (b == 0x1B) {
        state = State::ESCAPE;
    } else if (b < 0x20 || b == 0x7F) {
        control(char(b));
    } else if (b < 0x80) {
        put(b);
    } else if ((b & 0xE0) == 0xC0) {
        utf8_code = b & 0x1F;
        utf8_left = 1;
    } else if ((b & 0xF0) == 0xE0) {
        // The lead byte gives the top bits and the number of bytes to follow, each adding six
        // bits. E2 97 8B starts as 2 with two to come, grows to 0x97 and ends as 0x25CB.
        utf8_code = b & 0x0F;
        utf8_left = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8_code = b & 0x07;
        utf8_left = 3;
    } else {
        put(U'\uFFFD');
    }
}

void ScreenModel::line_feed() {
    if (cursor_y + 1 < height) {
        ++cursor_y;
        return;
    }
    // On the last row the grid moves up by one row instead. The row that comes free takes the
    // current background, and cursor_x stays as it was in either case.
    std::vector<ModelCell>& c = cells();
    std::move(c.begin() + width, c.end(), c.begin());
    std::fill(c.end() - width, c.end(), ModelCell{U' ', {}, bg});
}

void ScreenModel::control(char c) {
    // Even a control that is not handled here cancels the owed wrap, so after a full row a
    // carriage return goes to the start of that row and not of the next one.
    pending_wrap = false;
    switch (c) {
    case '\r':
        cursor_x = 0;
        return;
    case '\n':
        line_feed();
        return;
    case '\b':
        cursor_x = std::max(0, cursor_x - 1);
        return;
    default:
        unknown.push_back("control " + std::to_string(int(uint8_t(c))));
    }
}

// The wrap is put off until another character arrives: on a screen 3 wide, "abc" leaves the cursor
// in column 2 with pending_wrap set, and only a "d" moves on to the next row. With mode 7 off,
// further characters overwrite the last column.
void ScreenModel::put(char32_t ch) {
    if (pending_wrap && mode(7)) {
        cursor_x = 0;
        line_feed();
    }
    pending_wrap = false;
    cells()[size_t(cursor_y * width + cursor_x)] = ModelCell{ch, fg, bg};
    if (cursor_x + 1 < width)
        ++cursor_x;
    else
        pending_wrap = mode(7);
}

// The end may be column 0 of the row after the last, or column width of the same row; both work
// out as an index one past the last cell. Erased cells take the current background but the default
// foreground.
void ScreenModel::erase(int x0, int y0, int x1, int y1) {
    std::vector<ModelCell>& c = cells();
    const size_t from = size_t(y0 * width + x0);
    const size_t to = std::min(c.size(), size_t(y1 * width + x1));
    for (size_t i = from; i < to; ++i)
        c[i] = ModelCell{U' ', {}, bg};
}

void ScreenModel::private_mode(int number, bool on) {
    // The way out ends a synchronized update whether or not one is open; only a real end counts.
    if (number == 2026 && (on || sync_ends < sync_begins))
        (on ? sync_begins : sync_ends) += 1;
    // Only a real change switches screens: a second switch-on would overwrite the saved cursor and
    // blank the alternate screen. mode(1049) has to give the old state here, so modes is updated
    // last.
    if (number == 1049 && on != mode(1049)) {
        if (on) {
            saved_x = cursor_x;
            saved_y = cursor_y;
            alternate = true;
            std::fill(alt_cells.begin(), alt_cells.end(), ModelCell{});
        } else {
            alternate = false;
            cursor_x = saved_x;
            cursor_y = saved_y;
        }
    }
    modes[number] = on;
}

void ScreenModel::csi(const std::string& body) {
    pending_wrap = false;
    const char final = body.back();
    char prefix = 0;
    std::string params = body.substr(0, body.size() - 1);
    if (!params.empty() && std::string_view("?><=").find(params[0]) != std::string_view::npos) {
        prefix = params[0];
        params.erase(0, 1);
    }
    const std::vector<int> p = parse_params(params);
    if (prefix == 0) {
        switch (final) {
        case 'H':
        case 'f':
            // Positions count from 1 in the sequence and from 0 here: "2;3H" sets cursor_y to 1
            // and cursor_x to 2. Values past the edge stop at it.
            cursor_y = std::clamp(param(p, 0, 1) - 1, 0, height - 1);
            cursor_x = std::clamp(param(p, 1, 1) - 1, 0, width - 1);
            return;
        case 'A':
            cursor_y = std::max(0, cursor_y - param(p, 0, 1));
            return;
        case 'B':
            cursor_y = std::min(height - 1, cursor_y + param(p, 0, 1));
            return;
        case 'C':
            cursor_x = std::min(width - 1, cursor_x + param(p, 0, 1));
            return;
        case 'D':
            cursor_x = std::max(0, cursor_x - param(p, 0, 1));
            return;
        case 'G':
            cursor_x = std::clamp(param(p, 0, 1) - 1, 0, width - 1);
            return;
        case 'd':
            cursor_y = std::clamp(param(p, 0, 1) - 1, 0, height - 1);
            return;
        case 'J': {
            // 0, also when left out, erases from the cursor to the end, 1 from the start up to and
            // including the cursor, and other values the whole screen. The end is exclusive, hence
            // cursor_x + 1.
            const int how = p.empty() || p[0] < 0 ? 0 : p[0];
            if (how == 0)
                erase(cursor_x, cursor_y, 0, height);
            else if (how == 1)
                erase(0, 0, cursor_x + 1, cursor_y);
            else
                erase(0, 0, 0, height);
            return;
        }
        case 'X': {
            // ECH: blanks in the current colours from the cursor on, which does not move.
            const int n = std::min(param(p, 0, 1), width - cursor_x);
            for (int i = 0; i < n; ++i)
                cells()[size_t(cursor_y * width + cursor_x + i)] = ModelCell{U' ', fg, bg};
            return;
        }
        case 'K': {
            const int how = p.empty() || p[0] < 0 ? 0 : p[0];
            if (how == 0)
                erase(cursor_x, cursor_y, width, cursor_y);
            else if (how == 1)
                erase(0, cursor_y, cursor_x + 1, cursor_y);
            else
                erase(0, cursor_y, width, cursor_y);
            return;
        }
        case 'm':
            sgr(p);
            return;
        case 'c':
            queries.push_back("c");
            return;
        default:
            break;
        }
    } else if (prefix == '?' && (final == 'h' || final == 'l')) {
        for (int n : p)
            private_mode(n, final == 'h');
        return;
    } else if (final == 'u') {
        // Each screen has its own stack. A pop takes one entry unless told otherwise and stops at
        // an empty stack.
        std::vector<int>& stack = alternate ? kitty_alt : kitty_main;
        if (prefix == '?') {
            queries.push_back("?u");
        } else if (prefix == '>') {
            stack.push_back(std::max(0, p.empty() ? 0 : p[0]));
        } else if (prefix == '<') {
            for (int i = 0; i < param(p, 0, 1) && !stack.empty(); ++i)
                stack.pop_back();
        } else {
            unknown.push_back("CSI " + body);
        }
        return;
    }
    unknown.push_back("CSI " + body);
}

void ScreenModel::sgr(const std::vector<int>& p) {
    if (p.empty()) {
        fg = bg = {};
        return;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        // An omitted number counts as 0, so "31;m" sets red and resets it at once.
        const int n = p[i] < 0 ? 0 : p[i];
        if (n == 0) {
            fg = bg = {};
        } else if (n >= 30 && n <= 37) {
            fg = model_indexed(uint8_t(n - 30));
        } else if (n >= 90 && n <= 97) {
            fg = model_indexed(uint8_t(n - 90 + 8));
        } else if (n >= 40 && n <= 47) {
            bg = model_indexed(uint8_t(n - 40));
        } else if (n >= 100 && n <= 107) {
            bg = model_indexed(uint8_t(n - 100 + 8));
        } else if (n == 39) {
            fg = {};
        } else if (n == 49) {
            bg = {};
        } else if ((n == 38 || n == 48) && i + 1 < p.size()) {
            // 38 and 48 take their colour from the numbers after them: 5 and an index, or 2 and
            // three components. i then skips those: for 38 at i = 0 followed by 2 it moves to 4,
            // and the loop goes on at 5.
            ModelColour& target = n == 38 ? fg : bg;
            if (p[i + 1] == 5 && i + 2 < p.size()) {
                target = model_indexed(uint8_t(p[i + 2]));
                i += 2;
            } else if (p[i + 1] == 2 && i + 4 < p.size()) {
                target = model_rgb(uint8_t(p[i + 2]), uint8_t(p[i + 3]), uint8_t(p[i + 4]));
                i += 4;
            } else {
                // How many numbers belong to this form is not known, and reading on would take
                // them for colours of their own.
                unknown.push_back("SGR " + std::to_string(n));
                return;
            }
        } else {
            unknown.push_back("SGR " + std::to_string(n));
        }
    }
}
