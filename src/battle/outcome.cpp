#include "battle/outcome.h"

// Placeholders until the battle lands.
const Scene versus_scene = {empty_enter, empty_tick, empty_draw,
                            empty_key,   empty_mouse_button, empty_mouse_move};
const Scene won_scene = {empty_enter, empty_tick, empty_draw,
                         empty_key,   empty_mouse_button, empty_mouse_move};
const Scene lost_scene = {empty_enter, empty_tick, empty_draw,
                          empty_key,   empty_mouse_button, empty_mouse_move};
