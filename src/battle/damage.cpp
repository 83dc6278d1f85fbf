#include "battle/damage.h"

#include "game/game_state.h"
#include "game/rng.h"

// Row: the attacker's element; column: the element of the creature hit.
const char effect_table[37] = "#Y#NNYN#Y#Y##N#N#YY#Y#NNYN#Y#YN#NYN#";

Effect element_effect(uint8_t attacker_element, uint8_t defender_element) {
    switch (effect_table[attacker_element * ELEMENT_COUNT + defender_element]) {
    case 'N':
        return NOT_EFFECTIVE;
    case 'Y':
        return VERY_EFFECTIVE;
    default:
        return NORMAL_EFFECT;
    }
}

void compute_damage(const Creature& attacker, Creature& defender) {
    const uint32_t spread = attacker.attack_spread != 0 ? attacker.attack_spread : 1;
    const uint32_t r = rng_draw();
    const Effect e = element_effect(game.species_table[attacker.species].element,
                                    game.species_table[defender.species].element);
    float x = float(r % spread + attacker.attack) - float(defender.defense) * 0.5f;
    if (e == NOT_EFFECTIVE)
        x = x * 0.5f;
    else if (e == VERY_EFFECTIVE)
        x = x * 1.5f;
    // Nearest whole number, halves going up; every hit costs at least one point.
    const int32_t n = int32_t(x);
    int32_t d = x - float(n) >= 0.5f ? n + 1 : n;
    if (d < 1)
        d = 1;
    defender.hp = d > defender.hp ? 0 : uint8_t(defender.hp - d);
}
