#pragma once
// Element effectiveness and the damage of one hit.
#include <cstdint>

#include "creatures/creature.h"

enum Effect : uint8_t { NOT_EFFECTIVE = 0, NORMAL_EFFECT = 1, VERY_EFFECTIVE = 2 };

extern const char effect_table[37];

Effect element_effect(uint8_t attacker_element, uint8_t defender_element);
void compute_damage(const Creature& attacker, Creature& defender);
