// Recordings watched in the window: the viewer on the real window backend (SDL's offscreen
// driver) presents the same screens as on the headless backend, present for present, and after
// every present the window shows exactly the cell renderer's picture of the engine's screen.
// Both recordings: the one made by the terminal program in tmux, and the computer player's
// whole won game recorded through the journal as the program records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "engine/pixels/cell_renderer.h"
#include "engine/window/window_backend.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "sdl_test_support.h"
#include "session/journal.h"
#include "session/replay_viewer.h"
#include "session/saved_game.h"
#include "support/test_support.h"

namespace {

using Frame = std::vector<Cell>;

// The won game is a few hundred thousand ticks: the test replays it at "max" and at 64 times.
constexpr uint64_t AUTOPLAY_PASSES = 3'000'000;
constexpr uint32_t AUTOPLAY_SEED = 42;
// A bound on any one replay, in loop passes: a viewer that never ends fails instead of hanging.
constexpr uint64_t PASS_LIMIT = 2'000'000;
constexpr size_t CELLS_LISTED = 12;

Frame frame_of(const CellBuffer& screen) {
    Frame f;
    f.reserve(size_t(SCREEN_WIDTH * SCREEN_HEIGHT));
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x)
            f.push_back(cell_at(screen, x, y));
    return f;
}

bool same_cell(const Cell& a, const Cell& b) {
    return a.ch == b.ch && a.bg == b.bg && a.fg == b.fg;
}

bool same_frame(const Frame& a, const Frame& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_cell);
}

std::string cell_text(const Cell& c) {
    return "'" + std::string(1, c.ch >= 32 && c.ch < 127 ? char(c.ch) : '?') + "' " +
           std::to_string(c.fg) + "/" + std::to_string(c.bg);
}

// The first cells where two screens differ: "(x,y) want 'a' 7/0, got 'b' 7/0".
std::string differences(const Frame& want, const Frame& got) {
    std::string s;
    size_t listed = 0;
    for (size_t i = 0; i < want.size() && i < got.size() && listed < CELLS_LISTED; ++i)
        if (!same_cell(want[i], got[i])) {
            s += "(" + std::to_string(i % SCREEN_WIDTH) + "," + std::to_string(i / SCREEN_WIDTH) +
                 ") want " + cell_text(want[i]) + ", got " + cell_text(got[i]) + "; ";
            ++listed;
        }
    return s;
}

std::string frame_text(const Frame& f) {
    std::string s;
    for (size_t i = 0; i < f.size(); ++i) {
        s += f[i].ch >= 32 && f[i].ch < 127 ? char(f[i].ch) : ' ';
        if ((i + 1) % SCREEN_WIDTH == 0)
            s += '\n';
    }
    return s;
}

std::string speed_name(ViewerSpeed speed) {
    if (speed.max)
        return "max";
    return speed.power >= 0 ? std::to_string(1 << speed.power) + "x"
                            : "1/" + std::to_string(1 << -speed.power) + "x";
}

// The reference: the screens the viewer presents on the headless backend, oldest first.
std::vector<Frame> headless_presents(const Recording& r, ViewerSpeed speed) {
    std::vector<Frame> screens;
    HeadlessGame g(false);
    headless().record_frames = true;
    start_viewer(g.engine, r, speed);
    // The viewer has ended once it idles: the last screen then waits for a key.
    for (uint64_t pass = 0; pass < PASS_LIMIT && !g.engine->handlers.idle(g.engine->handlers.user);
         ++pass) {
        headless_pass(g.engine);
        for (auto& f : headless().frames)
            screens.push_back(std::move(f));
        headless().frames.clear();
    }
    EXPECT_TRUE(g.engine->handlers.idle(g.engine->handlers.user))
        << "the headless viewer did not end";
    uint64_t at = 0;
    EXPECT_FALSE(viewer_diverged(at)) << "the headless replay went out of step at tick " << at;
    return screens;
}

// What the window run saw. The backend's own present and pump run, wrapped: each present takes
// the engine's screen, and the window is read back once it has shown that screen, by the pump
// after it or, when a late timer presents again first, by that next present.
struct WindowWatch {
    EngineBackend real;
    bool scripted_clock; // a clock the waits move on, as headless has, instead of SDL's
    uint32_t clock_ms;
    bool ended; // the viewer idles: its last screen waits for a key
    bool shown_pending;
    std::vector<Frame> screens;
    size_t pictures_checked;
    size_t shown_by_present; // pictures the next present showed, the pump having had no turn
    std::string wrong_picture;
    std::unique_ptr<CellRenderer> reference = std::make_unique<CellRenderer>();
    std::vector<uint32_t> pixels;
};

WindowWatch watch;

// The window's picture against a whole fresh rendering of the last screen presented: every
// pixel.
void check_picture() {
    ++watch.pictures_checked;
    if (!watch.wrong_picture.empty())
        return;
    int32_t width = 0, height = 0;
    if (!window_read_pixels(watch.pixels, width, height)) {
        watch.wrong_picture =
            "the window's pixels cannot be read: " + std::string(sdl().SDL_GetError());
        return;
    }
    const size_t present = watch.screens.size() - 1;
    if (width != PICTURE_WIDTH || height != PICTURE_HEIGHT) {
        watch.wrong_picture = "present " + std::to_string(present) + ": the window is " +
                              std::to_string(width) + "x" + std::to_string(height);
        return;
    }
    Frame& screen = watch.screens.back();
    const CellBuffer cells{0,      0,     SCREEN_WIDTH, SCREEN_HEIGHT, screen.data(),
                           Cell{}, false, SCREEN_WIDTH};
    CellRenderer& ref = *watch.reference;
    renderer_invalidate(ref);
    render_cells(ref, cells);
    std::string wrong;
    size_t listed = 0;
    for (int32_t cy = 0; cy < SCREEN_HEIGHT && listed < CELLS_LISTED; ++cy)
        for (int32_t cx = 0; cx < SCREEN_WIDTH && listed < CELLS_LISTED; ++cx) {
            bool differs = false;
            for (int32_t y = 0; y < FONT_GLYPH_HEIGHT && !differs; ++y)
                for (int32_t x = 0; x < FONT_GLYPH_WIDTH && !differs; ++x) {
                    const size_t at = size_t((cy * FONT_GLYPH_HEIGHT + y) * PICTURE_WIDTH +
                                             cx * FONT_GLYPH_WIDTH + x);
                    differs = watch.pixels[at] != ref.pixels[at];
                }
            if (differs) {
                wrong += "(" + std::to_string(cx) + "," + std::to_string(cy) + ") " +
                         cell_text(screen[size_t(cy * SCREEN_WIDTH + cx)]) + "; ";
                ++listed;
            }
        }
    if (!wrong.empty())
        watch.wrong_picture =
            "present " + std::to_string(present) + ": the window does not show the cells " + wrong;
}

void watched_present(Engine* e) {
    watch.real.present(e);
    if (watch.shown_pending) {
        ++watch.shown_by_present;
        check_picture();
    }
    watch.shown_pending = true;
    watch.screens.push_back(frame_of(e->screen));
}

bool watched_pump(Engine* e) {
    const bool dispatched = watch.real.loop.pump(e);
    if (watch.shown_pending) {
        watch.shown_pending = false;
        check_picture();
    }
    return dispatched;
}

uint32_t watched_clock() {
    return watch.scripted_clock ? watch.clock_ms : watch.real.loop.clock();
}

// The viewer asks to wait for ever once it has ended: the run ends there instead.
void watched_wait(uint32_t ms) {
    if (ms == WAIT_FOREVER)
        watch.ended = true;
    else if (watch.scripted_clock)
        watch.clock_ms += ms;
    else
        watch.real.loop.wait(ms);
}

bool watched_running() {
    return !watch.ended && watch.real.loop.running();
}

// The viewer on the window backend, run by the engine's own loop until it ends.
void window_presents(const Recording& r, ViewerSpeed speed, bool scripted_clock) {
    watch.screens.clear();
    watch.clock_ms = 0;
    watch.ended = false;
    watch.shown_pending = false;
    watch.pictures_checked = 0;
    watch.shown_by_present = 0;
    watch.wrong_picture.clear();
    watch.real = window_backend();
    watch.scripted_clock = scripted_clock;
    EngineBackend watched = watch.real;
    watched.present = watched_present;
    watched.loop.pump = watched_pump;
    watched.loop.clock = watched_clock;
    watched.loop.wait = watched_wait;
    watched.loop.running = watched_running;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    free_game();
    game = GameState{};
    Engine* engine = create_engine(watched);
    ASSERT_NE(engine, nullptr) << sdl().SDL_GetError();
    start_viewer(engine, r, speed);
    for (uint64_t pass = 0; pass < PASS_LIMIT && engine_running(engine, engine->ops.loop); ++pass)
        engine_run_pass(engine, engine->ops.loop);
    EXPECT_TRUE(watch.ended) << "the viewer in the window did not end";
    // The picture of the last present is shown by the pump of the pass that presented it.
    if (watch.shown_pending) {
        watch.shown_pending = false;
        check_picture();
    }
    destroy_engine(engine);
    free_game();
    uint64_t at = 0;
    EXPECT_FALSE(viewer_diverged(at)) << "the replay in the window went out of step at tick " << at;
}

// The window's run against the reference, present for present.
void expect_same_presents(const std::vector<Frame>& want, const std::string& what) {
    SCOPED_TRACE(what);
    ::testing::Test::RecordProperty("presents_at_" + what, int(watch.screens.size()));
    EXPECT_EQ(watch.wrong_picture, "");
    EXPECT_EQ(watch.pictures_checked, watch.screens.size());
    const size_t n = std::min(want.size(), watch.screens.size());
    for (size_t i = 0; i < n; ++i)
        if (!same_frame(watch.screens[i], want[i])) {
            ADD_FAILURE() << "present " << i << " of " << want.size()
                          << " differs: " << differences(want[i], watch.screens[i])
                          << "\nheadless:\n"
                          << frame_text(want[i]) << "window:\n"
                          << frame_text(watch.screens[i]);
            return;
        }
    EXPECT_EQ(watch.screens.size(), want.size()) << "presents in the window and headless";
}

Recording terminal_recording() {
    Recording r;
    std::string error;
    const std::string path =
        std::string(SPARKBUNNIES_TEST_DATA) + "/recordings/terminal-battle.sbrec";
    EXPECT_TRUE(load_recording(path, r, error)) << path << ": " << error;
    return r;
}

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

// The computer player's whole won game, journalled into a recording as the program saves one.
Recording won_game() {
    std::string bytes;
    {
        HeadlessGame g;
        headless().record_frames = false;
        journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
        autoplayer_set_seed(AUTOPLAY_SEED);
        const PlayResult played = autoplay(g.engine, AUTOPLAY_PASSES);
        EXPECT_TRUE(played.won) << played.stopped_at;
        journal_stop();
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
    }
    Recording r;
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_EQ(r.outcome, OUTCOME_WON);
    return r;
}

TEST(WindowReplay, TheTerminalRecordingShowsTheHeadlessFramesPresentForPresent) {
    const Recording r = terminal_recording();
    ASSERT_GT(r.ticks, 0u);
    // Real speed on a scripted clock (a present per frame tick, fast), then 64 times on SDL's
    // clock, where a late pass makes the viewer catch up tick by tick.
    const struct {
        ViewerSpeed speed;
        bool scripted_clock;
    } runs[] = {{{0, false}, true}, {{6, false}, false}};
    for (const auto& run : runs) {
        const std::vector<Frame> want = headless_presents(r, run.speed);
        ASSERT_GT(want.size(), 1u);
        window_presents(r, run.speed, run.scripted_clock);
        expect_same_presents(want, speed_name(run.speed));
    }
}

TEST(WindowReplay, TheWholeWonGameShowsTheHeadlessFramesPresentForPresent) {
    const Recording r = won_game();
    ASSERT_EQ(r.outcome, OUTCOME_WON);
    const struct {
        ViewerSpeed speed;
        bool scripted_clock;
    } runs[] = {{{0, true}, false}, {{6, false}, true}};
    for (const auto& run : runs) {
        const std::vector<Frame> want = headless_presents(r, run.speed);
        ASSERT_GT(want.size(), 1u);
        window_presents(r, run.speed, run.scripted_clock);
        expect_same_presents(want, speed_name(run.speed));
    }
}

} // namespace
