/*
 * Checks that the levels held in the global game are generated once, when first needed, and
 * afterwards keep the changes made to them. The fixture starts a new game from one fixed seed, and
 * the tests then move between levels with enter_level. Fresh generates the same level again from
 * the game's seed and the index, so a cached level can be compared with its untouched form. It
 * reads the global game, so new_game has to run first.
 */
#include "world/level.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/game_state.h"
#include "game/rng.h"
#include "support/test_support.h"
#include "world/generator.h"
#include "world/level_fixtures.h"

namespace {

constexpr uint32_t SEED = 1766000000u;

// A level generated on its own, outside the cache, from the current game's species.
struct Fresh {
    Level level;
    explicit Fresh(uint8_t index)
        : level(generate_level(level_seed(game.game_seed, index), index, level_table[index])) {}
    ~Fresh() {
        release_level(level);
    }
    // One generated level must be released exactly once, so a Fresh can't be copied.
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;
};

class LevelCacheTest : public ::testing::Test {
  protected:
    HeadlessGame session{false};
    void SetUp() override {
        new_game(SEED);
    }
};

} // namespace

TEST_F(LevelCacheTest, NewGameGeneratesOnlyLevelZero) {
    EXPECT_EQ(game.levels_generated, 1);
    EXPECT_EQ(game.current_level_index, 0);
    EXPECT_EQ(game.current_level, &game.levels[0]);
    EXPECT_NE(game.levels[0].tiles, nullptr);
    EXPECT_EQ(game.levels[1].tiles, nullptr);
    EXPECT_STREQ(game.levels[0].name, "Grass-Cave I");
    // This compares pointers, not text: a level shares its name with the table, and same_level
    // relies on that when it compares names.
    EXPECT_EQ(game.levels[0].name, level_table[0].name);
    Fresh fresh(0);
    EXPECT_TRUE(same_level(game.levels[0], fresh.level));
}

TEST_F(LevelCacheTest, GoingDownAndUpKeepsEachLevelAsItWasLeft) {
    Level& top = game.levels[0];
    // A mark on the level: generating it again would put the player back on the start position.
    top.player_x += 1;
    const uint8_t* top_tiles = top.tiles;
    // Cleared so that the 1 expected below can only come from enter_level.
    game.redraw_flag = 0;

    enter_level(1);
    EXPECT_EQ(game.levels_generated, 2);
    EXPECT_EQ(game.current_level, &game.levels[1]);
    EXPECT_EQ(game.levels[2].tiles, nullptr);
    EXPECT_EQ(game.redraw_flag, 1);
    game.levels[1].player_y -= 1;

    enter_level(0);
    EXPECT_EQ(game.levels_generated, 2) << "going up generates nothing";
    EXPECT_EQ(game.current_level, &top);
    EXPECT_EQ(top.tiles, top_tiles);
    Fresh fresh0(0);
    EXPECT_EQ(top.player_x, fresh0.level.player_x + 1);

    const uint8_t* second_tiles = game.levels[1].tiles;
    enter_level(1);
    EXPECT_EQ(game.levels[1].tiles, second_tiles);
    Fresh fresh1(1);
    EXPECT_EQ(game.levels[1].player_y, fresh1.level.player_y - 1);
}

TEST_F(LevelCacheTest, EnteringDeepGeneratesEveryMissingLevelInOrder) {
    enter_level(1);
    const uint8_t* second_tiles = game.levels[1].tiles;
    // Levels 0 and 1 exist, so 2, 3 and 4 are added and the count goes from 2 to 5.
    enter_level(4);
    EXPECT_EQ(game.levels_generated, 5);
    EXPECT_EQ(game.current_level_index, 4);
    EXPECT_EQ(game.levels[1].tiles, second_tiles);
    for (uint8_t i = 2; i <= 4; ++i)
        EXPECT_NE(game.levels[i].tiles, nullptr);
    EXPECT_EQ(game.levels[5].tiles, nullptr);
    enter_level(2);
    EXPECT_EQ(game.levels_generated, 5) << "never decreases";
}

TEST_F(LevelCacheTest, EachLevelDependsOnlyOnTheSeedAndItsIndex) {
    // Whatever was drawn before (battles, other levels), a level comes out the same.
    for (uint8_t i = 1; i < LEVEL_COUNT; ++i) {
        // Shifts the shared random state by a different amount each time: 3 draws before level 1,
        // 6 before level 2.
        for (int k = 0; k < i * 3; ++k)
            rng_draw();
        enter_level(i);
    }
    for (uint8_t i = 0; i < LEVEL_COUNT; ++i) {
        rng.state = 4242u + i;
        Fresh fresh(i);
        EXPECT_TRUE(same_level(game.levels[i], fresh.level)) << "level " << int(i);
        EXPECT_STREQ(game.levels[i].name, level_table[i].name);
    }
}

TEST(LevelSeed, StepsBy234AndWraps) {
    EXPECT_EQ(level_seed(1000, 0), 1000u);
    // 1000 + 3 * 234 = 1702.
    EXPECT_EQ(level_seed(1000, 3), 1702u);
    // 0xffffff00 is 256 below the 32-bit wrap, so adding 7 * 234 = 1638 gives 1382.
    EXPECT_EQ(level_seed(0xffffff00u, 7), 1638u - 256u);
}
