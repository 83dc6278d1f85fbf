#include "creatures/cards.h"

// Placeholders until the creatures subsystem lands.
void draw_hp_bar(const Creature&, int32_t, int32_t) {}
void draw_card_stats(const Creature&, int32_t, int32_t) {}
void draw_card_level(const Creature&, int32_t, int32_t) {}
void draw_card_hp(const Creature&, int32_t, int32_t) {}
void draw_card_xp(const Creature&, int32_t, int32_t) {}
void draw_empty_slot(int32_t, int32_t) {}
