#pragma once
#include <cstdint>

// Shared by the cave world and the battle.
enum Direction : uint8_t { UP = 0, DOWN = 1, LEFT = 2, RIGHT = 3 };
constexpr int DIRECTION_COUNT = 4;
constexpr int32_t direction_dx[DIRECTION_COUNT] = {0, 0, -1, 1};
constexpr int32_t direction_dy[DIRECTION_COUNT] = {-1, 1, 0, 0};
