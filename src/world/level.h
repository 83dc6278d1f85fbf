/*
 * Describes a cave level as plain data: the generator fills a record, the world scene changes it
 * in place as the player walks, and the drawing code reads it. The sizes here fix how the grids
 * are indexed.
 */
#pragma once
// The eight cave levels: their fixed table, the generated level records and the level cache.
#include <cstdint>

#include "creatures/creature.h"
#include "engine/draw.h"

constexpr int LEVEL_COUNT = 8;
constexpr int MAP_WIDTH = 60;
constexpr int MAP_HEIGHT = 25;
constexpr int MAP_CELLS = MAP_WIDTH * MAP_HEIGHT;
constexpr int FOG_WIDTH = 80;
constexpr int FOG_HEIGHT = 25;
constexpr int TEAM_SIZE = 5;
constexpr int SHOP_PRICE_COUNT = 11;

enum Tile : uint8_t { FLOOR = 0, WALL, DOOR, LADDER, TRAPDOOR, TRAINER_SPOT, SHOP };

struct LevelInfo {
    const char* name;
    uint8_t bg;
    uint8_t fg;
    uint32_t min_rooms;
    uint32_t max_rooms;
    uint8_t sight;
};
extern const LevelInfo level_table[LEVEL_COUNT];

struct Room {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct Trainer {
    uint8_t active;
    int32_t x;
    int32_t y;
    Creature creatures[TEAM_SIZE];
    uint8_t creature_count;
};

struct Level {
    const char* name;
    // One tile a cell, row by row: (x, y) is at y * MAP_WIDTH + x, so (3, 2) is at 123.
    uint8_t* tiles;
    TextImage chars;
    uint8_t bg;
    uint8_t fg;
    // Covers the map where its cells are nonzero; it has FOG_WIDTH cells a row, not MAP_WIDTH.
    TextImage fog;
    Room* rooms;
    uint8_t room_count;
    int32_t player_x;
    int32_t player_y;
    Trainer* trainers;
    uint8_t trainer_count;
    uint8_t sight;
    Creature stock[TEAM_SIZE];
    uint8_t stock_count;
    uint32_t shop_prices[SHOP_PRICE_COUNT];
};

// Level i of a game is generated from i * LEVEL_SEED_STEP + game_seed (wrapping).
constexpr uint32_t LEVEL_SEED_STEP = 234;
// Game seed 7 and level 2 give 2 * 234 + 7 = 475.
uint32_t level_seed(uint32_t game_seed, uint8_t index);

void enter_level(uint8_t n);
