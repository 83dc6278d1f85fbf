#pragma once
// Creature cards: the small boxes with letter, name, HP bar, level and stats that screens list.
#include <cstdint>

#include "creatures/creature.h"

// Screens that list creatures put one card every this many rows.
constexpr int32_t CARD_ROW_STEP = 4;

void draw_hp_bar(const Creature& c, int32_t x, int32_t y);
void draw_card_stats(const Creature& c, int32_t x, int32_t y);
void draw_card_level(const Creature& c, int32_t x, int32_t y);
void draw_card_hp(const Creature& c, int32_t x, int32_t y);
void draw_card_xp(const Creature& c, int32_t x, int32_t y);
void draw_empty_slot(int32_t x, int32_t y);
