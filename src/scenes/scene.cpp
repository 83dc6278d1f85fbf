#include "scenes/scene.h"

#include "creatures/game_state.h"
#include "scenes/encyclopedia.h"
#include "scenes/title.h"

void empty_enter() {}
void empty_tick() {}
void empty_draw() {}
void empty_key(KeyCode, uint8_t) {}
void empty_mouse_button(uint8_t, uint8_t) {}
void empty_mouse_move(int32_t, int32_t) {}

// A record of null handlers (after new_game) must not be called, so every call goes through here.
namespace {
template <typename F, typename... Args> void call(F f, Args... args) {
    if (f)
        f(args...);
}
} // namespace

void switch_scene(const Scene& scene) {
    game.redraw_flag = 1;
    call(scene.enter);
    game.previous_scene = game.current_scene;
    game.current_scene = scene;
}

void return_to_previous_scene() {
    const Scene p = game.previous_scene;
    game.redraw_flag = 1;
    call(p.enter);
    game.previous_scene = game.current_scene;
    game.current_scene = p;
}

void frame_tick(void*) {
    if (game.redraw_flag) {
        game.redraw_flag = 0;
        call(game.current_scene.draw);
        if (game.engine && game.engine->ops.present)
            game.engine->ops.present(game.engine);
    }
    call(game.current_scene.tick);
    arm_frame_timer(game.engine);
}

int8_t arm_frame_timer(Engine* engine) {
    return engine_arm(engine, FRAME_INTERVAL_MS, frame_tick, nullptr);
}

void on_key(KeyCode code, uint8_t down, void*) {
    if (down == 0 && code == KEY_H) {
        if (game.current_scene.draw == encyclopedia_draw)
            return_to_previous_scene();
        else
            switch_scene(encyclopedia_scene);
        return;
    }
    call(game.current_scene.key, code, down);
}

void on_mouse_button(uint8_t button, uint8_t down, void*) {
    call(game.current_scene.mouse_button, button, down);
}

void on_mouse_move(int32_t x, int32_t y, void*) {
    call(game.current_scene.mouse_move, x, y);
}

void on_close(void*) {
    free_game();
}

void start_game(Engine* engine) {
    game.engine = engine;
    engine->key_handler = on_key;
    engine->key_user = nullptr;
    engine->ops.handler_set(engine, EVENT_KEY);
    engine->mouse_button_handler = on_mouse_button;
    engine->mouse_button_user = nullptr;
    engine->ops.handler_set(engine, EVENT_MOUSE_BUTTON);
    engine->mouse_move_handler = on_mouse_move;
    engine->mouse_move_user = nullptr;
    engine->ops.handler_set(engine, EVENT_MOUSE_MOVE);
    engine->close_handler = on_close;
    engine->close_user = nullptr;
    engine->ops.handler_set(engine, EVENT_CLOSE);
    engine->flags &= ~RAW_KEYS;
    switch_scene(title_scene);
    frame_tick(nullptr);
}
