#pragma once
// The scenes of the game, one row each: what the run loop and the key filter need to know of a
// screen beyond its handlers. Adding a scene means adding an id and a row.
#include <cstdint>

#include "scenes/scene.h"

struct SceneRow {
    SceneId id;
    const char* name; // for messages and listings
    const Scene* scene;
    // True when the scene's tick would change nothing; null for a scene whose tick is empty.
    bool (*idle)();
    // The battle hears every release: a Space or an arrow held since before it began must still
    // stop firing or walking when it comes up.
    bool hears_every_release;
    // Its draw covers every cell, whatever the screen showed before: a replay that only needs
    // the last screen may leave out such a draw when another of the kind follows it.
    bool draws_whole_screen;
    // Its draw covers the same cells every time (a window of one place and size): of two of its
    // draws in a row, the first cannot show.
    bool draws_own_box;
};

// The row of an id; an id outside the table gets the row of SCENE_NONE.
const SceneRow& scene_row(SceneId id);
const SceneRow& scene_row(const Scene& scene);
// True when the record is one of the game's scenes, handler for handler as its row has it.
bool is_game_scene(const Scene& scene);
