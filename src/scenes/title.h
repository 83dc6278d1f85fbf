#pragma once
// The title screen and the message box laid over it at the victory.
#include <cstdint>

#include "scenes/scene.h"

extern const Scene title_scene;
extern const Scene message_scene;

void title_enter();
void title_draw();
void title_key(KeyCode code, uint8_t down);
void message_draw();
void message_key(KeyCode code, uint8_t down);
void show_victory_message();
