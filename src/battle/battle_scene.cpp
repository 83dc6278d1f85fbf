#include "battle/battle.h"

// Placeholder until the battle lands.
const Scene battle_scene = {empty_enter, empty_tick, empty_draw,
                            empty_key,   empty_mouse_button, empty_mouse_move};
