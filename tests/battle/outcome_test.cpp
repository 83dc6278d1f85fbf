/*
 * Follows a battle from the versus screen to its end, won or lost. OutcomeTest calls the scenes'
 * tick and draw functions directly and feeds keys through engine_dispatch, so pay-out steps can be
 * counted call by call and screens compared as text. EncounterTest plays whole battles through
 * engine passes instead. Both work on the global game: battle_tick switches to the won or lost
 * scene, won_tick moves xp_award into the party slot by slot, and a menu_cursor of 255 marks the
 * moment from which Enter may leave.
 */
#include "battle/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_fixture.h"
#include "scenes/title.h"
#include "world/level_fixtures.h"
#include "world/world.h"

namespace {

// The opponent's single creature has no hit points and no speed, so the battle can be ended
// without a fight. Species 4 is added for the versus screen, which needs a letter and a long name
// of its own.
struct OutcomeTest : ::testing::Test {
    HeadlessGame g;
    void SetUp() override {
        standard_species();
        set_species(4, "Longname", 'L', LIGHT);
        set_party({make_creature(0), make_creature(1), make_creature(3)});
        set_opponent({make_creature(2, {.hp = 0, .speed = 0})});
        rng.state = state_for({{2, 0}});
    }
    // Coordinates come in different orders below: text takes the row first and then the first and
    // last column, while cell_at takes the column before the row.
    const CellBuffer& screen() const {
        return g.engine->screen;
    }
    std::string text(int y, int x0, int x1) const {
        return screen_text(screen(), y, x0, x1);
    }
    // Sends a single press or release, so a test can tell which of the two a scene reacts to.
    void key(KeyCode code, uint8_t down) {
        engine_dispatch(g.engine, key_event(code, down));
    }
    // Ends the battle the way its tick does: the opponent's last creature is out. The battle's
    // set-up clears the awards, so tests give them afterwards.
    void win_battle() {
        switch_scene(battle_scene);
        // With the end already marked and its time set to 0, the loop needs no shots. It runs
        // battle_tick until that function itself replaces the current scene.
        game.enemy_switch_to = SWITCH_END;
        game.enemy_switch_time = 0;
        while (game.current_scene.tick == battle_tick)
            battle_tick();
    }
};

// The won scene's calls at which something visible happened to the pay-out.
struct Payout {
    // Entries are numbers of won_tick calls, counted from 1. finished stays 0 when the pay-out did
    // not end within the allowed calls.
    std::vector<int> slot_passed;
    std::vector<int> points;
    std::vector<int> level_ups;
    int finished = 0;
};

// Compares the game before and after each call and notes the call at which something changed. One
// call can appear in several lists, as when a point also brings a level. Experience and level are
// watched for the given slot alone, while slot_passed records any move of player_slot.
Payout pay_out(int max_calls, int slot) {
    Payout p;
    for (int call = 1; call <= max_calls && !p.finished; ++call) {
        const uint8_t was_slot = game.player_slot;
        const uint32_t was_xp = game.party[slot].xp;
        const uint8_t was_level = game.party[slot].level;
        won_tick();
        if (game.player_slot != was_slot)
            p.slot_passed.push_back(call);
        if (game.party[slot].xp != was_xp)
            p.points.push_back(call);
        if (game.party[slot].level != was_level)
            p.level_ups.push_back(call);
        if (game.menu_cursor == 255)
            p.finished = call;
    }
    return p;
}

TEST_F(OutcomeTest, TheWonScenePaysOutPointByPoint) {
    win_battle();
    game.xp_award[2] = 5;
    ASSERT_EQ(game.current_scene.tick, won_tick);
    // The first pause starts at 91 and later ones act as if from 90, which is why slot 0 takes 93
    // calls and slot 1 takes 92.
    ASSERT_EQ(game.scene_timer, 91u);

    Payout p;
    // Stops one call short of the end. The last of the five points falls on call 185 + 104 = 289,
    // and the empty award is noticed three calls later, on 292.
    for (int call = 1; call <= 291; ++call) {
        const uint8_t was_slot = game.player_slot;
        const uint32_t was_xp = game.party[2].xp;
        won_tick();
        if (game.player_slot != was_slot)
            p.slot_passed.push_back(call);
        if (game.party[2].xp != was_xp)
            p.points.push_back(call);
        // Enter is refused until the last slot is passed.
        key(KEY_ENTER, 1);
        key(KEY_ENTER, 0);
        ASSERT_EQ(game.current_scene.tick, won_tick) << call;
    }
    // Slots 0 and 1 have no award, yet their pauses run in full before they are passed.
    EXPECT_EQ(p.slot_passed, (std::vector<int>{93, 185}));
    EXPECT_EQ(p.points, (std::vector<int>{185 + 92, 185 + 95, 185 + 98, 185 + 101, 185 + 104}));
    EXPECT_EQ(game.party[2].xp, 25u);
    EXPECT_EQ(game.xp_award[2], 0u);
    // Call 292 passes the last slot, so player_slot becomes 3, the size of the party, and is no
    // longer a valid index into it.
    won_tick();
    EXPECT_EQ(game.menu_cursor, 255u);
    EXPECT_EQ(game.player_slot, 3);

    // The press alone changes nothing; the release leaves the scene and clears the opponent.
    key(KEY_ENTER, 1);
    EXPECT_EQ(game.current_scene.tick, won_tick);
    key(KEY_ENTER, 0);
    EXPECT_EQ(game.current_scene.draw, world_scene.draw);
    EXPECT_EQ(game.opponent, nullptr);
}

TEST_F(OutcomeTest, ReenteringTheWonSceneRestartsItsPauseAt90) {
    win_battle();
    game.xp_award[0] = 2;
    // Ten calls lie well inside the first pause, so no point has been paid when the scene is left.
    for (int call = 0; call < 10; ++call)
        won_tick();
    // The encyclopedia opened and closed again.
    for (int i = 0; i < 2; ++i) {
        key(KEY_H, 1);
        key(KEY_H, 0);
    }
    ASSERT_EQ(game.current_scene.tick, won_tick);
    // Coming back discards the ten calls already waited. From 90 the first point falls on call 92,
    // one earlier than after a fresh win, and the next follows three calls later.
    EXPECT_EQ(game.scene_timer, 90u);
    const Payout p = pay_out(200, 0);
    EXPECT_EQ(p.points, (std::vector<int>{92, 95}));
}

TEST_F(OutcomeTest, ALargeAwardLevelsUpSeveralTimesWithAPauseAfterEach) {
    // Level 1 with 20 experience; the thresholds of this species are 31, 43 and 59.
    game.party[0] = make_creature(0, {.level = 0});
    // Raises the creature twice just to confirm that the second threshold is 43. Level and
    // threshold are then put back to those of level 1.
    for (int i = 0; i < 2; ++i)
        level_up(game.party[0]);
    ASSERT_EQ(game.party[0].xp_next, 43u);
    game.party[0].level = 1;
    game.party[0].xp_next = 31;
    // One hit point makes the refill on levelling up visible.
    game.party[0].hp = 1;
    // With a single creature the pay-out ends right after slot 0, so finished can be compared with
    // the last point.
    game.party_count = 1;
    win_battle();
    game.xp_award[0] = 40;
    const Payout p = pay_out(2000, 0);
    ASSERT_EQ(p.points.size(), 40u);
    // The 11th, 23rd and 39th points reach 31, 43 and 59.
    EXPECT_EQ(p.level_ups, (std::vector<int>{p.points[10], p.points[22], p.points[38]}));
    // The lists are indexed from 0, so points[10] is the 11th point, the one that brings the first
    // new level. The next point waits 47 calls instead of the usual 3.
    EXPECT_EQ(p.points[11] - p.points[10], 47);
    EXPECT_EQ(p.points[10] - p.points[9], 3);
    const Creature& c = game.party[0];
    EXPECT_EQ(c.level, 4);
    EXPECT_EQ(c.xp, 60u);
    EXPECT_EQ(c.hp, c.max_hp);
    // All 40 points are in, 20 + 40 = 60, and the new threshold lies above that, so no level is
    // left owing.
    EXPECT_GT(c.xp_next, 60u);
    EXPECT_EQ(p.finished, p.points.back() + 3);
}

TEST_F(OutcomeTest, ACreatureAlreadyAtItsThresholdLevelsUpOnItsFirstPoint) {
    // As bought in a shop: level 0 with its experience equal to its threshold.
    game.party[0] = make_creature(0, {.level = 0});
    game.party[0].xp = 20;
    game.party[0].xp_next = 20;
    game.party_count = 1;
    win_battle();
    game.xp_award[0] = 1;
    // The point takes experience to 21 against a threshold of 20, so testing for equality after
    // adding it would miss the level. The level must also wait for the point: both have to fall on
    // the same call.
    const Payout p = pay_out(200, 0);
    EXPECT_EQ(p.level_ups, p.points);
    EXPECT_EQ(game.party[0].level, 1);
    EXPECT_EQ(game.party[0].xp, 21u);
}

TEST_F(OutcomeTest, TheWonScreen) {
    game.party_count = 2;
    win_battle();
    // Set after win_battle, as the battle's set-up and end may touch them, and chosen to match the
    // sums expected in the text.
    game.award_total = 15;
    game.money = 35;
    // Slot 0 has no award and is passed on call 93, so the arrows belong beside slot 1.
    for (int call = 0; call < 93; ++call)
        won_tick();
    ASSERT_EQ(game.player_slot, 1);
    won_draw();
    EXPECT_EQ(text(0, 21, 58), "+---------You won the battle!--------+");
    EXPECT_EQ(text(1, 22, 57), " You got 15$. Now you have 35$      ");
    EXPECT_EQ(text(22, 22, 57), "      Press Enter to continue.      ");
    EXPECT_EQ(text(24, 21, 58), "+------------------------------------+");
    // The frame is light grey on black, while the area inside it has a light grey background.
    EXPECT_EQ(cell_at(screen(), 21, 0).bg, BLACK);
    EXPECT_EQ(cell_at(screen(), 21, 0).fg, LIGHT_GREY);
    EXPECT_EQ(cell_at(screen(), 23, 1).bg, LIGHT_GREY);
    // The arrows flank the middle row of the card being paid out.
    EXPECT_EQ(char(cell_at(screen(), 23, 7).ch), '>');
    EXPECT_EQ(char(cell_at(screen(), 57, 7).ch), '<');
    // Row 3 is the middle of slot 0's card, which has already been passed and must have lost its
    // arrow.
    EXPECT_EQ(char(cell_at(screen(), 23, 3).ch), ' ');
    EXPECT_EQ(text(7, 24, 33), "|F|  Lv:1 ");
    // Slots without a creature show an empty box.
    for (int i = 2; i < PARTY_SIZE; ++i) {
        // Cards are three rows high and start every four rows from row 2, so slot 1 has its middle
        // on row 7.
        const int y = 2 + 4 * i;
        EXPECT_EQ(text(y, 24, 26), "+-+");
        EXPECT_EQ(text(y + 1, 24, 26), "| |");
        EXPECT_EQ(text(y + 2, 24, 26), "+-+");
    }
}

TEST_F(OutcomeTest, TheVersusScreen) {
    set_party(
        {make_creature(0), make_creature(1, {.level = 3}), make_creature(2), make_creature(3)});
    set_opponent({make_creature(4, {.level = 7}), make_creature(1, {.level = 12})});
    // Filling the screen with x shows what versus_draw covers: the frame spans columns 17 to 62,
    // the x beside it survives, and blanks inside it must really be drawn.
    fill_rect(g.engine, pack_cell('x', 0, 7), 0, 0, 80, 25);
    versus_draw();
    EXPECT_EQ(text(1, 28, 30), "You");
    EXPECT_EQ(text(1, 48, 52), "Enemy");
    EXPECT_EQ(text(12, 37, 42), "Versus");
    EXPECT_EQ(text(22, 28, 51), "Press Enter to continue.");
    EXPECT_EQ(text(0, 16, 17), "x+");
    EXPECT_EQ(text(0, 62, 63), "+x");
    for (int i = 0; i < PARTY_SIZE; ++i) {
        const int y = 2 + 4 * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(text(y, 22, 24), "+-+");
        EXPECT_EQ(text(y, 45, 47), "+-+");
        // Four creatures face two, so the rows without one must show an empty box and blanks where
        // the level would stand.
        EXPECT_EQ(text(y + 1, 27, 29), i < 4 ? "Lv:" : "   ");
        EXPECT_EQ(text(y + 1, 50, 52), i < 2 ? "Lv:" : "   ");
    }
    EXPECT_EQ(text(3, 45, 54), "|L|  Lv:7 ");
    // A level of two digits takes one column more than the others.
    EXPECT_EQ(text(7, 45, 55), "|F|  Lv:12 ");
    EXPECT_EQ(text(7, 22, 31), "|F|  Lv:3 ");
    EXPECT_EQ(text(19, 22, 24), "| |");
}

TEST_F(OutcomeTest, EnterReleasedOnTheVersusScreenStartsTheBattle) {
    switch_scene(versus_scene);
    key(KEY_ENTER, 1);
    EXPECT_EQ(game.current_scene.draw, versus_draw);
    // Releasing another key must not start the battle, even while Enter is held down.
    key(KEY_SPACE, 0);
    EXPECT_EQ(game.current_scene.draw, versus_draw);
    key(KEY_ENTER, 0);
    EXPECT_EQ(game.current_scene.tick, battle_tick);
    // The starting positions show that the battle's set-up ran, beyond the mere change of scene.
    EXPECT_EQ(game.player_x, 30);
    EXPECT_EQ(game.enemy_y, 4);
}

// Fourteen rows of 47 characters, compared exactly, so a change to the wording or spacing of the
// screen has to be made here too. The first row also identifies the lost screen in the encounter
// test.
const std::vector<std::string> lost_box = {
    "+-------------You lost the battle-------------+",
    "|                                             |",
    "| What a sad day, all your sparkbunnies died, |",
    "| murdered by strange people in a even        |",
    "| stranger cave...                            |",
    "| But if I was you, I would run as quickly up |",
    "| to the light, where you can maybe find      |",
    "| another life with fresh air and high places |",
    "| to stay, to live, to die...                 |",
    "| ...but that is another story                |",
    "|                                             |",
    "|      Press Enter to go back to the menu     |",
    "|                                             |",
    "+---------------------------------------------+",
};

TEST_F(OutcomeTest, TheLostBoxIsLaidOverTheBattle) {
    // The x cells stand in for the battle picture. The box may cover rows 5 to 18 and columns 17
    // to 63, and the cells just outside are checked on all four sides.
    fill_rect(g.engine, pack_cell('x', 0, 7), 0, 0, 80, 25);
    lost_enter();
    lost_draw();
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(text(5 + i, 17, 63), lost_box[i]);
        EXPECT_EQ(text(5 + i, 16, 16), "x");
        EXPECT_EQ(text(5 + i, 64, 64), "x");
    }
    EXPECT_EQ(text(4, 17, 63), std::string(47, 'x'));
    EXPECT_EQ(text(19, 17, 63), std::string(47, 'x'));
    EXPECT_EQ(cell_at(screen(), 30, 10).bg, LIGHT_GREY);
    EXPECT_EQ(cell_at(screen(), 30, 10).fg, BLACK);
}

TEST_F(OutcomeTest, LeavingTheLostScreenReleasesTheGame) {
    switch_scene(battle_scene);
    // Confirms that the battle really set up the arena; otherwise the null checks at the end would
    // prove nothing.
    ASSERT_NE(game.arena.codes, nullptr);
    switch_scene(lost_scene);
    key(KEY_ENTER, 1);
    EXPECT_EQ(game.current_scene.draw, lost_draw);
    key(KEY_ENTER, 0);
    EXPECT_EQ(game.current_scene.draw, title_draw);
    EXPECT_EQ(game.arena.codes, nullptr);
    EXPECT_EQ(game.arena.picture.data, nullptr);
}

// Whole encounters, frame by frame through the engine, from the versus screen on, in a cave
// to go back to: the loop draws the cave as soon as a key returns there.
struct EncounterTest : ::testing::Test {
    HeadlessGame g;
    Generated cave{1, 0};
    void SetUp() override {
        standard_species();
        game.current_level = &cave.level;
    }
    void TearDown() override {
        // game outlives the fixture, so the pointer is cleared before cave is destroyed and cannot
        // dangle into the next test.
        game.current_level = nullptr;
    }
    // Gives up silently after max_passes so that a stuck scene cannot hang the test; callers must
    // check afterwards that the state was reached. done is a plain function pointer, so the
    // lambdas passed cannot capture and read the global game instead.
    void run_until(bool (*done)(), uint64_t max_passes) {
        for (uint64_t i = 0; i < max_passes && !done(); ++i)
            g.passes(1);
    }
};

TEST_F(EncounterTest, AWonBattlePaysOutAndReturnsToTheCave) {
    // A strong, quick-firing player against a seeking enemy that comes into its line of fire.
    set_party({make_creature(0, {.hp = 200, .max_hp = 200, .fire_rate = 13, .attack = 9})});
    set_opponent({make_creature(2, {.level = 4, .hp = 6, .max_hp = 6, .speed = 3})});
    battle_trainer.active = 0;
    game.money = 20;
    switch_scene(versus_scene);
    g.passes(2);
    g.tap(KEY_ENTER);
    ASSERT_EQ(game.current_scene.tick, battle_tick);
    // Space stays down for the whole battle, which keeps the player firing until the scene
    // changes.
    g.press(KEY_SPACE);
    run_until([] { return game.current_scene.tick != battle_tick; }, 3000);
    ASSERT_EQ(game.current_scene.tick, won_tick);
    // Shots that reach the fainted enemy during the wait pay the reward again.
    const uint32_t reward = xp_for_level(2, 4);
    const uint32_t earned = game.award_total;
    EXPECT_GE(earned, reward);
    // The number of rewarded hits depends on timing, so the total is tested as a whole multiple of
    // the reward and not as a fixed sum.
    EXPECT_EQ(earned % reward, 0u);
    EXPECT_EQ(game.xp_award[0], earned);
    EXPECT_EQ(game.money, 20 + earned);
    g.release(KEY_SPACE);
    // Taken right after the scene change, while the first pause still holds back the points. The
    // difference at the end is therefore the entire award.
    const uint32_t xp = game.party[0].xp;
    // The limit is far higher than for the battle, since points are paid one at a time with pauses
    // between.
    run_until([] { return game.menu_cursor == 255; }, 30000);
    EXPECT_EQ(game.party[0].xp, xp + earned);
    EXPECT_EQ(screen_text(g.engine->screen, 1, 23, 30), "You got ");
    g.tap(KEY_ENTER);
    EXPECT_EQ(game.current_scene.draw, world_scene.draw);
    EXPECT_EQ(game.opponent, nullptr);
}

TEST_F(EncounterTest, ALostBattleEndsTheGameAndShowsTheTitle) {
    // With one hit point and no keys pressed during the battle, the first hit that lands decides
    // it.
    set_party({make_creature(0, {.hp = 1, .max_hp = 10})});
    // Slow enough that a hit on the fainted player does not keep postponing the end.
    set_opponent({make_creature(
        2, {.level = 4, .hp = 200, .max_hp = 200, .speed = 3, .fire_rate = 5, .attack = 9})});
    switch_scene(versus_scene);
    g.tap(KEY_ENTER);
    run_until([] { return game.current_scene.tick != battle_tick; }, 3000);
    ASSERT_EQ(game.current_scene.draw, lost_draw);
    // Lets the loop draw the lost screen before its text is read.
    g.passes(2);
    EXPECT_EQ(screen_text(g.engine->screen, 5, 17, 63), lost_box[0]);
    g.tap(KEY_ENTER);
    EXPECT_EQ(game.current_scene.draw, title_draw);
    EXPECT_EQ(game.arena.codes, nullptr);
}

} // namespace
