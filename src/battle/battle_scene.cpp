/*
 * Ties the battle's handlers into one scene; mouse input does nothing.
 */
#include "battle/battle.h"

const Scene battle_scene = {battle_enter,       battle_tick,      battle_draw, battle_key,
                            empty_mouse_button, empty_mouse_move, SCENE_BATTLE};
