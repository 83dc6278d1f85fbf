#include "creatures/creature.h"

// Placeholders until the creatures subsystem lands.
uint8_t& stat(Creature& c, int) {
    return c.attack;
}
uint8_t stat(const Creature& c, int) {
    return c.attack;
}
void level_up(Creature&) {}
uint32_t xp_threshold(float, uint8_t) {
    return 20;
}
uint32_t xp_for_level(uint8_t, uint8_t) {
    return 6;
}
