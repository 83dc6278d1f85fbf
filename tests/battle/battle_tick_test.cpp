/*
 * Checks the rules of a running battle: walking, firing, shots, hits, rewards, switches and the
 * end of the fight. The fixture enters the battle scene; keys go through the engine's dispatch,
 * and battle_tick is then called directly, so scene_timer tells which tick comes next. Tests
 * compare the times stored in the global game state with that timer. Since a battle takes over
 * keys already held when it is set up, tests that loop over cases let go of their keys before the
 * next SetUp.
 */
#include "battle/battle.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle/battle_fixture.h"
#include "battle/damage.h"
#include "battle/outcome.h"

namespace {

// Drives the battle tick by tick, with keys going through the engine as a terminal's would.
struct BattleTickTest : ::testing::Test {
    HeadlessGame g;
    // Also called by the table tests at the start of each case, to begin a new battle within one
    // test.
    void SetUp() override {
        standard_species();
        set_party(
            {make_creature(0, {.hp = 200, .max_hp = 200}), make_creature(1), make_creature(3)});
        // A fainted enemy never fires, so nothing but the test's own shots fly.
        set_opponent({make_creature(2, {.hp = 0, .speed = 0}), make_creature(3)});
        // The set-up draws the arena template from the generator, so the state has to be chosen
        // before the scene is entered. This one gives template 0.
        rng.state = state_for({{2, 0}});
        switch_scene(battle_scene);
    }
    void key(KeyCode code, uint8_t down) {
        engine_dispatch(g.engine, key_event(code, down));
    }
    void tick() {
        battle_tick();
    }
    // Stops with tick t still to come: after tick_to(61) the next tick() runs tick 61. It does
    // nothing if the timer is already at t or beyond.
    void tick_to(uint32_t t) {
        while (game.scene_timer < t)
            battle_tick();
    }
    // Keeps the enemy fighter where a test put it during the coming tick.
    void hold_enemy() {
        // Restarting the step timer means that no step is due yet. It has to be repeated before
        // each tick on which the enemy's place matters.
        game.enemy_step_time = game.scene_timer;
    }
    void place_enemy(int x, int y) {
        game.enemy_x = x;
        game.enemy_y = y;
    }
    // A shot that steps onto (x, y) + dir at the next tick.
    void shot_before(bool by_player, int x, int y, uint8_t dir, Creature* shooter) {
        // A shot moves every second tick, so a last move two ticks ago makes it due now. The timer
        // must be at least 2, or the subtraction would go below zero; the tests here first run to
        // tick 10.
        add_shot(Shot{by_player, x, y, dir, game.scene_timer - 2, shooter});
    }
};

struct StepCase {
    uint8_t speed;
    uint32_t period;
};

// The period is 8 - speed but never less than 1: speed 3 gives 5, and speeds 7, 9 and 255 all step
// on every tick. The large values guard against a subtraction that wraps.
const StepCase step_cases[] = {{0, 8}, {1, 7}, {3, 5}, {6, 2}, {7, 1}, {9, 1}, {255, 1}};

TEST_F(BattleTickTest, AFighterStepsEveryEightMinusSpeedTicks) {
    for (const StepCase& c : step_cases) {
        SCOPED_TRACE(int(c.speed));
        SetUp();
        game.party[0].speed = c.speed;
        // A step time of 0 means that the fighter stands, so the press is made at a later tick.
        // With speed 3 the steps then fall on ticks 15, 20 and 25.
        tick_to(10);
        key(KEY_LEFT, 1);
        std::vector<uint32_t> steps;
        int x = game.player_x;
        while (steps.size() < 3) {
            const uint32_t t = game.scene_timer;
            tick();
            if (game.player_x != x)
                steps.push_back(t);
            x = game.player_x;
        }
        EXPECT_EQ(steps,
                  (std::vector<uint32_t>{10 + c.period, 10 + 2 * c.period, 10 + 3 * c.period}));
        // Otherwise the next case would enter its battle with Left already held and walk from tick
        // 0.
        key(KEY_LEFT, 0);
    }
}

struct FireCase {
    uint8_t fire_rate;
    uint32_t interval;
};

// The values follow 80 less half the square of the rate, the half rounded down, and at least 1.
// Rate 5 gives 80 - 12 = 68 and rate 12 gives 80 - 72 = 8; from 13 on the result would be negative
// and 1 is used.
const FireCase fire_cases[] = {{0, 80},  {1, 80}, {2, 78}, {5, 68}, {8, 48},
                               {10, 30}, {12, 8}, {13, 1}, {20, 1}, {255, 1}};

// A shot needs more than the interval to have passed since the last, hence the extra tick. The
// shot time starts at 0, so rate 1 fires on ticks 81 and 162, and rate 13 on ticks 2 and 4.
TEST_F(BattleTickTest, ShotsComeOnceEveryIntervalPlusOneTicks) {
    for (const FireCase& c : fire_cases) {
        SCOPED_TRACE(int(c.fire_rate));
        SetUp();
        game.party[0].fire_rate = c.fire_rate;
        key(KEY_SPACE, 1);
        std::vector<uint32_t> fired;
        while (fired.size() < 2) {
            const uint32_t t = game.scene_timer;
            // The time of the last shot is watched instead of the shot count, which also falls
            // when a shot ends.
            const uint32_t last = game.player_shot_time;
            tick();
            if (game.player_shot_time != last)
                fired.push_back(t);
        }
        EXPECT_EQ(fired, (std::vector<uint32_t>{c.interval + 1, 2 * (c.interval + 1)}));
        key(KEY_SPACE, 0);
    }
}

TEST_F(BattleTickTest, AShotFirstMovesTwoTicksAfterItWasFired) {
    // Fire rate 1 allows the first shot from tick 81, so at tick 100 one leaves at once.
    tick_to(100);
    game.player_firing = true;
    game.player_shot_dir = UP;
    tick();
    ASSERT_EQ(game.shot_count, 1);
    const Shot& s = game.shots[0];
    EXPECT_TRUE(s.by_player);
    // The tick of firing counts as the last move, so the shot rests on its row through tick 101
    // and steps on ticks 102 and 104.
    EXPECT_EQ(s.moved_at, 100u);
    EXPECT_EQ(s.shooter, &game.party[0]);
    game.player_firing = false;
    std::vector<int> rows;
    for (int i = 0; i < 5; ++i) {
        tick();
        rows.push_back(game.shots[0].y);
    }
    // Ticks 101 to 105.
    EXPECT_EQ(rows, (std::vector<int>{20, 19, 19, 18, 18}));
}

TEST_F(BattleTickTest, AShotFiredNextToTheTargetHitsAtItsFirstStep) {
    // The fixture's enemy is fainted; it needs hit points here for the damage to show. Being able
    // to fire again, it has its firing turned off below.
    battle_trainer.creatures[0].hp = 10;
    tick_to(100);
    // The cell directly above the player's fighter, which stands at (30, 20).
    place_enemy(30, 19);
    game.enemy_firing = false;
    game.player_firing = true;
    game.player_shot_dir = UP;
    hold_enemy();
    tick();
    game.player_firing = false;
    hold_enemy();
    tick();
    // The shot was fired on tick 100 and has not moved on tick 101, so nothing is hit yet. On tick
    // 102 it steps onto the enemy, takes one point and leaves the list.
    EXPECT_EQ(battle_trainer.creatures[0].hp, 10);
    hold_enemy();
    tick();
    EXPECT_EQ(battle_trainer.creatures[0].hp, 9);
    EXPECT_EQ(game.shot_count, 0);
}

TEST_F(BattleTickTest, AFaintedCreatureCannotFire) {
    game.party[0].hp = 0;
    key(KEY_SPACE, 1);
    // Long enough for two shots, on ticks 81 and 162, if fainting did not prevent them.
    tick_to(200);
    EXPECT_EQ(game.shot_count, 0);
}

TEST_F(BattleTickTest, AFullShotListDropsTheOldestShot) {
    for (int i = 0; i < MAX_SHOTS; ++i)
        add_shot(Shot{true, i, 5, UP, 0, &game.party[0]});
    // The list is full, so the shot at index 0 goes and the rest move down by one, which keeps
    // them in order of age.
    add_shot(Shot{false, 99, 6, DOWN, 0, &game.party[0]});
    ASSERT_EQ(game.shot_count, MAX_SHOTS);
    for (int i = 0; i < MAX_SHOTS - 1; ++i)
        EXPECT_EQ(game.shots[i].x, i + 1);
    EXPECT_EQ(game.shots[MAX_SHOTS - 1].x, 99);

    // The list now holds x = 1, 2, 3, 4, 5 and so on, so index 3 is the shot with x = 4. The later
    // ones close the gap without changing order.
    remove_shot(3);
    ASSERT_EQ(game.shot_count, MAX_SHOTS - 1);
    EXPECT_EQ(game.shots[2].x, 3);
    EXPECT_EQ(game.shots[3].x, 5);
    EXPECT_EQ(game.shots[MAX_SHOTS - 2].x, 99);
}

// Shots one and three end during the same pass over the list. Shots two and four must still move
// exactly one cell, so removing an entry may neither skip the one after it nor move it twice.
TEST_F(BattleTickTest, ShotsEndOnWallsAndKeepTheirOrder) {
    tick_to(10);
    shot_before(true, 20, 3, UP, &game.party[0]);     // into the border
    shot_before(true, 20, 10, LEFT, &game.party[0]);  // flies on
    shot_before(false, 29, 10, DOWN, &game.party[0]); // into the gate
    shot_before(false, 40, 10, RIGHT, &game.party[0]);
    hold_enemy();
    tick();
    ASSERT_EQ(game.shot_count, 2);
    EXPECT_EQ(game.shots[0].x, 19);
    EXPECT_EQ(game.shots[1].x, 41);
}

// The direction is stored when Space goes down and used for every shot until Space is pressed
// again. Turning to Up in between changes the facing alone.
TEST_F(BattleTickTest, ShotsKeepTheFacingSpaceWentDownWith) {
    game.party[0].fire_rate = 13;
    tick_to(10);
    key(KEY_LEFT, 1);
    key(KEY_SPACE, 1);
    key(KEY_UP, 1);
    EXPECT_EQ(game.player_facing, UP);
    tick_to(20);
    ASSERT_GT(game.shot_count, 0);
    for (int i = 0; i < game.shot_count; ++i)
        EXPECT_EQ(game.shots[i].dir, LEFT);
    key(KEY_SPACE, 0);
    key(KEY_SPACE, 1);
    tick_to(30);
    // New shots are added at the end, so the last entry was fired after the second press.
    EXPECT_EQ(game.shots[game.shot_count - 1].dir, UP);
}

TEST_F(BattleTickTest, ReleasingOneOfTwoArrowsWalksOnInTheOther) {
    tick_to(10);
    key(KEY_UP, 1);
    tick_to(12);
    key(KEY_LEFT, 1);
    EXPECT_EQ(game.player_step_time, 12u);
    // Moves the timer on to 13, so that a step time still at 12 after the release proves the timer
    // was not restarted.
    tick();
    key(KEY_LEFT, 0);
    EXPECT_EQ(game.player_facing, UP);
    EXPECT_EQ(game.player_step_time, 12u);
    key(KEY_UP, 0);
    // With no arrow left the step time goes back to 0, which is what keeps the fighter still
    // afterwards.
    EXPECT_EQ(game.player_step_time, 0u);
    const int x = game.player_x, y = game.player_y;
    tick_to(40);
    EXPECT_EQ(game.player_x, x);
    EXPECT_EQ(game.player_y, y);
}

// When the arrow being followed is released, the remaining ones are looked up in a fixed order,
// not by when they were pressed. With Right and Left still down, Left is found first.
TEST_F(BattleTickTest, AStillHeldArrowIsFoundInTheOrderUpDownLeftRight) {
    tick_to(10);
    key(KEY_RIGHT, 1);
    key(KEY_LEFT, 1);
    key(KEY_DOWN, 1);
    key(KEY_DOWN, 0);
    EXPECT_EQ(game.player_facing, LEFT);
    key(KEY_UP, 1);
    key(KEY_LEFT, 0);
    EXPECT_EQ(game.player_facing, UP);
    key(KEY_UP, 0);
    EXPECT_EQ(game.player_facing, RIGHT);
}

TEST_F(BattleTickTest, AnArrowPressedBeforeTheFirstTickWalksAsOnePressedAtIt) {
    key(KEY_LEFT, 1);
    EXPECT_EQ(game.player_facing, LEFT);
    // Ticks 0 to 6 have run and the fighter is still in its first column; the following tick is
    // number 7.
    tick_to(7);
    EXPECT_EQ(game.player_x, 30);
    tick();
    EXPECT_EQ(game.player_x, 29) << "speed 1 steps 7 ticks after the press at tick 0";
}

// The player's fighter as the screen shows it: its cell holds the glyph of its facing.
char fighter_glyph(const Engine* engine) {
    return char(cell_at(engine->screen, game.player_x, game.player_y).ch);
}

struct TurnCase {
    const char* name;
    // Keys sent and drawn first, so that the turn is the single change left to show.
    std::vector<std::pair<KeyCode, uint8_t>> before; // shown before the turn
    std::pair<KeyCode, uint8_t> turn;
    char glyph;
};

const TurnCase turn_cases[] = {
    {"press Left", {}, {KEY_LEFT, 1}, '<'},
    {"press Down", {}, {KEY_DOWN, 1}, 'v'},
    {"press Right while Left is held", {{KEY_LEFT, 1}}, {KEY_RIGHT, 1}, '>'},
    {"release Up while Left is held", {{KEY_LEFT, 1}, {KEY_UP, 1}}, {KEY_UP, 0}, '<'},
};

TEST_F(BattleTickTest, ATurnInPlaceShowsAtTheNextFrame) {
    for (const TurnCase& c : turn_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const auto& [code, down] : c.before)
            key(code, down);
        // Unlike tick(), this also brings the screen up to date, which the glyph check below
        // depends on.
        g.ticks(2);
        // Cleared so that a 1 afterwards can come from the turn alone.
        game.redraw_flag = 0;
        key(c.turn.first, c.turn.second);
        EXPECT_EQ(game.redraw_flag, 1);
        // Nothing else asks for a frame: the enemy stands still and no shot flies.
        hold_enemy();
        g.ticks(1);
        EXPECT_EQ(fighter_glyph(g.engine), c.glyph);
        for (KeyCode k : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT})
            key(k, 0);
    }
}

// A new battle faces up, so neither pressing Up nor releasing it with no other arrow down changes
// the picture.
TEST_F(BattleTickTest, PressingTheArrowAlreadyFacedAsksForNoRedraw) {
    game.redraw_flag = 0;
    key(KEY_UP, 1);
    EXPECT_EQ(game.redraw_flag, 0);
    key(KEY_UP, 0);
    EXPECT_EQ(game.redraw_flag, 0);
}

// The ticks at which the fighter stepped (the first three) and fired.
struct Start {
    std::vector<uint32_t> steps;
    std::vector<uint32_t> shots;
};

// Keys held on the versus screen as Enter starts the battle.
struct StartCase {
    const char* name;
    std::vector<KeyCode> held;
    uint8_t facing;
    std::vector<uint32_t> steps;
    std::vector<uint32_t> shots;
    // Has no effect in the rows without shots, as it is compared with the shots left in the list.
    uint8_t shot_dir;
};

// Speed 1 steps every 7 ticks, fire rate 1 fires every 81 ticks.
const StartCase start_cases[] = {
    {"nothing held", {}, UP, {}, {}, UP},
    {"Space", {KEY_SPACE}, UP, {}, {81, 162}, UP},
    {"Left", {KEY_LEFT}, LEFT, {7, 14, 21}, {}, UP},
    {"Down and Space, down to the border", {KEY_DOWN, KEY_SPACE}, DOWN, {7}, {81, 162}, DOWN},
    {"Right and Up, Up first", {KEY_RIGHT, KEY_UP}, UP, {7, 14, 21}, {}, UP},
};

TEST_F(BattleTickTest, ABattleStartsFromTheKeysHeldAsItIsSetUp) {
    for (const StartCase& c : start_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The keys go down while another scene is active, so the battle never gets their presses
        // and has to read which keys are held when it is set up.
        switch_scene(versus_scene);
        for (KeyCode k : c.held)
            key(k, 1);
        key(KEY_ENTER, 1);
        key(KEY_ENTER, 0);
        ASSERT_EQ(game.current_scene.tick, battle_tick);
        EXPECT_EQ(game.player_facing, c.facing);
        Start seen;
        int x = game.player_x, y = game.player_y;
        // Tick 170 lies past the second shot on tick 162 and well before a third on 243. The walk
        // down ends after one step because the border is two rows below the start.
        while (game.scene_timer <= 170) {
            const uint32_t t = game.scene_timer;
            const uint8_t shots = game.shot_count;
            tick();
            if ((game.player_x != x || game.player_y != y) && seen.steps.size() < 3)
                seen.steps.push_back(t);
            x = game.player_x;
            y = game.player_y;
            // A shot is gone long before the next one 81 ticks later, so a rise in the count marks
            // a new shot.
            if (game.shot_count > shots)
                seen.shots.push_back(t);
        }
        EXPECT_EQ(seen.steps, c.steps);
        EXPECT_EQ(seen.shots, c.shots);
        for (int i = 0; i < game.shot_count; ++i)
            EXPECT_EQ(game.shots[i].dir, c.shot_dir);
        for (KeyCode k : c.held)
            key(k, 0);
    }
}
// Space comes up while the encyclopedia is open, so the battle does not see the release. Firing
// has to be worked out again from the held keys on the way back.
TEST_F(BattleTickTest, ASpaceReleasedInTheEncyclopediaLeavesTheBattleNotFiring) {
    key(KEY_SPACE, 1);
    g.tap(KEY_H);
    key(KEY_SPACE, 0);
    g.tap(KEY_H);
    ASSERT_EQ(game.current_scene.tick, battle_tick);
    EXPECT_FALSE(game.player_firing);
    tick_to(200);
    EXPECT_EQ(game.shot_count, 0);
}

TEST_F(BattleTickTest, AnArrowHeldAsTheEncyclopediaClosesWalksAtOnce) {
    tick_to(10);
    key(KEY_LEFT, 1);
    g.tap(KEY_H);
    g.tap(KEY_H);
    ASSERT_EQ(game.current_scene.tick, battle_tick);
    // The timer starts again at 0 on return, so the step time of 10 from before cannot be kept.
    // The walk counts from the new start and steps on tick 7.
    ASSERT_EQ(game.scene_timer, 0u);
    EXPECT_EQ(game.player_facing, LEFT);
    tick_to(8);
    EXPECT_EQ(game.player_x, 29);
    key(KEY_LEFT, 0);
    tick_to(30);
    EXPECT_EQ(game.player_x, 29) << "its release stops the fighter";
}

TEST_F(BattleTickTest, CancelledKeysStopWalkingAndFiringWithoutATurn) {
    tick_to(10);
    key(KEY_LEFT, 1);
    key(KEY_UP, 1);
    key(KEY_SPACE, 1);
    // Lets go of Left, Up and Space together. Released one by one, Up would have turned the
    // fighter to the still held Left.
    engine_cancel_keys(g.engine);
    EXPECT_EQ(g.engine->input.key_down[KEY_LEFT], 0);
    EXPECT_EQ(game.player_facing, UP) << "no turn to the other arrow, as a real release makes";
    EXPECT_FALSE(game.player_firing);
    const int x = game.player_x, y = game.player_y;
    tick_to(200);
    EXPECT_EQ(game.player_x, x);
    EXPECT_EQ(game.player_y, y);
    EXPECT_EQ(game.shot_count, 0);
    // The keys work again as soon as they are pressed anew.
    key(KEY_LEFT, 1);
    // Pressed on tick 200, the arrow brings its first step on tick 207, the last one run here.
    tick_to(208);
    EXPECT_EQ(game.player_x, x - 1);
}

TEST_F(BattleTickTest, RepeatsOfAHeldArrowDoNotRestartTheStepTimer) {
    // A terminal without release events repeats the key; only the first stroke is a press.
    tick_to(10);
    key(KEY_LEFT, 1);
    tick_to(13);
    key(KEY_LEFT, 1);
    // A restart at 13 would put the step on tick 20; kept at 10, it comes on tick 17.
    EXPECT_EQ(game.player_step_time, 10u);
    tick_to(18);
    EXPECT_EQ(game.player_x, 29);
}

TEST_F(BattleTickTest, APlayersHitUsesTheShooterAndShowsTheActiveCreaturesEffect) {
    // Kira (Fire) fired before it was called back; Fernip (Nature) is active now.
    Creature& enemy = battle_trainer.creatures[0];
    // Written into the same array element, so pointers to this creature stay valid; the species
    // pointer is separate and is set on the next line.
    enemy = make_creature(3, {.hp = 20, .max_hp = 20, .defense = 0});
    game.enemy_species = &game.species_table[3];
    game.party[1].attack = 5;
    tick_to(10);
    place_enemy(20, 10);
    shot_before(true, 20, 11, UP, &game.party[1]);
    hold_enemy();
    tick();
    // Fire on Water is not effective: 5 * 0.5 = 2.5 rounds up to 3.
    EXPECT_EQ(enemy.hp, 17);
    // Damage comes from the shooter Kira, but the message compares the active species, Nature,
    // with Water, so the two differ here.
    EXPECT_EQ(game.effect_message, VERY_EFFECTIVE);
    EXPECT_EQ(game.defeat_loser, nullptr);

    // An enemy's hit leaves the message alone; a normal hit of the player's clears it.
    shot_before(false, game.player_x, game.player_y - 1, DOWN, &enemy);
    hold_enemy();
    tick();
    EXPECT_EQ(game.party[0].hp, 199);
    EXPECT_EQ(game.effect_message, VERY_EFFECTIVE);
    // Changing this pointer alone changes the message, which shows that it is read from here and
    // not from the party entry.
    game.player_species = &game.species_table[2]; // Darkness on Water
    shot_before(true, 20, 11, UP, &game.party[0]);
    hold_enemy();
    tick();
    EXPECT_EQ(game.effect_message, NORMAL_EFFECT);
}

TEST_F(BattleTickTest, AKnockOutPaysAtOnceAndCallsInTheFirstStandingCreature) {
    set_opponent({make_creature(2, {.level = 4, .hp = 1, .speed = 0}), make_creature(3, {.hp = 0}),
                  make_creature(1, {.level = 2})});
    game.enemy_creature = &battle_trainer.creatures[0];
    game.money = 20;
    // Slot, creature and species change together, so that the award lands in the entry of slot 1.
    game.player_slot = 1;
    game.player_creature = &game.party[1];
    game.player_species = &game.species_table[1];
    // The reward depends on the loser's species and level, here species 2 at level 4.
    const uint32_t reward = xp_for_level(2, 4);
    tick_to(10);
    place_enemy(20, 10);
    shot_before(true, 20, 11, UP, &game.party[1]);
    hold_enemy();
    tick();
    EXPECT_EQ(battle_trainer.creatures[0].hp, 0);
    EXPECT_EQ(game.defeat_winner, &game.species_table[1]);
    EXPECT_EQ(game.defeat_loser, &game.species_table[2]);
    EXPECT_TRUE(game.defeat_by_player);
    EXPECT_EQ(game.xp_award[1], reward);
    EXPECT_EQ(game.award_total, reward);
    EXPECT_EQ(game.money, 20 + reward);
    // Slot 1 has no hit points and is passed over, so slot 2 is called.
    EXPECT_EQ(game.enemy_switch_to, 2);
    EXPECT_EQ(game.enemy_switch_time, 10u);

    // The hit was on tick 10 and the switch takes 51 ticks: slot 0 is still active after tick 60
    // and slot 2 from tick 61. Both switch fields are then cleared.
    tick_to(61);
    EXPECT_EQ(game.enemy_slot, 0);
    tick();
    EXPECT_EQ(game.enemy_slot, 2);
    EXPECT_EQ(game.enemy_creature, &battle_trainer.creatures[2]);
    EXPECT_EQ(game.enemy_species, &game.species_table[1]);
    EXPECT_EQ(game.enemy_switch_to, SWITCH_NONE);
    EXPECT_EQ(game.enemy_switch_time, 0u);
}

TEST_F(BattleTickTest, HittingAFaintedCreaturePaysAgainAndPostponesTheSwitch) {
    set_opponent({make_creature(2, {.hp = 1, .speed = 0}), make_creature(3)});
    game.enemy_creature = &battle_trainer.creatures[0];
    const uint32_t reward = xp_for_level(2, 1);
    tick_to(10);
    place_enemy(20, 10);
    shot_before(true, 20, 11, UP, &game.party[0]);
    hold_enemy();
    tick();
    tick_to(30);
    // The second hit falls within the 51 ticks of waiting, while the fainted creature is still the
    // active one.
    place_enemy(20, 10);
    shot_before(true, 20, 11, UP, &game.party[0]);
    hold_enemy();
    tick();
    EXPECT_EQ(battle_trainer.creatures[0].hp, 0);
    EXPECT_EQ(game.xp_award[0], 2 * reward);
    EXPECT_EQ(game.award_total, 2 * reward);
    // The wait starts again from the later hit, so the switch comes on tick 30 + 51 = 81 instead
    // of 61. The hit points stay at 0.
    EXPECT_EQ(game.enemy_switch_time, 30u);
    tick_to(81);
    EXPECT_EQ(game.enemy_slot, 0);
    tick();
    EXPECT_EQ(game.enemy_slot, 1);
}

TEST_F(BattleTickTest, TheEnemysKnockOutCallsInTheFirstStandingPartyCreatureWithoutReward) {
    game.party[0].hp = 1;
    game.party[1].hp = 0;
    Creature& enemy = battle_trainer.creatures[0];
    tick_to(10);
    shot_before(false, game.player_x, game.player_y - 1, DOWN, &enemy);
    hold_enemy();
    tick();
    EXPECT_EQ(game.party[0].hp, 0);
    EXPECT_EQ(game.defeat_winner, &game.species_table[2]);
    EXPECT_EQ(game.defeat_loser, &game.species_table[0]);
    EXPECT_FALSE(game.defeat_by_player);
    // Slot 1 is fainted too, so the first standing creature is in slot 2. No award is made for a
    // knock-out by the enemy.
    EXPECT_EQ(game.player_switch_to, 2);
    EXPECT_EQ(game.player_switch_time, 10u);
    EXPECT_EQ(game.award_total, 0u);
    tick_to(62);
    EXPECT_EQ(game.player_slot, 2);
    EXPECT_EQ(game.player_species, &game.species_table[3]);
}

TEST_F(BattleTickTest, ADigitKeyCallsACreatureIn51TicksAfterTheFirstRequest) {
    tick_to(20);
    key(KEY_2, 1);
    tick_to(40);
    key(KEY_3, 1);
    // The second request replaces the target but not the start time, so the switch still comes on
    // tick 20 + 51 = 71. Digit 3 means slot 2.
    EXPECT_EQ(game.player_switch_time, 20u);
    EXPECT_EQ(game.player_switch_to, 2);
    tick_to(71);
    EXPECT_EQ(game.player_slot, 0);
    tick();
    EXPECT_EQ(game.player_slot, 2);
    EXPECT_EQ(game.player_creature, &game.party[2]);
    EXPECT_EQ(game.player_switch_time, 0u);
}

TEST_F(BattleTickTest, RefusedSwitchRequestsChangeNothing) {
    game.party[1].hp = 0;
    tick_to(20);
    key(KEY_2, 1); // fainted
    key(KEY_4, 1); // no fourth creature
    key(KEY_5, 1);
    EXPECT_EQ(game.player_switch_to, SWITCH_NONE);
    EXPECT_EQ(game.player_switch_time, 0u);
    // Once the side is marked as beaten, even a standing creature such as the third can no longer
    // be called.
    game.player_switch_to = SWITCH_END;
    key(KEY_3, 1);
    EXPECT_EQ(game.player_switch_to, SWITCH_END);
}

TEST_F(BattleTickTest, KnockingOutTheLastCreatureWinsAfter51Ticks) {
    set_opponent({make_creature(2, {.hp = 1, .speed = 0})});
    game.enemy_creature = &battle_trainer.creatures[0];
    tick_to(10);
    place_enemy(20, 10);
    shot_before(true, 20, 11, UP, &game.party[0]);
    hold_enemy();
    tick();
    // With no creature left standing the same 51 tick wait is used, but it ends the battle instead
    // of switching.
    EXPECT_EQ(game.enemy_switch_to, SWITCH_END);
    tick_to(61);
    EXPECT_EQ(game.current_scene.tick, battle_tick);
    tick();
    EXPECT_EQ(game.current_scene.tick, won_tick);
    // The won screen's countdown of 90 was raised by the rest of the tick.
    EXPECT_EQ(game.scene_timer, 91u);
    EXPECT_EQ(game.opponent, &battle_trainer);
}

TEST_F(BattleTickTest, LosingTheLastCreatureLosesAfter51Ticks) {
    set_party({make_creature(0, {.hp = 1})});
    game.player_creature = &game.party[0];
    tick_to(10);
    shot_before(false, game.player_x, game.player_y - 1, DOWN, &battle_trainer.creatures[0]);
    hold_enemy();
    tick();
    EXPECT_EQ(game.player_switch_to, SWITCH_END);
    key(KEY_1, 1);
    EXPECT_EQ(game.player_switch_to, SWITCH_END);
    tick_to(61);
    EXPECT_EQ(game.current_scene.draw, battle_draw);
    tick();
    EXPECT_EQ(game.current_scene.draw, lost_draw);
    // The lost screen sets no countdown of its own: the timer simply goes from 61 to 62.
    EXPECT_EQ(game.scene_timer, 62u);
}

TEST_F(BattleTickTest, WhenBothSidesFallTogetherTheWonScreenIsShown) {
    tick_to(5);
    game.enemy_switch_to = SWITCH_END;
    game.player_switch_to = SWITCH_END;
    // Both waits end on tick 5 + 51 = 56. A time of 0 would mean that no switch is pending.
    game.enemy_switch_time = game.player_switch_time = 5;
    tick_to(56);
    ASSERT_EQ(game.current_scene.tick, battle_tick);
    tick();
    EXPECT_EQ(game.current_scene.draw, won_draw);
    // Both scenes are entered in the same tick, the lost one first, so the won one replaces it and
    // stays.
    EXPECT_EQ(game.previous_scene.draw, lost_draw);
}

} // namespace
