/*
 * Pins what one hit costs and how the elements scale it. The fixture gives each element a species
 * of the same number, so a test picks an element by picking a species. state_for takes pairs of a
 * modulus and a wanted remainder and gives a generator state whose next draws have them, which
 * fixes the random part of a hit. Comparing rng.state with rng_step of the earlier state then
 * shows that exactly one number was drawn.
 */
#include "battle/damage.h"

#include <gtest/gtest.h>

#include "battle/battle_fixture.h"

namespace {

struct DamageTest : ::testing::Test {
    void SetUp() override {
        // game is global, so whatever an earlier test left in it is cleared before the species are
        // set.
        game = GameState{};
        // One species per element, indexed by the element.
        for (uint8_t e = 0; e < ELEMENT_COUNT; ++e)
            set_species(e, "Test", 'T', e);
    }
};

// The expected costs fit attack + r % spread - defense / 2, times 0.5, 1 or 1.5 by element, with
// halves rounded up and a minimum of 1. For 3, 2, 2 and r odd that is 3 + 1 - 1 = 3, which becomes
// 1.5 and then 2, or 4.5 and then 5. Halving the defense keeps its fraction: 3 - 3 / 2 is 1.5 and
// costs 2.
struct DamageCase {
    const char* what;
    uint8_t attack, spread, defense;
    uint8_t attacker_element, defender_element;
    uint32_t parity; // r % 2 of the draw
    int damage;
};

// Fire on Stone is very effective, Stone on Fire not, Water on Water normal.
const DamageCase damage_cases[] = {
    {"normal, r even", 3, 2, 2, WATER, WATER, 0, 2},
    {"normal, r odd", 3, 2, 2, WATER, WATER, 1, 3},
    {"not effective, 1.0", 3, 2, 2, STONE, FIRE, 0, 1},
    {"not effective, 1.5 goes up", 3, 2, 2, STONE, FIRE, 1, 2},
    {"very effective, 3.0", 3, 2, 2, FIRE, STONE, 0, 3},
    {"very effective, 4.5 goes up", 3, 2, 2, FIRE, STONE, 1, 5},
    {"a half goes up", 3, 1, 3, WATER, WATER, 1, 2},
    {"negative costs one", 1, 1, 8, WATER, WATER, 0, 1},
    {"negative, very effective", 1, 1, 8, FIRE, STONE, 1, 1},
    {"negative, not effective", 1, 1, 8, STONE, FIRE, 0, 1},
    {"no spread counts as one", 4, 0, 0, WATER, WATER, 1, 4},
    {"big numbers", 250, 6, 0, FIRE, STONE, 1, 255},
};

TEST_F(DamageTest, OneHitCostsTheRoundedDamageAndOneDraw) {
    for (const DamageCase& c : damage_cases) {
        SCOPED_TRACE(c.what);
        Creature attacker = make_creature(c.attacker_element);
        attacker.attack = c.attack;
        attacker.attack_spread = c.spread;
        // The cost is read back as the drop from 255. The last case comes to at least 251 * 1.5 =
        // 376.5, so it takes all 255 points and no more.
        Creature defender = make_creature(c.defender_element, {.hp = 255, .max_hp = 255});
        defender.defense = c.defense;
        const uint32_t start = state_for({{2, c.parity}});
        rng.state = start;
        compute_damage(attacker, defender);
        EXPECT_EQ(255 - defender.hp, c.damage);
        // The draw is expected even where it cannot matter, as with a spread of 0 or a cost raised
        // to 1, so the generator advances equally for any hit.
        EXPECT_EQ(rng.state, rng_step(start));
    }
}

TEST_F(DamageTest, TheRandomPartRangesOverTheSpread) {
    Creature attacker = make_creature(WATER);
    attacker.attack = 2;
    attacker.attack_spread = 5;
    // The spread itself is excluded: attack 2 with spread 5 costs 2 to 6, not 7.
    for (uint32_t want = 0; want < 5; ++want) {
        Creature defender = make_creature(WATER, {.hp = 100, .max_hp = 100});
        defender.defense = 0;
        rng.state = state_for({{5, want}});
        compute_damage(attacker, defender);
        EXPECT_EQ(100 - defender.hp, int(2 + want));
    }
}

TEST_F(DamageTest, HitPointsStopAtZero) {
    Creature attacker = make_creature(WATER);
    attacker.attack = 5;
    Creature defender = make_creature(WATER, {.hp = 2});
    defender.defense = 0;
    // At least 5 points are taken from 2, so the subtraction has to stop at 0 instead of wrapping
    // or going negative. The generator state needs no setting, as any random part only adds to the
    // cost.
    compute_damage(attacker, defender);
    EXPECT_EQ(defender.hp, 0);
    // A hit on a creature already at 0 still uses up one number.
    const uint32_t before = rng.state;
    compute_damage(attacker, defender);
    EXPECT_EQ(defender.hp, 0);
    EXPECT_EQ(rng.state, rng_step(before));
}

// These pairs fix the direction of the table, attacker first. The antisymmetry test below would
// also pass with rows and columns swapped.
TEST(ElementEffect, NamedPairs) {
    EXPECT_EQ(element_effect(FIRE, STONE), VERY_EFFECTIVE);
    EXPECT_EQ(element_effect(STONE, FIRE), NOT_EFFECTIVE);
    EXPECT_EQ(element_effect(WATER, WATER), NORMAL_EFFECT);
    EXPECT_EQ(element_effect(NATURE, WATER), VERY_EFFECTIVE);
    EXPECT_EQ(element_effect(DARKNESS, LIGHT), NOT_EFFECTIVE);
    EXPECT_EQ(element_effect(WATER, DARKNESS), NORMAL_EFFECT);
}

// Strength one way is weakness the other way; the four listed pairs are neutral both ways.
TEST(ElementEffect, TheTableIsAntisymmetric) {
    const std::pair<uint8_t, uint8_t> neutral[] = {
        {NATURE, LIGHT}, {WATER, STONE}, {WATER, DARKNESS}, {LIGHT, FIRE}};
    for (uint8_t a = 0; a < ELEMENT_COUNT; ++a) {
        EXPECT_EQ(element_effect(a, a), NORMAL_EFFECT);
        for (uint8_t d = 0; d < ELEMENT_COUNT; ++d) {
            if (a == d)
                continue;
            bool is_neutral = false;
            for (auto [x, y] : neutral)
                is_neutral |= (x == a && y == d) || (x == d && y == a);
            const Effect there = element_effect(a, d);
            const Effect back = element_effect(d, a);
            if (is_neutral) {
                // Checking one direction is enough, because the loops visit the pair again with a
                // and d exchanged.
                EXPECT_EQ(there, NORMAL_EFFECT) << int(a) << "," << int(d);
            } else {
                EXPECT_NE(there, NORMAL_EFFECT) << int(a) << "," << int(d);
                // Fails when both directions are strong or both are weak, since the two
                // comparisons then differ.
                EXPECT_EQ(there == VERY_EFFECTIVE, back == NOT_EFFECTIVE) << int(a) << int(d);
            }
        }
    }
}

} // namespace
