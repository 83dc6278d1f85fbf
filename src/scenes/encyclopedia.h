#pragma once
// Six pages of advice that H lays over any screen.
#include <cstdint>

#include "scenes/scene.h"

extern const Scene encyclopedia_scene;

void encyclopedia_draw();
void encyclopedia_key(KeyCode code, uint8_t down);
