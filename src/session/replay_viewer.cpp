#include "session/replay_viewer.h"

#include <cstring>
#include <string>

#include "game/game_state.h"
#include "program/command_line.h"
#include "scenes/scene.h"
#include "session/printable.h"
#include "session/replay.h"

namespace {

// At "max", the ticks of one frame: a one-hour game plays in a few seconds.
constexpr uint32_t MAX_TICKS_PER_FRAME = 1024;

// What the replayed game's events see of the keyboard and mouse, kept apart from the viewer's
// own, so that no key of the viewer's changes the game.
struct InputState {
    uint8_t key_down[KEY_COUNT];
    uint8_t mouse_buttons;
    int32_t mouse_x;
    int32_t mouse_y;
};

struct Viewer {
    Engine* engine;
    const Recording* recording;
    ReplayCursor cursor;
    ViewerSpeed speed;
    bool paused;
    bool ended;
    uint32_t frames_waited;
    InputState game_input;
    InputState viewer_input;
};

Viewer v{};

void save_input(const Engine* e, InputState& to) {
    std::memcpy(to.key_down, e->key_down, sizeof to.key_down);
    to.mouse_buttons = e->mouse_buttons;
    to.mouse_x = e->mouse_x;
    to.mouse_y = e->mouse_y;
}

void load_input(Engine* e, const InputState& from) {
    std::memcpy(e->key_down, from.key_down, sizeof from.key_down);
    e->mouse_buttons = from.mouse_buttons;
    e->mouse_x = from.mouse_x;
    e->mouse_y = from.mouse_y;
}

void viewer_key(KeyCode code, uint8_t down, void*);
void viewer_button(uint8_t, uint8_t, void*) {}
void viewer_move(int32_t, int32_t, void*) {}

// The replayed events go to the game's handlers, with the game's view of the keys.
struct GameHandlers {
    Engine* e;
    explicit GameHandlers(Engine* engine) : e(engine) {
        save_input(e, v.viewer_input);
        load_input(e, v.game_input);
        e->key_handler = on_key;
        e->mouse_button_handler = on_mouse_button;
        e->mouse_move_handler = on_mouse_move;
    }
    ~GameHandlers() {
        save_input(e, v.game_input);
        load_input(e, v.viewer_input);
        e->key_handler = viewer_key;
        e->mouse_button_handler = viewer_button;
        e->mouse_move_handler = viewer_move;
    }
    GameHandlers(const GameHandlers&) = delete;
    GameHandlers& operator=(const GameHandlers&) = delete;
};

void present() {
    if (v.engine->ops.present)
        v.engine->ops.present(v.engine);
}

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
            present();
    }
    engine_arm(v.engine, FRAME_INTERVAL_MS, viewer_tick, nullptr);
}

void viewer_key(KeyCode code, uint8_t down, void*) {
    if (!down)
        return;
    if (v.ended) {
        if (v.engine->ops.stop)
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
    game.engine = engine;
    engine->close_handler = on_close;
    engine->close_user = nullptr;
    engine->ops.handler_set(engine, EVENT_CLOSE);
    engine->key_handler = viewer_key;
    engine->ops.handler_set(engine, EVENT_KEY);
    engine->mouse_button_handler = viewer_button;
    engine->ops.handler_set(engine, EVENT_MOUSE_BUTTON);
    engine->mouse_move_handler = viewer_move;
    engine->ops.handler_set(engine, EVENT_MOUSE_MOVE);
    engine->flags &= ~RAW_KEYS;
    engine->idle = viewer_idle;
    {
        save_input(engine, v.viewer_input);
        replay_begin(engine, recording, v.cursor);
        save_input(engine, v.game_input);
        load_input(engine, v.viewer_input);
    }
    present();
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
