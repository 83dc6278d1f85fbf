#pragma once
// The world scene: walking, exploring, trainers that spot the player, and drawing the cave.
#include <cstdint>

#include "engine/draw.h"
#include "scenes/scene.h"
#include "world/level.h"

extern const Scene world_scene;

void world_key(KeyCode code, uint8_t down);
void world_move(uint8_t dir);
void world_move_to(int32_t x, int32_t y);
bool check_sight();
// The direction in which a trainer would walk up to a player on (px, py), or -1 when it does
// not see that cell.
int trainer_sight(const Level& level, const Trainer& t, int32_t px, int32_t py);
void world_tick();
// True when world_tick would change nothing: no trainer is walking up to the player.
bool world_tick_idle();
void reveal_room_at(int32_t x, int32_t y);

void world_draw();
void draw_level(const Level& level);
void draw_level_image(const Level& level, const TextImage& image);
