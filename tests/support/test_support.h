#pragma once
// Shared helpers of the tests: a headless engine wired to the game, and screens as text.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"

// A headless engine with the game's handlers installed and the title shown, as main does.
// The game state is cleared first and the generator is put back to its start state.
struct HeadlessGame {
    Engine* engine = nullptr;
    explicit HeadlessGame(bool start = true);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Queues a press or a release (or both) and runs one pass so that it is dispatched.
    void press(KeyCode code);
    void release(KeyCode code);
    void tap(KeyCode code);
    // Runs n passes of the loop. The pass right after start fires no frame tick (the frame
    // timer is due 15 ms after the tick main runs by hand); every later pass fires one.
    void passes(uint64_t n);
    // Runs passes until n frame ticks have happened.
    void ticks(uint64_t n);
};

// The characters of the engine's screen (or any cell buffer) as rows of text; byte 0 shows as ' '.
std::vector<std::string> screen_rows(const CellBuffer& buffer);
// One row of the screen, columns x0 up to and including x1.
std::string screen_text(const CellBuffer& buffer, int y, int x0, int x1);
// Colours as rows of digits 0..7.
std::vector<std::string> bg_rows(const CellBuffer& buffer);
std::vector<std::string> fg_rows(const CellBuffer& buffer);

// The rows of a text fixture (a raw string, one line per row, a leading newline ignored), each
// padded with spaces to the given width so that fixtures can leave trailing blanks out.
std::vector<std::string> fixture_rows(const std::string& text, size_t width);
// The part of a screen's rows (text or colours) from (x, y), width by height.
std::vector<std::string> crop(const std::vector<std::string>& rows, int x, int y, int width,
                              int height);
