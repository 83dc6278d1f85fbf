/*
 * Checks how a creature's stats, hit points and experience threshold follow from its level and its
 * species' weights and growth. The fixture prepares two species in the global table: 1 has the
 * middle profile, while 0 stays zeroed and so has no growth. Tests start from base_creature, raise
 * it with level_up and read the stats back through stats_of. The remaining cases cover the wrap of
 * the 8-bit level, stats that pass 255 and the rounding of the threshold.
 */
#include "creatures/creature.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/game_state.h"
#include "game/rng.h"

namespace {

// A species of the middle profile (3, 3, 3, 3, 2, 8), the one no reshuffle touched.
constexpr float MIDDLE_WEIGHTS[STAT_COUNT] = {0.5f, 0.5f, 0.5f, 0.5f, 0.33333334f, 0.5f};
// The sum of the weights above: five times 0.5 plus 0.33333334.
constexpr float MIDDLE_GROWTH = 2.8333333f;

// Builds the level 0 template by hand, without generate_species. Level and xp stay 0 from the
// empty initialiser.
Creature base_creature(uint8_t species) {
    Creature c{};
    c.attack = c.attack_spread = c.fire_rate = c.defense = c.speed = 1;
    c.max_hp = c.hp = 5;
    c.species = species;
    c.xp_next = 20;
    return c;
}

// Lists the stats in index order: attack, attack_spread, fire_rate, defense, speed, max_hp. The
// expected vectors in the tests rely on that order.
std::vector<int> stats_of(const Creature& c) {
    std::vector<int> v;
    for (int k = 0; k < STAT_COUNT; ++k)
        v.push_back(stat(c, k));
    return v;
}

struct CreatureTest : ::testing::Test {
    void SetUp() override {
        game = GameState{};
        rng.state = 1;
        Species& middle = game.species_table[1];
        for (int k = 0; k < STAT_COUNT; ++k)
            middle.weights[k] = MIDDLE_WEIGHTS[k];
        middle.growth = MIDDLE_GROWTH;
    }
};

// Distinct values from 10 to 15 make a swap of two stats visible. The last check reads through a
// const reference.
TEST_F(CreatureTest, StatAccessorsFollowTheStatOrder) {
    Creature c{};
    for (int k = 0; k < STAT_COUNT; ++k)
        stat(c, k) = uint8_t(10 + k);
    EXPECT_EQ(c.attack, 10);
    EXPECT_EQ(c.attack_spread, 11);
    EXPECT_EQ(c.fire_rate, 12);
    EXPECT_EQ(c.defense, 13);
    EXPECT_EQ(c.speed, 14);
    EXPECT_EQ(c.max_hp, 15);
    const Creature& r = c;
    EXPECT_EQ(stat(r, SPEED), 14);
}

TEST_F(CreatureTest, MiddleProfileLevels) {
    struct Row {
        int level;
        std::vector<int> stats;
        uint32_t xp_next;
        uint32_t reward;
    };
    const Row rows[] = {
        {1, {1, 1, 1, 1, 1, 6}, 31, 6},     {2, {2, 2, 2, 2, 1, 7}, 43, 9},
        {3, {3, 3, 3, 3, 2, 8}, 59, 12},    {5, {5, 5, 5, 5, 3, 11}, 103, 23},
        {10, {9, 9, 9, 9, 5, 17}, 281, 71}, {11, {9, 9, 9, 9, 5, 18}, 329, 84},
    };
    Creature c = base_creature(1);
    for (const Row& row : rows) {
        // Levels up one step at a time, so the levels that the table leaves out are still passed
        // through.
        while (c.level < row.level)
            level_up(c);
        EXPECT_EQ(stats_of(c), row.stats) << "level " << row.level;
        EXPECT_EQ(c.hp, c.max_hp) << "level " << row.level;
        EXPECT_EQ(c.xp_next, row.xp_next) << "level " << row.level;
        EXPECT_EQ(xp_for_level(1, c.level), row.reward) << "level " << row.level;
        EXPECT_EQ(c.xp, 0u) << "level_up leaves xp alone";
    }
}

// With growth 0 the stats stay at 1 and 5, the threshold at 20 and the reward at 6. The loop
// counter is an int, so it can pass 255 and end, while c.level stops at 255 just short of its
// wrap.
TEST_F(CreatureTest, GrowthZeroKeepsEverythingAtTheMinimum) {
    Creature c = base_creature(0);
    for (int level = 1; level <= 255; ++level) {
        level_up(c);
        ASSERT_EQ(stats_of(c), (std::vector<int>{1, 1, 1, 1, 1, 5})) << "level " << level;
        ASSERT_EQ(c.xp_next, 20u);
        ASSERT_EQ(xp_threshold(0.0f, uint8_t(level)), 20u);
        ASSERT_EQ(xp_for_level(0, uint8_t(level)), 6u);
    }
}

TEST_F(CreatureTest, LevelWrapsFrom255ToZero) {
    for (uint8_t species : {0, 1}) {
        Creature c = base_creature(species);
        // High values show that the wrap sets the stats back to the minimum instead of building on
        // the old ones.
        c.attack = 200;
        c.max_hp = 250;
        c.level = 255;
        level_up(c);
        EXPECT_EQ(c.level, 0);
        EXPECT_EQ(stats_of(c), (std::vector<int>{1, 1, 1, 1, 1, 5}));
        EXPECT_EQ(c.hp, 5);
        // Level 1 costs 2 * growth * 0.7 + 20.
        EXPECT_EQ(c.xp_next, species == 0 ? 20u : 23u);
    }
}

TEST_F(CreatureTest, LevelUpRevivesAFaintedCreature) {
    Creature c = base_creature(1);
    level_up(c);
    level_up(c);
    c.hp = 0;
    level_up(c);
    EXPECT_EQ(c.hp, 8);
    EXPECT_EQ(c.hp, c.max_hp);
}

// Past level 208 the middle profile's max_hp formula passes 255 and keeps its low 8 bits.
TEST_F(CreatureTest, StatsKeepTheirLow8Bits) {
    Creature c = base_creature(1);
    // The level can be set directly because level_up works the stats out from the level: attack
    // goes from 1 to 169 in the two calls below, and 0.8 * 210 + 1 = 169.
    c.level = 208;
    level_up(c);
    EXPECT_EQ(c.level, 209);
    EXPECT_EQ(c.max_hp, 255); // 3 * 209 * 0.4 + 5 = 255.8
    level_up(c);
    EXPECT_EQ(c.max_hp, 1); // 257
    EXPECT_EQ(c.attack, 169);
    EXPECT_EQ(c.hp, 1);
}

// The wanted values fit n * (n + 1) * growth * 0.7 + 20, cut to a whole number: for n = 12, 156 *
// 2.8333333 * 0.7 is about 309.4, giving 329. The rows at n = 255 land almost exactly on a whole
// number, so a small change in the order or width of the rounding can show up as one less.
TEST(XpThreshold, ReproducesFloatThenDoubleRounding) {
    struct Case {
        float growth;
        uint8_t n;
        uint32_t want;
    };
    const Case cases[] = {
        {MIDDLE_GROWTH, 0, 20},   {MIDDLE_GROWTH, 1, 23},    {MIDDLE_GROWTH, 2, 31},
        {MIDDLE_GROWTH, 12, 329}, {3.1666667f, 255, 144724}, {2.3333335f, 255, 106644},
    };
    for (const Case& k : cases)
        EXPECT_EQ(xp_threshold(k.growth, k.n), k.want) << k.growth << " at " << int(k.n);
}

} // namespace
