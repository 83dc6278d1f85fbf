#include "scenes/title.h"

// Placeholders until the title lands.
void title_enter() {}
void title_draw() {}
void title_key(KeyCode, uint8_t) {}
void message_draw() {}
void message_key(KeyCode, uint8_t) {}
void show_victory_message() {}

const Scene title_scene = {title_enter, empty_tick, title_draw,
                           title_key,   empty_mouse_button, empty_mouse_move};
const Scene message_scene = {empty_enter, empty_tick, message_draw,
                             message_key, empty_mouse_button, empty_mouse_move};
