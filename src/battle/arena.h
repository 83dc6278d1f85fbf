#pragma once
// The battle field, the shots in flight, and the set-up of a battle.
#include <cstdint>

#include "creatures/creature.h"
#include "engine/draw.h"
#include "game/direction.h"

constexpr int ARENA_WIDTH = 60;
constexpr int ARENA_HEIGHT = 25;
constexpr int ARENA_CELLS = ARENA_WIDTH * ARENA_HEIGHT;
constexpr int MAX_SHOTS = 32;

enum ArenaCode : uint8_t { ARENA_FREE = 0, ARENA_WALL = 1, ARENA_OBJECT = 7 };

// Pending switch targets beyond the creature indices 0..4.
constexpr uint8_t SWITCH_NONE = 5;
constexpr uint8_t SWITCH_END = 6;

struct Arena {
    uint8_t* codes;
    TextImage picture;
    uint8_t bg;
    uint8_t fg;
};

struct Shot {
    bool by_player;
    int32_t x;
    int32_t y;
    uint8_t dir;
    uint32_t moved_at;
    Creature* shooter;
};

// The two fields a battle is fought on, 60 by 25 characters each, row after row.
extern const char arena_templates[2][ARENA_CELLS + 1];

void build_arena();
void battle_enter();
void move_player(uint8_t dir);
// The collision code of a cell; every cell outside the grid is a wall.
uint8_t arena_code(int32_t x, int32_t y);
