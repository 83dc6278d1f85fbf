#pragma once
// The cave generator: rooms joined by doors under a fog, ladder, trapdoor, shop and trainers.
#include <cstdint>

#include "world/level.h"

// The decoration characters of the fog, in the order the generator picks them.
extern const char decorations[8];

// The most rooms a level can have: one fewer than the largest max_rooms of the level table.
constexpr int MAX_LEVEL_ROOMS = 14;

struct Point {
    int32_t x;
    int32_t y;
};

Level generate_level(uint32_t seed, uint8_t index, const LevelInfo& row);
Room place_room_next_to(const Room& parent, uint8_t side, Point& door);
Point random_free_cell(const Level& level, const Room& room);
void reveal_room(Level& level, int i);
// Releases what a generated level owns and forgets the pointers.
void release_level(Level& level);
