#include "battle/enemy.h"

#include <gtest/gtest.h>

#include "battle/battle_fixture.h"

namespace {

struct EnemyTest : ::testing::Test {
    HeadlessGame g{false};
    void SetUp() override {
        standard_species();
        set_party({make_creature(0)});
        set_opponent({make_creature(2, {.level = 4}), make_creature(3), make_creature(1)});
        enter_battle(0);
        game.enemy_switch_to = SWITCH_NONE;
    }
    Creature& enemy() {
        return battle_trainer.creatures[0];
    }
    void place(int ex, int ey, int px, int py) {
        game.enemy_x = ex;
        game.enemy_y = ey;
        game.player_x = px;
        game.player_y = py;
    }
    // Runs one turn from a generator state and checks how many numbers it drew.
    void turn(uint32_t state, int draws) {
        rng.state = state;
        game.redraw_flag = 0;
        enemy_turn();
        EXPECT_EQ(rng.state, after_draws(state, draws));
        EXPECT_EQ(game.redraw_flag, 1);
    }
};

struct SeekCase {
    const char* what;
    int ex, ey, px, py;
    uint8_t hp;              // of 10
    uint32_t change_of_mind; // r % 10 of the first draw
    int want_x, want_y;
    uint8_t want_dir;
};

const SeekCase seek_cases[] = {
    {"close by, up is the only far cell", 30, 10, 30, 13, 10, 1, 30, 9, UP},
    {"coming closer", 30, 4, 30, 20, 10, 1, 30, 5, DOWN},
    {"a healthy one fleeing on a whim", 30, 4, 30, 20, 10, 0, 30, 3, UP},
    {"a hurt one fleeing", 30, 4, 30, 20, 4, 1, 30, 3, UP},
    {"a hurt one coming closer on a whim", 30, 4, 30, 20, 4, 0, 30, 5, DOWN},
    {"sideways towards the player", 10, 10, 40, 10, 10, 1, 11, 10, RIGHT},
    {"a tie keeps the earlier direction", 20, 10, 30, 20, 10, 1, 20, 11, DOWN},
};

TEST_F(EnemyTest, SeekChoosesByDistance) {
    for (const SeekCase& c : seek_cases) {
        SCOPED_TRACE(c.what);
        place(c.ex, c.ey, c.px, c.py);
        enemy().hp = c.hp;
        turn(state_for({{10, c.change_of_mind}}), 1);
        EXPECT_EQ(game.enemy_x, c.want_x);
        EXPECT_EQ(game.enemy_y, c.want_y);
        EXPECT_EQ(game.approach_dir, c.want_dir);
    }
}

TEST_F(EnemyTest, ABlockedSeekTriesOneRandomDirection) {
    // Fleeing from (30, 3), up is best but the border is there.
    enemy().hp = 4;
    for (auto [dir, want_y] : {std::pair<uint32_t, int>{DOWN, 4}, {UP, 3}}) {
        place(30, 3, 30, 20);
        turn(state_for({{10, 1}, {4, dir}}), 2);
        EXPECT_EQ(game.enemy_x, 30);
        EXPECT_EQ(game.enemy_y, want_y);
        EXPECT_EQ(game.approach_dir, dir);
    }
}

TEST_F(EnemyTest, SeekNeverEntersThePlayersCell) {
    // Right beside the player every cell but up is too close, and up is taken by the player.
    place(30, 21, 30, 20);
    turn(state_for({{10, 1}, {4, UP}}), 2);
    EXPECT_EQ(game.enemy_x, 30);
    EXPECT_EQ(game.enemy_y, 21);
}

TEST_F(EnemyTest, WanderKeepsItsDirectionOrDrawsANewOne) {
    enemy().level = 3;
    game.approach_dir = LEFT;
    place(20, 10, 40, 20);
    turn(state_for({{5, 1}}), 1);
    EXPECT_EQ(game.enemy_x, 19);
    EXPECT_EQ(game.approach_dir, LEFT);

    place(20, 10, 40, 20);
    turn(state_for({{5, 0}, {4, DOWN}}), 2);
    EXPECT_EQ(game.enemy_y, 11);
    EXPECT_EQ(game.approach_dir, DOWN);
}

TEST_F(EnemyTest, BlockedWanderStaysAndTurnsForTheNextTurn) {
    enemy().level = 3;
    game.approach_dir = UP;
    place(20, 3, 40, 20);
    // Two draws of up are refused before right is taken.
    turn(state_for({{5, 1}, {4, UP}, {4, UP}, {4, RIGHT}}), 4);
    EXPECT_EQ(game.enemy_x, 20);
    EXPECT_EQ(game.enemy_y, 3);
    EXPECT_EQ(game.approach_dir, RIGHT);
    turn(state_for({{5, 1}}), 1);
    EXPECT_EQ(game.enemy_x, 21);
}

TEST_F(EnemyTest, WanderNeverEntersThePlayersCell) {
    enemy().level = 1;
    game.approach_dir = DOWN;
    place(20, 10, 20, 11);
    turn(state_for({{5, 1}, {4, LEFT}, {4, 1}, {4, 1}}), 4);
    EXPECT_EQ(game.enemy_y, 10);
    EXPECT_EQ(game.approach_dir, LEFT);
}

TEST_F(EnemyTest, ARandomFighterTurnsAndFlipsFiringByChance) {
    enemy().level = 2;
    enemy().hp = 1; // hurt enough to call for help, but it never does
    game.approach_dir = LEFT;
    game.enemy_facing = UP;
    game.enemy_firing = false;
    place(20, 10, 40, 10);
    turn(state_for({{5, 1}, {4, 1}, {4, 1}}), 3);
    EXPECT_EQ(game.enemy_facing, UP);
    EXPECT_FALSE(game.enemy_firing);

    turn(state_for({{5, 1}, {4, 0}, {4, DOWN}, {4, 0}}), 4);
    EXPECT_EQ(game.enemy_facing, DOWN);
    EXPECT_TRUE(game.enemy_firing);
    turn(state_for({{5, 1}, {4, 1}, {4, 0}}), 3);
    EXPECT_FALSE(game.enemy_firing);
    EXPECT_EQ(game.enemy_switch_to, SWITCH_NONE);
}

struct LevelCase {
    uint8_t level;
    bool seeks;
    bool aims;
};

const LevelCase level_cases[] = {
    {0, false, false}, {1, false, false}, {2, false, false}, {3, false, true},
    {4, true, true},   {9, true, true},   {255, true, true},
};

TEST_F(EnemyTest, TheLevelDecidesTheBehaviour) {
    for (const LevelCase& c : level_cases) {
        SCOPED_TRACE(int(c.level));
        enemy().level = c.level;
        game.approach_dir = LEFT;
        game.enemy_facing = UP;
        game.enemy_firing = false;
        // The player is to the right: a seeker goes right, a wanderer keeps going left.
        place(20, 10, 40, 10);
        // Draws read as: no new wander direction / no change of mind, then no random turn or flip.
        turn(state_for({{10, 1}, {4, 1}, {4, 1}}), c.aims ? 1 : 3);
        EXPECT_EQ(game.enemy_x, c.seeks ? 21 : 19);
        EXPECT_EQ(game.enemy_firing, c.aims);
        EXPECT_EQ(game.enemy_facing, c.aims ? RIGHT : UP);
    }
}

struct AimCase {
    int ex, ey, px, py;
    uint8_t want;
};

const AimCase aim_cases[] = {
    {20, 10, 22, 20, DOWN}, {20, 10, 22, 3, UP},     {20, 10, 30, 12, RIGHT},
    {20, 10, 12, 11, LEFT}, {20, 10, 25, 15, RIGHT}, {20, 10, 15, 5, LEFT},
};

TEST_F(EnemyTest, AimingFacesAlongTheFartherAxis) {
    enemy().level = 3;
    game.approach_dir = UP;
    for (const AimCase& c : aim_cases) {
        // The wander step is made first; aim from where the enemy lands.
        place(c.ex, c.ey + 1, c.px, c.py);
        turn(state_for({{5, 1}}), 1);
        ASSERT_EQ(game.enemy_y, c.ey);
        EXPECT_EQ(game.enemy_facing, c.want) << c.px << "," << c.py;
        EXPECT_TRUE(game.enemy_firing);
    }
}

TEST_F(EnemyTest, CallingInNeedsLessThanAThirdOfTheHitPoints) {
    enemy().level = 3;
    enemy().max_hp = 9;
    game.scene_timer = 321;
    game.approach_dir = LEFT;
    // Exactly a third: no draw for the switch rule.
    enemy().hp = 3;
    place(20, 10, 40, 20);
    turn(state_for({{5, 1}, {30, 0}}), 1);
    EXPECT_EQ(game.enemy_switch_to, SWITCH_NONE);

    // Below a third but the chance fails.
    enemy().hp = 2;
    turn(state_for({{5, 1}, {30, 1}}), 2);
    EXPECT_EQ(game.enemy_switch_to, SWITCH_NONE);

    // Below a third and the chance comes: index 1 has fainted and is drawn again; 2 is taken.
    battle_trainer.creatures[1].hp = 0;
    turn(state_for({{5, 1}, {30, 0}, {3, 1}, {3, 2}}), 4);
    EXPECT_EQ(game.enemy_switch_to, 2);
    EXPECT_EQ(game.enemy_switch_time, 321u);
}

TEST_F(EnemyTest, TheActiveCreatureMayCallItselfIn) {
    enemy().level = 5;
    enemy().hp = 1;
    place(30, 4, 30, 20);
    turn(state_for({{10, 1}, {30, 0}, {3, 0}}), 3);
    EXPECT_EQ(game.enemy_switch_to, 0);
}

TEST_F(EnemyTest, NoCallWhenEveryCreatureHasFainted) {
    enemy().level = 3;
    for (Creature& c : battle_trainer.creatures)
        c.hp = 0;
    game.approach_dir = LEFT;
    place(20, 10, 40, 20);
    game.enemy_switch_time = 0;
    turn(state_for({{5, 1}, {30, 0}}), 2);
    EXPECT_EQ(game.enemy_switch_to, SWITCH_NONE);
    EXPECT_EQ(game.enemy_switch_time, 0u);
}

} // namespace
