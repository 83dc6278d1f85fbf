#pragma once
// Helpers shared by the tests of the cave world.
#include <cstring>

#include "world/generator.h"
#include "world/level.h"

// A level generated outside the cache, released when it goes out of scope.
struct Generated {
    Level level;
    Generated(uint32_t seed, uint8_t index)
        : level(generate_level(seed, index, level_table[index])) {}
    ~Generated() {
        release_level(level);
    }
    Generated(const Generated&) = delete;
    Generated& operator=(const Generated&) = delete;
};

// Everything generation decides; shop prices are the shop's scratch and are left out.
inline bool same_level(const Level& a, const Level& b) {
    if (std::memcmp(a.tiles, b.tiles, MAP_CELLS) ||
        std::memcmp(a.chars.data, b.chars.data, MAP_CELLS) ||
        std::memcmp(a.fog.data, b.fog.data, FOG_WIDTH * FOG_HEIGHT))
        return false;
    if (a.name != b.name || a.bg != b.bg || a.fg != b.fg || a.sight != b.sight ||
        a.room_count != b.room_count || a.trainer_count != b.trainer_count ||
        a.stock_count != b.stock_count || a.player_x != b.player_x || a.player_y != b.player_y)
        return false;
    if (std::memcmp(a.rooms, b.rooms, sizeof(Room) * a.room_count))
        return false;
    for (int t = 0; t < a.trainer_count; ++t) {
        const Trainer &x = a.trainers[t], &y = b.trainers[t];
        if (x.active != y.active || x.x != y.x || x.y != y.y ||
            x.creature_count != y.creature_count)
            return false;
        if (std::memcmp(x.creatures, y.creatures, sizeof(Creature) * x.creature_count))
            return false;
    }
    return std::memcmp(a.stock, b.stock, sizeof(Creature) * a.stock_count) == 0;
}
