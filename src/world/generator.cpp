#include "world/generator.h"

const char decorations[8] = {'.', ':', ',', ';', 'x', '+', '*', '\''};

// Placeholders until the cave world lands.
Level generate_level(uint32_t, uint8_t, const LevelInfo&) {
    return Level{};
}
Room place_room_next_to(const Room&, uint8_t, Point&) {
    return Room{};
}
Point random_free_cell(const Level&, const Room&) {
    return Point{};
}
void reveal_room(Level&, int) {}
void release_level(Level&) {}
