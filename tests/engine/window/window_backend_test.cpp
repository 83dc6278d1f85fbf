// The window backend drawn with SDL's offscreen video driver: no display needed.
#include "engine/window/window_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/draw.h"
#include "engine/key_map.h"
#include "engine/palette.h"
#include "engine/pixels/font.h"
#include "game/game_state.h"
#include "scenes/scene.h"
#include "sdl_test_support.h"
#include "session/journal.h"
#include "support/test_support.h"

namespace {

// Pixels are compared as 32-bit words with alpha in the top byte, then red, green and blue, so an
// opaque colour begins with ff.
constexpr uint32_t LIGHT_GREY = 0xffaaaaaa;
constexpr uint32_t BLACK = 0xff000000;

// "Hi" of the title's greeting (cells 2 and 3 of row 1) as the window shows it: Terminus glyphs,
// '#' black ink, '.' the light grey paper of the cleared title screen.
const char* const GREETING_HI[FONT_GLYPH_HEIGHT] = {
    "................", "................", ".#....#....#....", ".#....#....#....",
    ".#....#.........", ".#....#...##....", ".######....#....", ".#....#....#....",
    ".#....#....#....", ".#....#....#....", ".#....#....#....", ".#....#...###...",
    "................", "................", "................", "................",
};

// Pixels lie row after row, width to a row. at() does no range check, so a test makes sure of the
// size before it reads single pixels.
struct Picture {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t at(int32_t x, int32_t y) const {
        return pixels[size_t(y * width + x)];
    }
};

// The picture the cells must make: each cell's glyph in its two palette colours.
std::vector<uint32_t> expected_picture(const CellBuffer& screen) {
    // Built from the cells, the font and the palette alone, without the renderer, so a mistake in
    // the drawing code cannot hide in the expected picture too.
    std::vector<uint32_t> out(size_t(PICTURE_WIDTH * PICTURE_HEIGHT));
    for (int32_t cy = 0; cy < SCREEN_HEIGHT; ++cy)
        for (int32_t cx = 0; cx < SCREEN_WIDTH; ++cx) {
            const Cell& c = cell_at(screen, cx, cy);
            for (int y = 0; y < FONT_GLYPH_HEIGHT; ++y)
                for (int x = 0; x < FONT_GLYPH_WIDTH; ++x) {
                    // The top bit of a glyph row is its leftmost pixel. The row 0x42 has ink at x
                    // = 1 and x = 6, which is the ".#....#." of the H above.
                    const bool ink = FONT_GLYPHS[c.ch][y] & (0x80 >> x);
                    // Cell rows are scaled by the glyph height and cell columns by the glyph
                    // width. With 8 by 16 glyphs, the first pixel of cell (2, 1) is at row 16,
                    // column 16.
                    out[size_t((cy * FONT_GLYPH_HEIGHT + y) * PICTURE_WIDTH +
                               cx * FONT_GLYPH_WIDTH + x)] = palette_argb(ink ? c.fg : c.bg);
                }
        }
    return out;
}

// Folds in whole 32-bit pixels rather than bytes, so the result compares only with another result
// of this function. The order of the pixels counts, and the unsigned product wraps at 64 bits by
// design.
uint64_t checksum(const std::vector<uint32_t>& pixels) {
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (uint32_t p : pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

// Each test gets a fresh game and a window that has already shown the title. A test that hands the
// engine to the run loop must set the pointer to null afterwards, because the loop destroys the
// engine and TearDown would destroy it again.
class WindowBackend : public ::testing::Test {
  protected:
    Engine* engine = nullptr;

    // The variables must be set before the engine is created, since SDL looks at them while it
    // starts. The last argument, 1, replaces a value left by the caller or by an earlier test.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The offscreen window never has the focus, without which SDL drops a pad's presses.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        // The old game is freed before the global is overwritten; the other way round, whatever it
        // still held would be lost.
        free_game();
        game = GameState{};
        engine = create_engine(window_backend());
        ASSERT_NE(engine, nullptr) << sdl().SDL_GetError();
        journal_attach(engine);
        start_game(engine);
        // The title reaches the window in this pump. The first test counts on it: it finds exactly
        // one present.
        window_pump(engine);
    }
    void TearDown() override {
        // Null when the engine could not be created, or when a test's run loop has destroyed it
        // already.
        if (engine)
            destroy_engine(engine);
        free_game();
    }

    Picture read() {
        Picture p;
        // An ASSERT macro returns without a value, so it cannot stand in a function that returns a
        // Picture. After a failure the picture still goes back to the caller, which is why callers
        // check its size.
        EXPECT_TRUE(window_read_pixels(p.pixels, p.width, p.height)) << sdl().SDL_GetError();
        return p;
    }

    bool inject(SDL_Event e) {
        // SDL copies the event into its queue, so the address of the local copy will do. 1 means
        // queued; 0 would mean that a filter dropped it.
        EXPECT_EQ(sdl().SDL_PushEvent(&e), 1) << sdl().SDL_GetError();
        return window_pump(engine);
    }
    // Only the key code and the modifiers are filled in; the scancode stays zero, so these tests
    // exercise the mapping by key code.
    void key(bool down, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        inject(e);
    }
};

TEST_F(WindowBackend, OpensAtOneToOneOnTheOffscreenDisplayAndShowsTheTitle) {
    const Picture p = read();
    ASSERT_EQ(p.width, PICTURE_WIDTH);
    ASSERT_EQ(p.height, PICTURE_HEIGHT);
    EXPECT_EQ(window_stats().presents, 1u);
    // The cells are checked before the pixels, so a changed greeting fails here and is not
    // mistaken for a drawing error.
    ASSERT_EQ(screen_text(engine->screen, 1, 2, 3), "Hi");
    for (int y = 0; y < FONT_GLYPH_HEIGHT; ++y) {
        std::string row;
        for (int x = 0; x < 2 * FONT_GLYPH_WIDTH; ++x) {
            // Skips two cells to the right and one down: with 8 by 16 glyphs the block starts at
            // pixel (16, 16) and is 16 pixels wide.
            const uint32_t px = p.at(2 * FONT_GLYPH_WIDTH + x, FONT_GLYPH_HEIGHT + y);
            // A colour that is neither ink nor paper becomes '?', so the failure message shows
            // where in the row it is.
            row += px == BLACK ? '#' : px == LIGHT_GREY ? '.' : '?';
        }
        EXPECT_EQ(row, GREETING_HI[y]) << "pixel row " << y;
    }
}

TEST_F(WindowBackend, EveryPixelOfTheTitleIsItsCellsGlyphInThePalette) {
    const Picture p = read();
    // The loop below indexes both pictures by the same i, so a picture of another size has to stop
    // the test here.
    ASSERT_EQ(p.pixels.size(), size_t(PICTURE_WIDTH * PICTURE_HEIGHT));
    const std::vector<uint32_t> want = expected_picture(engine->screen);
    EXPECT_EQ(checksum(p.pixels), checksum(want));
    size_t wrong = 0;
    for (size_t i = 0; i < want.size(); ++i)
        wrong += p.pixels[i] != want[i];
    EXPECT_EQ(wrong, 0u);
}

// A palette chosen before the window opens is the one it draws in, every pixel.
class WindowInAPalette : public WindowBackend {
  protected:
    void SetUp() override {
        // The palette is chosen for the whole process, not for one window, so it has to be set
        // before the base class opens the window and draws the title.
        choose_palette(PaletteId::HIGH_CONTRAST);
        WindowBackend::SetUp();
    }
    void TearDown() override {
        // The window goes first, then the palette returns to VGA, or later tests would draw in
        // high contrast and miss their fixed colours.
        WindowBackend::TearDown();
        choose_palette(PaletteId::VGA);
    }
};

TEST_F(WindowInAPalette, DrawsEveryPixelInTheChosenPalette) {
    const Picture p = read();
    ASSERT_EQ(p.pixels.size(), size_t(PICTURE_WIDTH * PICTURE_HEIGHT));
    const std::vector<uint32_t> want = expected_picture(engine->screen);
    EXPECT_EQ(checksum(p.pixels), checksum(want));
    // The title's paper, light grey, in high contrast's colour rather than VGA's.
    const Rgb paper = palette_rgb(PaletteId::HIGH_CONTRAST, 7);
    // Packs the three bytes the way the window's pixels are packed. A colour of aa, aa, aa would
    // give 0xffaaaaaa, which is LIGHT_GREY, and the next check rules that out.
    EXPECT_EQ(p.at(0, 0), 0xff000000u | uint32_t(paper.r) << 16 | uint32_t(paper.g) << 8 | paper.b);
    EXPECT_NE(p.at(0, 0), LIGHT_GREY);
}

TEST_F(WindowBackend, AChangedCellRedrawsOnlyItsRectangle) {
    const Picture before = read();
    const WindowStats stats = window_stats();
    // A cell is packed into one word: the character in the low byte, 1 from bit 8 and 3 from bit
    // 16, which makes 0x30158 for 'X'.
    put_cell(engine, 'X' | 1u << 8 | 3u << 16, 40, 12);
    engine->ops.present(engine);
    EXPECT_EQ(window_stats().presents, stats.presents) << "shown only once the frame tick is over";
    window_pump(engine);
    EXPECT_EQ(window_stats().presents, stats.presents + 1);

    EXPECT_EQ(window_stats().spans_uploaded, stats.spans_uploaded + 1);
    EXPECT_EQ(window_stats().cells_uploaded, stats.cells_uploaded + 1);
    const CellRenderer& r = window_renderer();
    // The renderer keeps the spans of its latest pass. Both ends of a span are inclusive, so first
    // and last both at 40 mean one single cell.
    ASSERT_EQ(r.span_count, 1);
    EXPECT_EQ(r.spans[0].row, 12);
    EXPECT_EQ(r.spans[0].first, 40);
    EXPECT_EQ(r.spans[0].last, 40);

    const Picture after = read();
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    // With 8 by 16 glyphs the cell covers x from 320 to 327 and y from 192 to 207; every pixel
    // outside must be as it was.
    const int32_t x0 = 40 * FONT_GLYPH_WIDTH, y0 = 12 * FONT_GLYPH_HEIGHT;
    for (int32_t y = 0; y < PICTURE_HEIGHT; ++y)
        for (int32_t x = 0; x < PICTURE_WIDTH; ++x) {
            const bool inside =
                x >= x0 && x < x0 + FONT_GLYPH_WIDTH && y >= y0 && y < y0 + FONT_GLYPH_HEIGHT;
            if (!inside) {
                ASSERT_EQ(after.at(x, y), before.at(x, y)) << x << "," << y;
            }
        }
    // The loop leaves out the inside of the rectangle; this compares the whole picture, the new
    // glyph included.
    EXPECT_EQ(after.pixels, expected_picture(engine->screen));
}

TEST_F(WindowBackend, NothingIsDrawnWhileNothingChanges) {
    const uint64_t presents = window_stats().presents;
    for (int i = 0; i < 5; ++i) {
        // Presenting unchanged cells must cost nothing: no present is counted, and the renderer's
        // span list ends up empty rather than keeping the spans of the title.
        engine->ops.present(engine);
        window_pump(engine);
    }
    EXPECT_EQ(window_stats().presents, presents);
    EXPECT_EQ(window_renderer().span_count, 0);
}

TEST_F(WindowBackend, AnExposureDrawsTheWholePictureAgain) {
    const WindowStats stats = window_stats();
    put_cell(engine, 'X' | 1u << 8 | 3u << 16, 40, 12);
    engine->ops.present(engine);
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    inject(exposed);
    // The changed cell and the exposure are both waiting when the pump runs, and one present
    // serves them both.
    EXPECT_EQ(window_stats().presents, stats.presents + 1);
    EXPECT_EQ(read().pixels, expected_picture(engine->screen));
}

TEST_F(WindowBackend, TheWindowCannotShrinkBelowOneWholeCellGrid) {
    SDL_Window* w = window_sdl_window();
    ASSERT_NE(w, nullptr);
    int min_w = 0, min_h = 0;
    sdl().SDL_GetWindowMinimumSize(w, &min_w, &min_h);
    EXPECT_EQ(min_w, PICTURE_WIDTH);
    EXPECT_EQ(min_h, PICTURE_HEIGHT);
    // Asks for too little on both axes, far too little in width and one pixel in height, and each
    // must be held at its own minimum.
    sdl().SDL_SetWindowSize(w, PICTURE_WIDTH / 2, PICTURE_HEIGHT - 1);
    int width = 0, height = 0;
    sdl().SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(width, PICTURE_WIDTH);
    EXPECT_EQ(height, PICTURE_HEIGHT);
}

// The line of status goes to the window's title, escaped, and none gives the game's name back.
TEST_F(WindowBackend, TheLineOfStatusIsTheWindowsTitle) {
    SDL_Window* w = window_sdl_window();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(sdl().SDL_GetWindowTitle(w), "Sparkbunnies");
    // The escape byte 0x1b must come out as the four visible characters \x1b, so that a status
    // cannot carry a control character into the title.
    const struct {
        const char* status;
        const char* title;
    } cases[] = {
        {"Sparkbunnies - replay 2x", "Sparkbunnies - replay 2x"},
        {"Sparkbunnies - a\x1b[2J", "Sparkbunnies - a\\x1b[2J"},
        {"", "Sparkbunnies"},
        {nullptr, "Sparkbunnies"},
    };
    // The cases share one window and their order matters: the empty status comes after one that
    // changed the title, so it shows that the name is put back.
    for (const auto& c : cases) {
        engine_show_status(engine, c.status);
        EXPECT_STREQ(sdl().SDL_GetWindowTitle(w), c.title);
    }
}

TEST_F(WindowBackend, AGrownWindowShowsThePictureScaledAndCentredOnBlack) {
    SDL_Window* w = window_sdl_window();
    ASSERT_NE(w, nullptr);
    // Room for the picture at twice its size with 20 pixels over in width and 10 in height.
    // Centred, that leaves black borders of 10 at the left and right and 5 at the top and bottom.
    const int32_t width = 2 * PICTURE_WIDTH + 20, height = 2 * PICTURE_HEIGHT + 10;
    sdl().SDL_SetWindowSize(w, width, height);
    window_pump(engine); // SDL's own size event draws it again
    const Picture p = read();
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);
    EXPECT_EQ(p.at(0, 0), BLACK);
    EXPECT_EQ(p.at(width - 1, height - 1), BLACK);
    const std::vector<uint32_t> want = expected_picture(engine->screen);
    size_t wrong = 0;
    // Each picture pixel fills a 2 by 2 block, so halving the coordinates finds its source: x = 6
    // and x = 7 both read column 3. The 10 and the 5 step over the borders.
    for (int32_t y = 0; y < 2 * PICTURE_HEIGHT; ++y)
        for (int32_t x = 0; x < 2 * PICTURE_WIDTH; ++x)
            wrong += p.at(10 + x, 5 + y) != want[size_t((y / 2) * PICTURE_WIDTH + x / 2)];
    EXPECT_EQ(wrong, 0u);

    // A changed cell is drawn at the same scale, and nothing else moves.
    put_cell(engine, 'X' | 1u << 8 | 3u << 16, 79, 24);
    engine->ops.present(engine);
    window_pump(engine);
    const Picture after = read();
    const std::vector<uint32_t> now = expected_picture(engine->screen);
    wrong = 0;
    for (int32_t y = 0; y < 2 * PICTURE_HEIGHT; ++y)
        for (int32_t x = 0; x < 2 * PICTURE_WIDTH; ++x)
            wrong += after.at(10 + x, 5 + y) != now[size_t((y / 2) * PICTURE_WIDTH + x / 2)];
    EXPECT_EQ(wrong, 0u);
}

TEST_F(WindowBackend, KeysReachTheEngineAndALostFocusReleasesThem) {
    key(true, SDLK_LEFT);
    key(true, SDLK_SPACE);
    EXPECT_EQ(engine->input.key_down[KEY_LEFT], 1);
    EXPECT_EQ(engine->input.key_down[KEY_SPACE], 1);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The pushed event brings no key-up events with it, so the zeros below show that the focus
    // loss itself releases the keys.
    inject(focus);
    EXPECT_EQ(engine->input.key_down[KEY_LEFT], 0);
    EXPECT_EQ(engine->input.key_down[KEY_SPACE], 0);
}

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // SDL stores the window event's id in a single byte, hence the cast from the enum.
    e.window.event = uint8_t(id);
    return e;
}

TEST_F(WindowBackend, MinimisedOrHiddenThePauseLetsGoOfHeldKeysUntilTheWindowIsBack) {
    struct Case {
        SDL_WindowEventID away;
        SDL_WindowEventID back;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
        {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MAXIMIZED},
        {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
    };
    for (const Case& c : cases) {
        // Pressed anew in each round, because going away in the round before released it.
        key(true, SDLK_LEFT);
        ASSERT_EQ(engine->input.key_down[KEY_LEFT], 1);
        inject(window_event(c.away));
        EXPECT_TRUE(window_paused()) << int(c.away);
        EXPECT_EQ(engine->input.key_down[KEY_LEFT], 0) << int(c.away);
        // Counted after the window has gone away, so only a draw during the pause could change it.
        // The cell written next stays undrawn until the window is back, when the picture must have
        // caught up.
        const uint64_t presents = window_stats().presents;
        put_cell(engine, 'X' | 1u << 8 | 3u << 16, 1, 1);
        engine->ops.present(engine);
        window_pump(engine);
        EXPECT_EQ(window_stats().presents, presents) << "nothing is drawn for nobody";
        inject(window_event(c.back));
        EXPECT_FALSE(window_paused()) << int(c.back);
        EXPECT_EQ(read().pixels, expected_picture(engine->screen)) << int(c.back);
    }
    // Minimised and hidden both: back only when both are over.
    inject(window_event(SDL_WINDOWEVENT_HIDDEN));
    inject(window_event(SDL_WINDOWEVENT_MINIMIZED));
    // Showing the window ends only the hidden state; it is still minimised, so the pause must hold
    // until the restore.
    inject(window_event(SDL_WINDOWEVENT_SHOWN));
    EXPECT_TRUE(window_paused());
    inject(window_event(SDL_WINDOWEVENT_RESTORED));
    EXPECT_FALSE(window_paused());
}

// Global because the timer callbacks are plain function pointers, and a lambda that captures
// cannot become one.
int fired = 0;

// The real loop, ended by a close from another thread a while later: a paused window's timers
// stand still.
TEST_F(WindowBackend, ThePausedLoopFiresNoTimers) {
    // Engines of their own, with no game whose idle title could put the loop to sleep.
    destroy_engine(engine);
    // Cleared at once, so that a failure before the next engine exists does not make TearDown
    // destroy this one twice.
    engine = nullptr;
    // The unpaused round comes first as the control: it shows that the same timers do fire in the
    // time the paused round is given.
    for (bool pause : {false, true}) {
        engine = create_engine(window_backend());
        ASSERT_NE(engine, nullptr);
        window_pump(engine);
        if (pause)
            inject(window_event(SDL_WINDOWEVENT_MINIMIZED));
        fired = 0;
        // The first timer arms a second one when it fires, so a count of 2 proves that the loop
        // also serves timers armed from within a callback.
        engine_arm(
            engine, 1,
            [](void* e) {
                ++fired;
                engine_arm(
                    static_cast<Engine*>(e), 1, [](void*) { ++fired; }, nullptr);
            },
            engine);
        // Started before run, which does not return until the loop ends. SDL allows events to be
        // pushed from another thread.
        std::thread closer([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            sdl().SDL_PushEvent(&quit);
        });
        engine->ops.run(engine); // destroys the engine
        engine = nullptr;
        // A thread must be joined before its object goes away, or the program terminates.
        closer.join();
        if (pause)
            EXPECT_EQ(fired, 0);
        else
            EXPECT_EQ(fired, 2) << "the timers fire while the window is shown";
    }
}

TEST_F(WindowBackend, AltEnterStaysWithTheWindowAndLeavesTheTitleShowing) {
    const std::vector<std::string> title = screen_rows(engine->screen);
    // Enter goes down and up while Alt is still held, and Alt goes up last, so both halves of the
    // Enter belong to the window's shortcut.
    key(true, SDLK_LALT, KMOD_LALT);
    key(true, SDLK_RETURN, KMOD_LALT);
    key(false, SDLK_RETURN, KMOD_LALT);
    key(false, SDLK_LALT);
    EXPECT_EQ(engine->input.key_down[KEY_ENTER], 0);
    // A few frame ticks, which would show the cave had the title seen Enter's release.
    for (int i = 0; i < 3; ++i)
        engine_fire_timers(engine, [] { return UINT32_MAX / 2; });
    EXPECT_EQ(screen_rows(engine->screen), title);
}

// Whatever arrives while the loop waits is read by the pump right after the wait, not only after
// the next frame tick: a close then ends the game on the picture it shows.
TEST_F(WindowBackend, WhatArrivesDuringAWaitIsReadByThePumpAfterIt) {
    // Zero covers a wait that has no time to run. Each length is followed by a press and a
    // release, each read by the one pump inside key().
    for (uint32_t ms : {0u, 1u, 5u}) {
        engine->ops.loop.wait(ms);
        key(true, SDLK_LEFT);
        EXPECT_EQ(engine->input.key_down[KEY_LEFT], 1) << "after a wait of " << ms << " ms";
        key(false, SDLK_LEFT);
        EXPECT_EQ(engine->input.key_down[KEY_LEFT], 0) << "after a wait of " << ms << " ms";
    }
    engine->ops.loop.wait(1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    inject(quit);
    // The pump alone takes note of the close; ops.run is not needed for the window to stop
    // running.
    EXPECT_FALSE(window_running());
}

// Global for the same reason as fired: the close handler is a function pointer and cannot capture.
bool closed = false;

TEST_F(WindowBackend, ClosingTheWindowEndsTheLoopAndRunsTheCloseHandler) {
    closed = false;
    engine->handlers.close = [](void*) {
        closed = true;
        free_game();
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Pushed directly rather than through inject(), whose pump would take the event before the
    // loop starts. The loop has to find it by itself.
    ASSERT_EQ(sdl().SDL_PushEvent(&quit), 1) << sdl().SDL_GetError();
    engine->ops.run(engine); // destroys the engine once the loop ends
    engine = nullptr;
    EXPECT_FALSE(window_running());
    // Asked of the backend, not of the engine, which no longer exists by now.
    EXPECT_EQ(backend_exit_status(window_backend()), 0);
    EXPECT_TRUE(closed);
}

TEST(WindowBackendOpen, AFailureToOpenNamesSdlsReason) {
    // This test stands outside the fixture, whose SetUp would choose the offscreen driver and open
    // a window. The bad driver name stays in the environment, but the fixture overwrites it for
    // later tests.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    Engine* engine = create_engine(window_backend());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine, nullptr);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with these words.
    EXPECT_EQ(err.rfind("sparkbunnies: cannot open a window: ", 0), 0u) << err;
    EXPECT_NE(err.find("no-such-driver"), std::string::npos) << err;
    EXPECT_EQ(backend_failure_status(window_backend()), 1);
}

// The signals a process has a handler for, from /proc: a signal sent before the handler is
// there would end the program with the default action instead.
bool catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The SigCgt line holds a hexadecimal mask in which signal n is bit n - 1: SIGTERM, 15, is
    // 0x4000. The 7 skips the label, and stoull skips the blank after it. When the process is gone
    // and the file cannot be read, the loop ends at once and the answer is false.
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1u;
    return false;
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The real program, in a window on the offscreen driver: a hang-up, a termination, an
// interrupt, a quit and a broken pipe end it the way closing the window does, with status 0
// (the seed line after a game: tests/engine/window/window_xvfb_test.cpp).
TEST(WindowProgram, SignalsEndItLikeAClose) {
    // The process id keeps test runs at the same time from sharing one log.
    const std::string err =
        ::testing::TempDir() + "sparkbunnies_window_signals_" + std::to_string(getpid());
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGPIPE}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            // Where the program is built with the leak checker, a leak report would write to the
            // log and change the exit status, and both are checked below.
            setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
            // An ignored signal stays ignored across exec, so SIGINT is put back to its default in
            // case the test itself was started with it ignored.
            signal(SIGINT, SIG_DFL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            // Truncated for each signal, so what one run wrote cannot fail the next.
            const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, STDERR_FILENO);
            execl(SPARKBUNNIES_BINARY, SPARKBUNNIES_BINARY, "--window", nullptr);
            // Reached only when the program could not be started. _exit leaves without running the
            // exit handlers copied from the test process, and 127 then fails the status check.
            _exit(127);
        }
        // SDL's SIGTERM handler carries every quit signal into its loop.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(catches(pid, sig) && catches(pid, SIGTERM)) &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Sent even when the 20 seconds have run out. Without a handler the default action kills
        // the program, and WIFEXITED below reports it instead of the test hanging.
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << strsignal(sig);
        EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(sig);
        // No game was started on the title, so not even the seed line.
        EXPECT_EQ(slurp(err), "") << strsignal(sig);
    }
    unlink(err.c_str());
}

} // namespace

// SDL's virtual joystick, reached past the program's table: the program needs none of it.
struct VirtualPadCalls {
    // decltype only takes the type from SDL's header and never uses the function, so the test
    // needs no link against SDL.
    decltype(&::SDL_JoystickAttachVirtualEx) attach;
    decltype(&::SDL_JoystickDetachVirtual) detach;
    decltype(&::SDL_JoystickOpen) open;
    decltype(&::SDL_JoystickClose) close;
    decltype(&::SDL_JoystickSetVirtualButton) set_button;
    decltype(&::SDL_JoystickSetVirtualAxis) set_axis;
};

VirtualPadCalls virtual_pad_calls() {
    // Loads the library first, because RTLD_NOLOAD finds only what is already in the process. The
    // handle is then the same SDL the window runs on, so a pad attached here is one the window can
    // see.
    sdl();
    void* handle = dlopen(SDL_SONAME, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    VirtualPadCalls c{};
    if (!handle)
        return c;
    // dlsym gives null for a function the library lacks. Nothing is checked here; the caller must
    // test all six before it uses them.
    c.attach = reinterpret_cast<decltype(c.attach)>(dlsym(handle, "SDL_JoystickAttachVirtualEx"));
    c.detach = reinterpret_cast<decltype(c.detach)>(dlsym(handle, "SDL_JoystickDetachVirtual"));
    c.open = reinterpret_cast<decltype(c.open)>(dlsym(handle, "SDL_JoystickOpen"));
    c.close = reinterpret_cast<decltype(c.close)>(dlsym(handle, "SDL_JoystickClose"));
    c.set_button =
        reinterpret_cast<decltype(c.set_button)>(dlsym(handle, "SDL_JoystickSetVirtualButton"));
    c.set_axis =
        reinterpret_cast<decltype(c.set_axis)>(dlsym(handle, "SDL_JoystickSetVirtualAxis"));
    return c;
}

TEST_F(WindowBackend, APluggedPadWalksFiresAndLetsGoWhenPulledOut) {
    const VirtualPadCalls pad = virtual_pad_calls();
    ASSERT_TRUE(pad.attach && pad.detach && pad.open && pad.close && pad.set_button &&
                pad.set_axis);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    // One bit for each button the pad claims to have, counted from bit 0. The right arrow is
    // button 14, so there are 15 buttons and the mask is 0x7fff; the six axes give 0x3f.
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.axis_mask = (1u << desc.naxes) - 1;
    desc.name = "test pad";
    const int index = pad.attach(&desc);
    ASSERT_GE(index, 0) << sdl().SDL_GetError();
    SDL_Joystick* stick = pad.open(index);
    ASSERT_NE(stick, nullptr) << sdl().SDL_GetError();
    // Lets the backend hear of the new pad and open it before the first button is pressed.
    window_pump(engine);

    const auto set_button = [&](SDL_GameControllerButton b, bool down) {
        // Setting a button only stores the state in the virtual pad. SDL turns it into an event
        // when it next updates its joysticks, which is why a pump follows each change.
        pad.set_button(stick, b, down ? SDL_PRESSED : SDL_RELEASED);
        window_pump(engine);
    };
    const auto set_axis = [&](SDL_GameControllerAxis a, int16_t value) {
        pad.set_axis(stick, a, value);
        window_pump(engine);
    };
    set_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(engine->input.key_down[KEY_RIGHT], 1);
    set_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(engine->input.key_down[KEY_RIGHT], 0);
    // The axis grows downwards, so its lowest value is the stick pushed fully up; zero is the
    // centre and must release the key.
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    EXPECT_EQ(engine->input.key_down[KEY_UP], 1);
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    EXPECT_EQ(engine->input.key_down[KEY_UP], 0);

    // The player's keyboard map moves nothing on the pad: A fires, though Space went elsewhere.
    KeyMap keys = default_key_map();
    bind_key(keys, KEY_SPACE, GameKey::ENTER);
    // The engine keeps a pointer to this local map, so the map must outlive its use.
    engine->key_map = &keys;
    set_button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(engine->input.key_down[KEY_SPACE], 1);
    EXPECT_EQ(engine->input.key_down[KEY_ENTER], 0);

    // Pulled out with A down, the key is let go.
    pad.close(stick);
    pad.detach(index);
    // No button-up was sent for A, so the release must come from the removal of the pad.
    window_pump(engine);
    EXPECT_EQ(engine->input.key_down[KEY_SPACE], 0);
    // Cleared before the map goes out of scope, since TearDown still works with the engine after
    // that.
    engine->key_map = nullptr;
}
