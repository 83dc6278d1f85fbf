#include "scenes/encyclopedia.h"

// Placeholders until the encyclopedia lands.
void encyclopedia_draw() {}
void encyclopedia_key(KeyCode, uint8_t) {}

const Scene encyclopedia_scene = {empty_enter,      empty_tick,         encyclopedia_draw,
                                  encyclopedia_key, empty_mouse_button, empty_mouse_move};
