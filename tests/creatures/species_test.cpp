/*
 * Checks the species that generate_species writes into the global table: names, glyphs, elements,
 * weights, growth and base creatures. The fixture clears the game and sets the generator to 1, so
 * that the first game comes out the same on each run and can be compared with fixed tables. Wider
 * tests then run many games and names from other generator states and check ranges instead of
 * exact values. Floats are compared bit by bit where the exact result matters.
 */
#include "creatures/species.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "game/game_state.h"
#include "game/rng.h"

namespace {

struct SpeciesTest : ::testing::Test {
    void SetUp() override {
        game = GameState{};
        rng.state = 1;
    }
};

// Compares the bytes, so a difference in the last bit counts, which a printed value might hide.
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The species of the first game after program start, when the generator still holds 1.
TEST_F(SpeciesTest, FirstGameNamesAndGlyphs) {
    struct Want {
        const char* name;
        char glyph;
    };
    const Want want[SPECIES_COUNT] = {
        {"Qiuqu", 'L'},   {"Udi", 'F'},     {"Voqkov", 'x'},  {"Benixeb", 'H'},  {"Lawak", 'Z'},
        {"Wautila", 'T'}, {"Eselid", 'S'},  {"Geg", 'R'},     {"Tabsugev", 'k'}, {"Tuso", 'i'},
        {"Suasi", 'b'},   {"Twani", 'k'},   {"Hoe", 'o'},     {"Lali", 'Y'},     {"Kegaup", 'z'},
        {"Kifey", 'p'},   {"Yutodul", 'z'}, {"Hopefig", 'y'}, {"Obi", 'E'},      {"Kaqaor", 'O'},
        {"Aikofeb", 'n'}, {"Vumiq", 'p'},   {"Evuso", 'r'},   {"Guuqako", 'r'},
    };
    generate_species();
    for (int s = 0; s < SPECIES_COUNT; ++s) {
        const Species& sp = game.species_table[s];
        EXPECT_STREQ(sp.name, want[s].name) << "species " << s;
        EXPECT_EQ(sp.glyph, want[s].glyph) << "species " << s;
        // Species of one element stand next to each other in the table, so integer division of the
        // index gives the element.
        EXPECT_EQ(sp.element, s / SPECIES_PER_ELEMENT) << "species " << s;
    }
    // Pins the generator's state after generation. One draw more or less in generate_species would
    // change this number and with it what later draws give, such as the starter picked on the next
    // line.
    EXPECT_EQ(rng.state, 3596432473u);
    EXPECT_EQ(rng_draw() % SPECIES_COUNT, 8u);
}

// A profile lists stat values, not weights. For species 0 the attack of 1 weighs nothing, three
// stats of 3 weigh 0.5 each, speed adds 0.33333334 and max_hp 0.5, which together make the growth
// of 2.3333335.
TEST_F(SpeciesTest, FirstGameProfilesAndGrowth) {
    struct Want {
        int species;
        int profile[STAT_COUNT];
        float growth;
    };
    const Want want[] = {
        {0, {1, 3, 3, 3, 2, 8}, 2.3333335f}, {1, {2, 3, 3, 3, 2, 8}, 2.5833333f},
        {2, {2, 2, 3, 2, 2, 8}, 2.0833335f}, {3, {1, 2, 1, 2, 1, 6}, 0.6666667f},
        {8, {1, 3, 1, 2, 2, 7}, 1.4166667f},
    };
    generate_species();
    for (const Want& w : want) {
        const Species& sp = game.species_table[w.species];
        EXPECT_TRUE(same_bits(sp.growth, w.growth))
            << "species " << w.species << " growth " << sp.growth;
        for (int k = 0; k < STAT_COUNT; ++k) {
            const StatRange r = stat_ranges[k];
            // Both parts are turned into floats before the division, as integers would give 0. The
            // + 1 in the divisor keeps the weight below 1 even for a value at the top of its
            // range.
            const float weight = float(w.profile[k] - r.min) / float(r.max - r.min + 1);
            EXPECT_TRUE(same_bits(sp.weights[k], weight))
                << "species " << w.species << " stat " << k << " weight " << sp.weights[k];
        }
    }
}

TEST_F(SpeciesTest, EveryBaseCreatureIsTheLevelZeroTemplate) {
    generate_species();
    for (int s = 0; s < SPECIES_COUNT; ++s) {
        const Creature& b = game.species_table[s].base;
        EXPECT_EQ(b.species, s);
        // Laid out in the order of the stat indexes, to match the wanted bytes.
        const uint8_t stats[STAT_COUNT] = {b.attack,  b.attack_spread, b.fire_rate,
                                           b.defense, b.speed,         b.max_hp};
        const uint8_t want[STAT_COUNT] = {1, 1, 1, 1, 1, 5};
        EXPECT_EQ(std::memcmp(stats, want, sizeof want), 0) << "species " << s;
        EXPECT_EQ(b.level, 0);
        EXPECT_EQ(b.hp, 5);
        EXPECT_EQ(b.xp, 0u);
        EXPECT_EQ(b.xp_next, 20u);
    }
}

// Weights stay within what the reshuffles allow: never above the middle for the first five
// stats, below 1 for all, and growth is their sum.
TEST_F(SpeciesTest, WeightsStayInRangeOverManyGames) {
    for (int g = 0; g < 200; ++g) {
        // Only the game is reset here. The generator runs on from one game to the next, so the 200
        // games are not copies of the first.
        game = GameState{};
        generate_species();
        for (const Species& sp : game.species_table) {
            float sum = 0.0f;
            for (int k = 0; k < STAT_COUNT; ++k) {
                EXPECT_GE(sp.weights[k], 0.0f);
                EXPECT_LT(sp.weights[k], 1.0f);
                if (k < MAX_HP) {
                    EXPECT_LE(sp.weights[k], k == SPEED ? 0.33333334f : 0.5f);
                }
                // Adds in stat order and in float, because another order could round differently
                // and fail the bitwise comparison below.
                sum = sum + sp.weights[k];
            }
            EXPECT_TRUE(same_bits(sp.growth, sum));
            // The limit is reached with four weights of 0.5, a speed weight of 0.33333334 and a
            // max_hp weight of about 0.8333.
            EXPECT_LE(sp.growth, 3.1666667f);
        }
    }
}

// Names are 3 to 8 letters and capitalised, also when they start with a vowel.
TEST_F(SpeciesTest, NamesAreShortAndCapitalised) {
    bool vowel_first = false;
    for (uint32_t seed : {1u, 2u, 77u, 123456789u, 0xdeadbeefu}) {
        rng.state = seed;
        for (int n = 0; n < 500; ++n) {
            // The buffer is 8 bytes longer than a name needs and is filled with '#', so a write
            // just past NAME_SIZE lands inside the array and is seen by the check below.
            char name[NAME_SIZE + 8];
            std::memset(name, '#', sizeof name);
            make_name(name);
            const size_t len = std::strlen(name);
            ASSERT_GE(len, 3u);
            ASSERT_LE(len, 8u);
            EXPECT_EQ(name[NAME_SIZE], '#') << "wrote past the name buffer";
            // The cast is needed because isupper is undefined for negative values, which a plain
            // char can hold.
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
            for (size_t i = 1; i < len; ++i)
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(name[i]))) << name;
            vowel_first = vowel_first || std::string("AEIOU").find(name[0]) != std::string::npos;
        }
    }
    // Makes sure that the vowel case did occur among the 2500 names, or the capital check would
    // say nothing about it.
    EXPECT_TRUE(vowel_first);
}

} // namespace
