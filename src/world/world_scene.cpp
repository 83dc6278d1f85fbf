#include "world/world.h"

// Placeholders until the cave world lands.
const Scene world_scene = {empty_enter, empty_tick, empty_draw,
                           empty_key,   empty_mouse_button, empty_mouse_move};
