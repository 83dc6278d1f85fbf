#pragma once
// Scenes: every screen is a record of six handlers; one is current, one previous is remembered.
#include <cstdint>

#include "engine/engine.h"

// Which screen a scene record is: the row of the scene table that describes it. Test scenes and
// the empty record after a new game are SCENE_NONE.
enum SceneId : uint8_t {
    SCENE_NONE = 0,
    SCENE_TITLE,
    SCENE_MESSAGE,
    SCENE_WORLD,
    SCENE_SHOP,
    SCENE_ENCYCLOPEDIA,
    SCENE_VERSUS,
    SCENE_BATTLE,
    SCENE_WON,
    SCENE_LOST,
    SCENE_COUNT
};

struct Scene {
    void (*enter)();
    void (*tick)();
    void (*draw)();
    void (*key)(KeyCode code, uint8_t down);
    void (*mouse_button)(uint8_t button, uint8_t down);
    void (*mouse_move)(int32_t x, int32_t y);
    SceneId id = SCENE_NONE;
};

// The handlers a scene leaves empty.
void empty_enter();
void empty_tick();
void empty_draw();
void empty_key(KeyCode code, uint8_t down);
void empty_mouse_button(uint8_t button, uint8_t down);
void empty_mouse_move(int32_t x, int32_t y);

void switch_scene(const Scene& scene);
void return_to_previous_scene();

// What the scenes tell the room above them, the session, which installs them: its journal
// stamps each with the frame ticks run, so every one comes at a fixed point of a step, and one
// moved earlier or later changes every recording. Each is named for the point it marks; any
// may be null, as before the session installs them.
struct SceneHooks {
    // A scene has become current.
    void (*switched)();
    // A redraw asked for between frame ticks is being presented (one at a tick's start is not).
    void (*presented)();
    // A frame tick has run its scene's tick and armed the next.
    void (*ticked)();
    // An event's handlers or a frame tick are over: the state is whole again.
    void (*step_done)();
    // Nothing changes until input, and the run loop is about to sleep.
    void (*going_idle)();
    // The player starts a game of this seed; told before anything of it is made.
    void (*new_game)(uint32_t seed);
};
void set_scene_hooks(const SceneHooks& hooks);
// What the title calls when the player starts a game, before new_game makes it.
void tell_new_game(uint32_t seed);

// Asked before each draw of the current scene whether to draw it; the redraw request is taken
// either way. Null (the default) draws every time; a fast replay leaves out what no one sees.
using DrawFilter = bool (*)();
void set_draw_filter(DrawFilter filter);

constexpr uint32_t FRAME_INTERVAL_MS = 15;
void frame_tick(void* user);
// Draws and presents the current scene if a redraw was asked for; runs no tick. The run loop
// calls it after the timers and after each batch of input, so a change shows at once.
void present_if_asked(void* user);
// True when nothing changes until input: no redraw is asked for and the current scene's tick
// would do nothing.
bool scene_idle(void* user);
int8_t arm_frame_timer(Engine* engine);

void on_key(KeyCode code, uint8_t down, void* user);
void on_mouse_button(uint8_t button, uint8_t down, void* user);
void on_mouse_move(int32_t x, int32_t y, void* user);
void on_close(void* user);
// Forgets which keys went down in the current scene, as a change of scene does: a replayed game
// starts with none.
void forget_scene_keys();

// The handlers above, and the loop's hooks (present_if_asked after timers and input, scene_idle),
// as start_game installs them.
extern const EngineHandlers scene_handlers;

// The scenes' part of what main does between creating the engine and running its loop: the
// scene handlers, the title shown and the frame timer armed. The session's journal_attach
// comes first, so that the journal hears all of it.
void start_game(Engine* engine);
