/*
 * Drives a headless engine from the tests and turns its cell buffers into strings that can be
 * compared. The key helpers queue an event and run a pass at once, so it is dispatched before they
 * return. The text helpers give one string per row and one character per cell, so screens, colours
 * and fixtures line up by column.
 */
#include "support/test_support.h"

#include "autoplayer/autoplayer.h"

HeadlessGame::HeadlessGame(bool start) : engine(start_headless_game(start)) {}

HeadlessGame::~HeadlessGame() {
    end_headless_game(engine);
}

void HeadlessGame::press(KeyCode code) {
    headless().input.push_back(key_event(code, 1));
    headless_pass(engine);
}

void HeadlessGame::release(KeyCode code) {
    headless().input.push_back(key_event(code, 0));
    headless_pass(engine);
}

void HeadlessGame::tap(KeyCode code) {
    press(code);
    release(code);
}

void HeadlessGame::passes(uint64_t n) {
    headless_run_passes(engine, n);
}

namespace {
// Whether the frame timer fires at the start of the next pass; also true when it is not armed,
// so that waiting for ticks cannot last forever.
bool frame_tick_due(const Engine* engine) {
    for (const Timer& t : engine->timers)
        if (t.callback == frame_tick)
            return !headless().timers_held && clock_reached(headless().clock_ms, t.due);
    return true;
}
} // namespace

void HeadlessGame::ticks(uint64_t n) {
    for (uint64_t done = 0; done < n;) {
        // Asked before the pass, because running it can change the timer. Without a frame timer
        // every pass counts, so n ticks are then n passes.
        const bool tick = frame_tick_due(engine);
        headless_pass(engine);
        if (tick)
            ++done;
    }
}

std::vector<std::string> screen_rows(const CellBuffer& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.height; ++y) {
        std::string row;
        for (int x = 0; x < b.width; ++x) {
            const char c = char(cell_at(b, x, y).ch);
            row += c == 0 ? ' ' : c;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string screen_text(const CellBuffer& b, int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x <= x1; ++x) {
        const char c = char(cell_at(b, x, y).ch);
        s += c == 0 ? ' ' : c;
    }
    return s;
}

namespace {
std::vector<std::string> colour_rows(const CellBuffer& b, bool background) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.height; ++y) {
        std::string row;
        for (int x = 0; x < b.width; ++x) {
            const Cell& c = cell_at(b, x, y);
            // One character per colour keeps the columns aligned: 7 gives '7', while 10 would give
            // ':'.
            row += char('0' + (background ? c.bg : c.fg));
        }
        rows.push_back(row);
    }
    return rows;
}
} // namespace

std::vector<std::string> bg_rows(const CellBuffer& b) {
    return colour_rows(b, true);
}

std::vector<std::string> fg_rows(const CellBuffer& b) {
    return colour_rows(b, false);
}

std::vector<std::string> fixture_rows(const std::string& text, size_t width) {
    std::vector<std::string> rows;
    size_t start = !text.empty() && text[0] == '\n' ? 1 : 0;
    // <= lets a final newline open one more, blank row: "\nab\n" gives "ab" and an empty row, both
    // padded to the width. Longer rows are kept whole.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string row = text.substr(start, end - start);
        if (row.size() < width)
            row.resize(width, ' ');
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

// The rows must exist, and x may not lie past the end of a row, where substr throws; a width
// reaching past the end just gives a shorter string.
std::vector<std::string> crop(const std::vector<std::string>& rows, int x, int y, int width,
                              int height) {
    std::vector<std::string> out;
    for (int r = y; r < y + height; ++r)
        out.push_back(rows[size_t(r)].substr(size_t(x), size_t(width)));
    return out;
}
