#pragma once
// The screens around a battle: versus before it, won or lost after it.
#include <cstdint>

#include "scenes/scene.h"

extern const Scene versus_scene;
extern const Scene won_scene;
extern const Scene lost_scene;

void versus_draw();
void versus_key(KeyCode code, uint8_t down);
void won_enter();
void won_tick();
// True when won_tick would change nothing: the experience is paid out.
bool won_tick_idle();
void won_draw();
void won_key(KeyCode code, uint8_t down);
void lost_enter();
void lost_draw();
void lost_key(KeyCode code, uint8_t down);
