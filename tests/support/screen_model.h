#pragma once
// A small terminal for the tests: interprets what a program sends (cursor moves, erases, SGR
// colours in 16, 256 and 24-bit form, DEC private modes, the alternate screen, the kitty keyboard
// flag stacks, UTF-8 text) into a grid of cells that a test can compare with what it expects.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ModelColour {
    enum Kind : uint8_t { DEFAULT, INDEXED, RGB };
    Kind kind = DEFAULT;
    uint8_t index = 0; // INDEXED: 0..7 the ANSI colours, 8..15 their bright forms, up to 255
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const ModelColour&) const = default;
};
ModelColour model_indexed(uint8_t index);
ModelColour model_rgb(uint8_t r, uint8_t g, uint8_t b);

struct ModelCell {
    char32_t ch = U' ';
    ModelColour fg;
    ModelColour bg;
    bool operator==(const ModelCell&) const = default;
};

struct ScreenModel {
    ScreenModel(int width, int height);

    void feed(std::string_view bytes);
    // A new size keeps what fits, as terminals do when the window changes.
    void resize(int width, int height);

    const ModelCell& at(int x, int y) const;
    // One row of the visible screen as UTF-8.
    std::string row_text(int y) const;
    // Cells x to x + n - 1 of row y (as far as the screen goes) as UTF-8.
    std::string cells_text(int x, int y, int n) const;
    // A DEC private mode as it stands now; modes never touched have their usual defaults
    // (autowrap 7 and the cursor 25 on, everything else off).
    bool mode(int number) const;
    // The kitty keyboard flags in force on the visible screen (the top of its stack), 0 if none.
    int kitty_flags() const;

    int width;
    int height;
    int cursor_x = 0;
    int cursor_y = 0;
    bool alternate = false;
    ModelColour fg;
    ModelColour bg;
    std::vector<ModelCell> main_cells;
    std::vector<ModelCell> alt_cells;
    std::map<int, bool> modes;
    std::vector<int> kitty_main; // kitty keyboard flag stacks, one per screen
    std::vector<int> kitty_alt;
    int sync_begins = 0; // CSI ? 2026 h seen, and the l that closed them
    int sync_ends = 0;
    std::vector<std::string> queries; // "?u" (kitty flags), "c" (device attributes)
    std::vector<std::string> unknown; // sequences and controls the model does not know

  private:
    enum class State : uint8_t { GROUND, ESCAPE, CSI, OSC };
    State state = State::GROUND;
    std::string sequence;
    char32_t utf8_code = 0;
    int utf8_left = 0;
    bool pending_wrap = false;
    int saved_x = 0;
    int saved_y = 0;

    std::vector<ModelCell>& cells();
    void put(char32_t ch);
    void control(char c);
    void line_feed();
    void csi(const std::string& body);
    void sgr(const std::vector<int>& params);
    void private_mode(int number, bool on);
    void erase(int x0, int y0, int x1, int y1); // inclusive start, exclusive end in reading order
    void byte(uint8_t b);
};
