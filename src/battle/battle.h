#pragma once
// The real-time battle: keys, the tick with steps, shots, hits and switches, and its drawing.
#include <cstdint>

#include "battle/arena.h"
#include "scenes/scene.h"

extern const Scene battle_scene;

void battle_key(KeyCode code, uint8_t down);
void battle_tick();
// Starts a battle from the keys held as it is set up, as if they had been pressed at its first
// tick: a Space or an arrow held through the versus screen or the encyclopedia fires or walks.
void take_held_keys();
void add_shot(const Shot& shot);
void remove_shot(int i);
void battle_draw();
