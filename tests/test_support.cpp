/*
 * Sets up and tears down the global game around a headless engine, sends it keys and passes, and
 * reads cell buffers back as rows of text or colour digits. Game state and generator are global,
 * so only one HeadlessGame can be in use at a time.
 */
#include "test_support.h"

#include "creatures/rng.h"

HeadlessGame::HeadlessGame(bool start) {
    // What an earlier test left in game is released before the assignment overwrites it.
    free_game();
    game = GameState{};
    rng.state = 1;
    headless_reset();
    engine = create_engine(headless_backend());
    game.engine = engine;
    if (start) start_game(engine);
}

HeadlessGame::~HeadlessGame() {
    // game.engine is cleared before free_game runs, so game no longer points to the destroyed
    // engine by then.
    destroy_engine(engine);
    game.engine = nullptr;
    free_game();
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

const Cell& cell_at(const CellBuffer& b, int x, int y) {
    // The buffer is a window into a larger array: with b.x = 2, b.y = 1 and a stride of 80, cell
    // (3, 4) is (1 + 4) * 80 + 2 + 3 = 405.
    return b.cells[(b.y + y) * b.stride + b.x + x];
}
