/*
 * Checks how a battle's arena is built and reset, and how the player's fighter moves in it. The
 * arena is held twice, as a picture of characters and as a grid of cell codes, and the tests read
 * both to see that they agree. A template is chosen either by a random draw in build_arena or by
 * the index given to enter_battle. Everything acts on the one global game, so each test starts
 * from its own headless game, and several spoil the state first so that a real reset can be told
 * from a value never touched.
 */
#include "battle/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_fixture.h"
#include "battle/damage.h"
#include "scenes/encyclopedia.h"

namespace {

struct ArenaTest : ::testing::Test {
    // Constructed with the fixture, before SetUp runs, so the species and teams below go into a
    // game that already exists.
    HeadlessGame g{false};
    void SetUp() override {
        standard_species();
        set_party({make_creature(0), make_creature(1)});
        set_opponent({make_creature(2), make_creature(3)});
    }
    // Indexes the picture directly with no range check, so the arena must have been built and x
    // and y must lie inside the grid.
    char shown(int x, int y) const {
        return game.arena.picture.data[y * ARENA_WIDTH + x];
    }
    // The length is passed explicitly, so the row needs no terminator: row 11 is the 60 characters
    // from offset 660.
    std::string picture_row(int y) const {
        return std::string(game.arena.picture.data + y * ARENA_WIDTH, ARENA_WIDTH);
    }
};

struct TemplateCase {
    uint32_t index;
    int left_border;
    int right_border;
    std::vector<std::string> middle; // rows 11 to 13 as shown
};

// Template 1 draws both borders in by 5 columns. In these rows the bars move with them, cutting
// the gap between bar and box from 10 cells to 5, while the box stays in columns 28 to 31.
const TemplateCase templates[] = {
    {0,
     5,
     54,
     {"     |......................+--+......................|     ",
      "     |...=========..........|**|..........=========...|     ",
      "     |......................+--+......................|     "}},
    {1,
     10,
     49,
     {"          |.................+--+.................|          ",
      "          |...=========.....|**|.....=========...|          ",
      "          |.................+--+.................|          "}},
};

TEST_F(ArenaTest, TheDrawPicksTheTemplateAndIsTheOnlyDraw) {
    for (const TemplateCase& c : templates) {
        SCOPED_TRACE(c.index);
        // A generator state from which a draw among 2 yields the wanted index, so build_arena
        // itself has to make the choice.
        const uint32_t start = state_for({{2, c.index}});
        rng.state = start;
        build_arena();
        // Equality with a single step shows that exactly one number was drawn; a second draw would
        // shift every later random result of the game.
        EXPECT_EQ(rng.state, rng_step(start));
        EXPECT_EQ(shown(c.left_border, 2), '+');
        EXPECT_EQ(shown(c.right_border, 2), '+');
        EXPECT_EQ(shown(c.left_border, 10), '|');
        EXPECT_EQ(arena_code(c.left_border, 10), ARENA_WALL);
        EXPECT_EQ(arena_code(c.left_border + 1, 10), ARENA_FREE);
        EXPECT_EQ(arena_code(c.right_border - 1, 10), ARENA_FREE);
        EXPECT_EQ(arena_code(c.right_border, 10), ARENA_WALL);
        for (int y = 11; y <= 13; ++y)
            EXPECT_EQ(picture_row(y), c.middle[y - 11]);
    }
}

TEST_F(ArenaTest, StartCellsAreTheSameInBothTemplates) {
    for (const TemplateCase& c : templates) {
        SCOPED_TRACE(c.index);
        // Spoils the coordinates on each round, otherwise the second template could pass on the
        // values left by the first.
        game.player_x = game.player_y = game.enemy_x = game.enemy_y = -1;
        enter_battle(c.index);
        EXPECT_EQ(game.player_x, 30);
        EXPECT_EQ(game.player_y, 20);
        EXPECT_EQ(game.enemy_x, 29);
        EXPECT_EQ(game.enemy_y, 4);
        EXPECT_EQ(shown(30, 20), '.');
        EXPECT_EQ(shown(29, 4), '.');
        EXPECT_EQ(arena_code(30, 20), ARENA_FREE);
        EXPECT_EQ(arena_code(29, 4), ARENA_FREE);
    }
}

TEST_F(ArenaTest, ObjectCellsSitInAClosedBox) {
    for (const TemplateCase& c : templates) {
        SCOPED_TRACE(c.index);
        enter_battle(c.index);
        EXPECT_EQ(arena_code(29, 12), ARENA_OBJECT);
        EXPECT_EQ(arena_code(30, 12), ARENA_OBJECT);
        // The walls above and below span columns 28 to 31, one more on each side than the objects
        // at 29 and 30, so the corners are closed too.
        for (int x = 28; x <= 31; ++x) {
            EXPECT_EQ(arena_code(x, 11), ARENA_WALL);
            EXPECT_EQ(arena_code(x, 13), ARENA_WALL);
        }
        EXPECT_EQ(arena_code(28, 12), ARENA_WALL);
        EXPECT_EQ(arena_code(31, 12), ARENA_WALL);
    }
}

TEST_F(ArenaTest, EverythingOutsideTheBorderIsABlankWall) {
    for (const TemplateCase& c : templates) {
        SCOPED_TRACE(c.index);
        enter_battle(c.index);
        for (int y = 0; y < ARENA_HEIGHT; ++y) {
            for (int x = 0; x < ARENA_WIDTH; ++x) {
                // Rows 2 and 22 and the two border columns are left out here, since they are walls
                // that show a character. In template 0 this leaves columns 0 to 4 and 55 to 59 as
                // outside.
                const bool outside = y <= 1 || y >= 23 || x < c.left_border || x > c.right_border;
                if (!outside)
                    continue;
                EXPECT_EQ(arena_code(x, y), ARENA_WALL) << x << "," << y;
                EXPECT_EQ(shown(x, y), ' ') << x << "," << y;
            }
        }
        // One cell beyond each edge of the grid. Only arena_code is asked, because shown() would
        // read outside the picture or from a neighbouring row.
        for (auto [x, y] : {std::pair{-1, 10}, {60, 10}, {10, -1}, {10, 25}})
            EXPECT_EQ(arena_code(x, y), ARENA_WALL) << x << "," << y;
    }
}

TEST_F(ArenaTest, StorageIsMadeOnceAGameAndReleasedWithIt) {
    enter_battle(0);
    uint8_t* codes = game.arena.codes;
    char* picture = game.arena.picture.data;
    ASSERT_NE(codes, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(game.arena.bg, LIGHT_GREY);
    EXPECT_EQ(game.arena.fg, BLACK);
    EXPECT_TRUE(game.arena.picture.owned);
    EXPECT_EQ(game.arena.picture.stride, ARENA_WIDTH);
    // A second battle with the other template must redraw into the same buffers, hence the
    // comparison with the saved pointers.
    enter_battle(1);
    EXPECT_EQ(game.arena.codes, codes);
    EXPECT_EQ(game.arena.picture.data, picture);

    free_game();
    EXPECT_EQ(game.arena.codes, nullptr);
    EXPECT_EQ(game.arena.picture.data, nullptr);
    new_game(7);
    standard_species();
    set_party({make_creature(0)});
    set_opponent({make_creature(2)});
    // Only non-null is checked this time: an allocator may hand back the old addresses, so
    // comparing with the saved pointers would prove nothing.
    enter_battle(0);
    EXPECT_NE(game.arena.codes, nullptr);
    EXPECT_NE(game.arena.picture.data, nullptr);
}

// Leaves traces of an earlier battle in the game, enters a new one and sorts the fields into those
// that start over and those that survive.
TEST_F(ArenaTest, SetUpStartsAfreshAndKeepsWhatCarriesOver) {
    game.xp_award[1] = 9;
    game.award_total = 9;
    game.scene_timer = 400;
    game.player_facing = LEFT;
    game.shot_count = 3;
    game.enemy_switch_to = 1;
    game.player_switch_to = 1;
    game.enemy_shot_time = game.enemy_step_time = game.enemy_switch_time = 77;
    game.player_shot_time = game.player_step_time = game.player_switch_time = 77;
    game.effect_message = VERY_EFFECTIVE;
    game.defeat_loser = game.defeat_winner = &game.species_table[1];
    game.player_slot = game.enemy_slot = 1;
    // These belong to the previous battle or the approach and carry over.
    game.approach_dir = RIGHT;
    game.player_shot_dir = DOWN;
    game.enemy_facing = LEFT;
    game.player_firing = game.player_walking = true;
    game.enemy_firing = game.defeat_by_player = true;
    game.money = 55;
    game.party[0].hp = 0;

    enter_battle(0);

    for (uint32_t award : game.xp_award)
        EXPECT_EQ(award, 0u);
    EXPECT_EQ(game.award_total, 0u);
    EXPECT_EQ(game.scene_timer, 0u);
    EXPECT_EQ(game.player_facing, UP);
    EXPECT_EQ(game.shot_count, 0);
    EXPECT_EQ(game.enemy_switch_to, SWITCH_NONE);
    EXPECT_EQ(game.player_switch_to, SWITCH_NONE);
    EXPECT_EQ(game.enemy_shot_time, 0u);
    // The enemy's step time is the one timer that starts at 1 instead of 0.
    EXPECT_EQ(game.enemy_step_time, 1u);
    EXPECT_EQ(game.enemy_switch_time, 0u);
    EXPECT_EQ(game.player_shot_time, 0u);
    EXPECT_EQ(game.player_step_time, 0u);
    EXPECT_EQ(game.player_switch_time, 0u);
    EXPECT_EQ(game.effect_message, NORMAL_EFFECT);
    EXPECT_EQ(game.defeat_loser, nullptr);
    EXPECT_EQ(game.defeat_winner, nullptr);
    EXPECT_EQ(game.player_slot, 0);
    EXPECT_EQ(game.enemy_slot, 0);
    // Slot 0 is taken on both sides although both slots were left at 1 and party[0] has no hp. The
    // species follow from the creatures made in SetUp, 0 for the player and 2 for the enemy.
    EXPECT_EQ(game.player_creature, &game.party[0]);
    EXPECT_EQ(game.player_species, &game.species_table[0]);
    EXPECT_EQ(game.enemy_creature, &battle_trainer.creatures[0]);
    EXPECT_EQ(game.enemy_species, &game.species_table[2]);
    EXPECT_EQ(game.redraw_flag, 1);

    EXPECT_EQ(game.approach_dir, RIGHT);
    EXPECT_EQ(game.player_shot_dir, DOWN);
    EXPECT_EQ(game.enemy_facing, LEFT);
    // The player fires and walks only with Space or an arrow held, and none is.
    EXPECT_FALSE(game.player_firing);
    EXPECT_FALSE(game.player_walking);
    EXPECT_TRUE(game.enemy_firing);
    EXPECT_TRUE(game.defeat_by_player);
    EXPECT_EQ(game.money, 55u);
    // A fainted first creature is not looked at.
    EXPECT_EQ(game.party[0].hp, 0);
}

TEST(ArenaFlow, ClosingTheEncyclopediaStartsTheBattleAgain) {
    HeadlessGame g;
    standard_species();
    set_party({make_creature(0, {.speed = 7}), make_creature(1)});
    set_opponent({make_creature(2), make_creature(3)});
    switch_scene(battle_scene);
    g.passes(2);
    g.press(KEY_LEFT);
    g.passes(20);
    g.release(KEY_LEFT);
    // Makes sure the fighter has really left its start column; without this the later check for
    // column 30 could pass with no restart.
    EXPECT_LT(game.player_x, 30);
    game.xp_award[0] = 4;
    game.award_total = 4;
    game.money = 24;
    add_shot(Shot{true, 20, 10, UP, game.scene_timer, game.player_creature});

    g.tap(KEY_H);
    EXPECT_EQ(game.current_scene.draw, encyclopedia_draw);
    // The battle clock must stand still while the encyclopedia is open, however many passes go by.
    const uint32_t frozen = game.scene_timer;
    g.passes(10);
    EXPECT_EQ(game.scene_timer, frozen);
    g.tap(KEY_H);

    EXPECT_EQ(game.current_scene.tick, battle_tick);
    EXPECT_EQ(game.player_x, 30);
    EXPECT_EQ(game.player_y, 20);
    EXPECT_EQ(game.enemy_x, 29);
    EXPECT_EQ(game.enemy_y, 4);
    EXPECT_EQ(game.player_creature, &game.party[0]);
    EXPECT_EQ(game.enemy_creature, &battle_trainer.creatures[0]);
    EXPECT_EQ(game.shot_count, 0);
    EXPECT_EQ(game.xp_award[0], 0u);
    EXPECT_EQ(game.award_total, 0u);
    // Money is not rolled back: the restart clears the pending awards but leaves the 24 alone.
    EXPECT_EQ(game.money, 24u);
}

struct MoveCase {
    const char* what;
    int x, y;
    uint8_t dir;
    int enemy_x, enemy_y;
    int want_x, want_y;
};

// The cells are laid out for template 0. From (17, 11) a step down meets the last cell of the left
// bar, which covers columns 9 to 17 of row 12, and from (6, 21) a step left meets the border in
// column 5. An enemy at (30, 19) blocks only its own cell, so (31, 20) stays open.
const MoveCase move_cases[] = {
    {"into the border", 30, 3, UP, 29, 4, 30, 3},
    {"onto floor", 30, 20, LEFT, 29, 4, 29, 20},
    {"onto the enemy", 30, 20, UP, 30, 19, 30, 20},
    {"next to the enemy", 30, 20, RIGHT, 30, 19, 31, 20},
    {"into a bar", 17, 11, DOWN, 29, 4, 17, 11},
    {"into a gate", 29, 10, DOWN, 29, 4, 29, 10},
    {"along the bottom edge", 6, 21, LEFT, 29, 4, 6, 21},
};

TEST_F(ArenaTest, MovePlayerTurnsAndStepsUnlessBlocked) {
    enter_battle(0);
    for (const MoveCase& c : move_cases) {
        SCOPED_TRACE(c.what);
        game.player_x = c.x;
        game.player_y = c.y;
        game.enemy_x = c.enemy_x;
        game.enemy_y = c.enemy_y;
        // Starts from a facing other than the one asked for, so the turn shows even where the step
        // is blocked. The redraw flag is cleared for the same reason: a blocked move must still
        // set it.
        game.player_facing = c.dir == UP ? DOWN : UP;
        game.redraw_flag = 0;
        move_player(c.dir);
        EXPECT_EQ(game.player_x, c.want_x);
        EXPECT_EQ(game.player_y, c.want_y);
        EXPECT_EQ(game.player_facing, c.dir);
        EXPECT_EQ(game.redraw_flag, 1);
    }
}

TEST_F(ArenaTest, AFaintedEnemyStillBlocks) {
    enter_battle(0);
    battle_trainer.creatures[0].hp = 0;
    // Directly above the player's start cell (30, 20), so the step up is refused only because the
    // enemy stands there.
    game.enemy_x = 30;
    game.enemy_y = 19;
    move_player(UP);
    EXPECT_EQ(game.player_y, 20);
}

} // namespace
