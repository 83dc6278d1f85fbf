#pragma once
// The shop: healing the party and buying creatures from the level's stock.
#include <cstdint>

#include "scenes/scene.h"

extern const Scene shop_scene;

void shop_enter();
void shop_draw();
void shop_key(KeyCode code, uint8_t down);
