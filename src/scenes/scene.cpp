#include "scenes/scene.h"

#include "game/game_state.h"
#include "scenes/encyclopedia.h"
#include "scenes/scene_table.h"
#include "scenes/title.h"

void empty_enter() {}
void empty_tick() {}
void empty_draw() {}
void empty_key(KeyCode, uint8_t) {}
void empty_mouse_button(uint8_t, uint8_t) {}
void empty_mouse_move(int32_t, int32_t) {}

// A record of null handlers (after new_game) must not be called, nor a hook the session left
// out, so every call goes through here.
namespace {
template <typename F, typename... Args> void call(F f, Args... args) {
    if (f)
        f(args...);
}
SceneHooks hooks{};
} // namespace

void set_scene_hooks(const SceneHooks& h) {
    hooks = h;
}

void tell_new_game(uint32_t seed) {
    call(hooks.new_game, seed);
}

void switch_scene(const Scene& scene) {
    game.redraw_flag = 1;
    call(scene.enter);
    game.previous_scene = game.current_scene;
    game.current_scene = scene;
    call(hooks.switched);
}

void return_to_previous_scene() {
    const Scene p = game.previous_scene;
    game.redraw_flag = 1;
    call(p.enter);
    game.previous_scene = game.current_scene;
    game.current_scene = p;
    call(hooks.switched);
}

namespace {
DrawFilter draw_filter = nullptr;

void present_now() {
    game.redraw_flag = 0;
    if (draw_filter && !draw_filter())
        return;
    call(game.current_scene.draw);
    engine_present(game.engine);
}
} // namespace

void set_draw_filter(DrawFilter filter) {
    draw_filter = filter;
}

// A scene may draw over what the last one left, so a replay must draw exactly where the game
// did: every present is journaled (one at the start of a tick before the tick).
void present_if_asked(void*) {
    if (!game.redraw_flag)
        return;
    call(hooks.presented);
    present_now();
}

void frame_tick(void*) {
    // Journaled too, so that the recording knows every screen shown: a game closed before the
    // next present is continued at the last one.
    if (game.redraw_flag) {
        call(hooks.presented);
        present_now();
    }
    call(game.current_scene.tick);
    arm_frame_timer(game.engine);
    call(hooks.ticked);
    call(hooks.step_done);
}

// A scene the table knows no idle test for sleeps only when its tick is empty.
bool scene_idle(void*) {
    if (game.redraw_flag)
        return false;
    const SceneRow& row = scene_row(game.current_scene);
    const auto tick = game.current_scene.tick;
    const bool idle = row.idle ? row.idle() : !tick || tick == empty_tick;
    if (idle)
        call(hooks.going_idle);
    return idle;
}

int8_t arm_frame_timer(Engine* engine) {
    return engine_arm(engine, FRAME_INTERVAL_MS, frame_tick, nullptr);
}

namespace {

// The keys that went down while the current scene was current. A scene that acts on releases
// acts only on these: the release of the arrow that stepped onto the shop must not move the
// shop's cursor, nor an Enter pressed as a trainer walks up skip the versus screen.
struct KeysPressedHere {
    Scene scene;
    bool down[KEY_COUNT];
};
KeysPressedHere pressed_here{};

bool same_scene(const Scene& a, const Scene& b) {
    return a.enter == b.enter && a.tick == b.tick && a.draw == b.draw && a.key == b.key &&
           a.mouse_button == b.mouse_button && a.mouse_move == b.mouse_move;
}

void forget_keys_of_a_changed_scene() {
    if (same_scene(pressed_here.scene, game.current_scene))
        return;
    pressed_here = KeysPressedHere{};
    pressed_here.scene = game.current_scene;
}

void toggle_encyclopedia() {
    if (game.current_scene.id == SCENE_ENCYCLOPEDIA)
        return_to_previous_scene();
    else
        switch_scene(encyclopedia_scene);
}

} // namespace

void on_key(KeyCode code, uint8_t down, void*) {
    if (code >= KEY_COUNT)
        return;
    forget_keys_of_a_changed_scene();
    // A release that cancels a held key (a pause, a lost focus) is no keystroke of the player's.
    const bool cancelled = game.engine && (game.engine->flags & KEYS_CANCELLING);
    const bool pressed = pressed_here.down[code];
    pressed_here.down[code] = down != 0;
    if (down == 0 && code == KEY_H) {
        if (!cancelled)
            toggle_encyclopedia();
    } else if (down || (pressed && !cancelled) ||
               scene_row(game.current_scene).hears_every_release) {
        call(game.current_scene.key, code, down);
    }
    forget_keys_of_a_changed_scene();
    call(hooks.step_done);
}

void forget_scene_keys() {
    pressed_here = KeysPressedHere{};
    pressed_here.scene = game.current_scene;
}

void on_mouse_button(uint8_t button, uint8_t down, void*) {
    call(game.current_scene.mouse_button, button, down);
    call(hooks.step_done);
}

void on_mouse_move(int32_t x, int32_t y, void*) {
    call(game.current_scene.mouse_move, x, y);
    call(hooks.step_done);
}

void on_close(void*) {
    free_game();
}

const EngineHandlers scene_handlers = {on_key,           on_mouse_button,  on_mouse_move, on_close,
                                       present_if_asked, present_if_asked, scene_idle,    nullptr};

void start_game(Engine* engine) {
    game.engine = engine;
    engine_set_handlers(engine, scene_handlers);
    engine->flags &= ~RAW_KEYS;
    switch_scene(title_scene);
    frame_tick(nullptr);
}
