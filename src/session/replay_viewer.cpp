#include "session/replay_viewer.h"

#include <string>
#include <utility>

#include "game/game_state.h"
#include "scenes/scene.h"
#include "session/printable.h"
#include "session/replay.h"

namespace {

// At "max", the ticks of one frame: a one-hour game plays in a few seconds.
constexpr uint32_t MAX_TICKS_PER_FRAME = 1024;

struct Viewer {
    Engine* engine;
    const Recording* recording;
    ReplayCursor cursor;
    ViewerSpeed speed;
    bool paused;
    bool ended;
    uint32_t frames_waited;
    // The side not on the engine now: the replayed game's keys, mouse and handlers while the
    // viewer's are installed, the viewer's while the game's are. Kept apart, so that no key of
    // the viewer's changes the game.
    InputState other_input;
    EngineHandlers other_handlers;
};

Viewer v{};

// The replayed events go to the game's handlers, with the game's view of the keys. Both sides
// have a handler for every kind of event, so the backend needs no new notice of a swap.
struct GameHandlers {
    Engine* e;
    explicit GameHandlers(Engine* engine) : e(engine) {
        swap_sides();
    }
    ~GameHandlers() {
        swap_sides();
    }
    void swap_sides() {
        std::swap(e->input, v.other_input);
        std::swap(e->handlers, v.other_handlers);
    }
    GameHandlers(const GameHandlers&) = delete;
    GameHandlers& operator=(const GameHandlers&) = delete;
};

void viewer_tick(void*) {
    if (!v.paused && !v.ended) {
        uint32_t ticks = 0;
        if (++v.frames_waited >= viewer_frames_per_tick(v.speed)) {
            v.frames_waited = 0;
            ticks = viewer_ticks_per_frame(v.speed);
        }
        if (ticks) {
            const GameHandlers handlers(v.engine);
            for (uint32_t i = 0; i < ticks && replay_advance(v.cursor); ++i) {
            }
        }
        if (replay_finished(v.cursor))
            v.ended = true;
        if (ticks)
            engine_present(v.engine);
    }
    engine_arm(v.engine, FRAME_INTERVAL_MS, viewer_tick, nullptr);
}

void viewer_key(KeyCode code, uint8_t down, void*) {
    if (!down)
        return;
    if (v.ended) {
        v.engine->ops.stop(v.engine);
        return;
    }
    if (code == KEY_SPACE)
        v.paused = !v.paused;
    else if (code == KEY_RIGHT || code == KEY_UP)
        v.speed = faster(v.speed);
    else if (code == KEY_LEFT || code == KEY_DOWN)
        v.speed = slower(v.speed);
}

bool viewer_idle(void*) {
    return v.paused || v.ended;
}

void viewer_button(uint8_t, uint8_t, void*) {}
void viewer_move(int32_t, int32_t, void*) {}

const EngineHandlers viewer_handlers = {viewer_key, viewer_button, viewer_move, on_close,
                                        nullptr,    nullptr,       viewer_idle, nullptr};

} // namespace

uint32_t viewer_ticks_per_frame(ViewerSpeed s) {
    if (s.max)
        return MAX_TICKS_PER_FRAME;
    return s.power > 0 ? 1u << s.power : 1u;
}

uint32_t viewer_frames_per_tick(ViewerSpeed s) {
    return !s.max && s.power < 0 ? 1u << -s.power : 1u;
}

ViewerSpeed faster(ViewerSpeed s) {
    if (!s.max && s.power < MAX_SPEED_POWER)
        ++s.power;
    return s;
}

ViewerSpeed slower(ViewerSpeed s) {
    if (s.max)
        return ViewerSpeed{MAX_SPEED_POWER, false};
    if (s.power > MIN_SPEED_POWER)
        --s.power;
    return s;
}

void start_viewer(Engine* engine, const Recording& recording, ViewerSpeed speed) {
    v = Viewer{};
    v.engine = engine;
    v.recording = &recording;
    v.speed = speed;
    v.other_handlers = scene_handlers;
    game.engine = engine;
    engine_set_handlers(engine, viewer_handlers);
    engine->flags &= ~RAW_KEYS;
    {
        const GameHandlers handlers(engine);
        replay_begin(engine, recording, v.cursor);
    }
    engine_present(engine);
    engine_arm(engine, FRAME_INTERVAL_MS, viewer_tick, nullptr);
}

bool viewer_diverged(uint64_t& at_tick) {
    at_tick = v.cursor.diverged_at;
    return v.cursor.diverged;
}

std::string viewer_out_of_step_line(const std::string& file, const Recording& recording) {
    uint64_t tick = 0;
    if (!viewer_diverged(tick))
        return "";
    // The file's name and its version string are anyone's bytes.
    return printable(file) + ": out of step with the game at frame tick " + std::to_string(tick) +
           " (it was recorded by version " + printable(recording.program_version) + ")";
}
