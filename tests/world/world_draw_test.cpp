/*
 * Compares the world screen, cell by cell, with expected text and colours for a game with a fixed
 * seed. The tests change the global game directly, run a few passes of a headless engine and read
 * characters and colours back from its screen buffer. Columns 0 to 60 are checked as map and fog,
 * columns 61 to 79 as the party panel, with the money text above it and the level name below. The
 * last test reaches the same screen from the title instead of through the fixture.
 */
#include "world/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_state.h"
#include "scenes/title.h"
#include "support/test_support.h"
#include "world/generator.h"

namespace {

// The expected rows and the fixed positions in the tests, such as the player at 21,11, hold for
// this seed only.
constexpr uint32_t SEED = 42;

// Columns 0..60 of the world screen of a new game with seed 42: the start room with the player
// on the ladder and the shop, everything else under the fog's rock pattern.
const std::vector<std::string> map_rows = {
    "       :x                                                    ",
    "                  ;                                          ",
    "                                                             ",
    "                    ,                '    ;                  ",
    "                                                .            ",
    "                      ; :       +                     ;      ",
    "                                                            *",
    "                    +-----+                              ;   ",
    "                    |.....|  ;                              :",
    "           *        |.....|                                  ",
    "                    |.....#                        + :       ",
    "             '      |@....|   .           .                  ",
    "      ;             |....$|                      ,           ",
    "                    +-----+             x                    ",
    "                                         :           :  '    ",
    "                       *:                                    ",
    "     '                  *                                    ",
    "     ;          '        :                      ,  *         ",
    "                        .                     ;              ",
    "                            ; .,                   ,      '  ",
    "               *                  ;           x +   x        ",
    "        ,         .            :     '                       ",
    "*  *   :        ;   ,      '              ;                  ",
    "           '    +                        +                   ",
    "                                                             ",
};

class WorldDrawTest : public ::testing::Test {
  protected:
    HeadlessGame g;
    void SetUp() override {
        new_game(SEED);
        switch_scene(world_scene);
    }
    // Draws the current state the way the frame loop does; two passes hold at least one frame tick.
    const CellBuffer& draw() {
        // The tests edit game behind the back of the code that would ask for a redraw, so the
        // request is made here.
        game.redraw_flag = 1;
        g.passes(2);
        // This is the engine's live buffer, not a snapshot: a reference from an earlier call shows
        // the new picture after the next draw, so check it before drawing again.
        return g.engine->screen;
    }
};

// Gives background and foreground as one string, "2/0" for background 2 and foreground 0, so a
// failed check prints both.
std::string colours(const Cell& c) {
    return std::to_string(c.bg) + "/" + std::to_string(c.fg);
}

} // namespace

TEST_F(WorldDrawTest, MapShowsOnlyTheStartRoomUnderTheFog) {
    const CellBuffer& s = draw();
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        EXPECT_EQ(screen_text(s, y, 0, 60), map_rows[size_t(y)]) << "row " << y;
    // Map and fog alike in the colours of Grass-Cave I, black on light green; the player too.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x <= 60; ++x)
            ASSERT_EQ(colours(cell_at(s, x, y)), "2/0") << x << "," << y;
    // Screen and map coordinates are the same here, with no offset or scrolling: the player's
    // position is also the cell of the '@'.
    EXPECT_EQ(cell_at(s, 21, 11).ch, '@');
    EXPECT_EQ(game.current_level->player_x, 21);
    EXPECT_EQ(game.current_level->player_y, 11);
}

TEST_F(WorldDrawTest, NameAndMoneyAreRightAligned) {
    game.money = 1234567;
    const CellBuffer& s = draw();
    // Both end columns count: the text has 18 characters and ends in column 79, so it starts in
    // column 62.
    EXPECT_EQ(screen_text(s, 0, 62, 79), "You have: 1234567$");
    EXPECT_EQ(screen_text(s, 24, 68, 79), "Grass-Cave I");
    for (int x = 62; x <= 79; ++x)
        EXPECT_EQ(colours(cell_at(s, x, 0)), "7/0");
    for (int x = 68; x <= 79; ++x)
        EXPECT_EQ(colours(cell_at(s, x, 24)), "7/0");
    // Left of the texts the fog goes on.
    EXPECT_EQ(colours(cell_at(s, 61, 0)), "2/0");
    EXPECT_EQ(colours(cell_at(s, 67, 24)), "2/0");

    // Shorter texts after longer ones: the name now starts in column 73 instead of 68, the money
    // in column 67 instead of 62. Columns 72 and 66 held text in the first picture and must be
    // back in the level's own colours.
    enter_level(7);
    game.money = 20;
    const CellBuffer& deep = draw();
    EXPECT_EQ(screen_text(deep, 24, 73, 79), "Hell II");
    EXPECT_EQ(colours(cell_at(deep, 72, 24)), "1/0");
    EXPECT_EQ(screen_text(deep, 0, 67, 79), "You have: 20$");
    EXPECT_EQ(colours(cell_at(deep, 66, 0)), "1/0");
}

TEST_F(WorldDrawTest, EachLevelIsDrawnInItsColours) {
    struct Case {
        uint8_t level;
        const char* look;
    };
    for (const Case c : {Case{0, "2/0"}, Case{2, "7/0"}, Case{4, "0/7"}, Case{6, "1/0"}}) {
        enter_level(c.level);
        const CellBuffer& s = draw();
        const Level& lv = *game.current_level;
        // Any cell of the map, revealed or not, and the fog beside it.
        EXPECT_EQ(colours(cell_at(s, 0, 12)), c.look) << int(c.level);
        EXPECT_EQ(colours(cell_at(s, 60, 12)), c.look) << int(c.level);
        // The cell beside the player is used because the player's own cell would test the player's
        // colours, not the map's.
        EXPECT_EQ(colours(cell_at(s, lv.player_x + 1, lv.player_y)), c.look) << int(c.level);
    }
}

TEST_F(WorldDrawTest, TrainersShowOnlyWhereRevealedAndThePlayerOnTop) {
    Level& lv = *game.current_level;
    // Both trainers are changed below, so the test stops here if the level has fewer.
    ASSERT_GE(lv.trainer_count, 2);
    Trainer& seen = lv.trainers[0];
    Trainer& under = lv.trainers[1];
    // Kept before the trainer is moved: at its generated position it is still covered by fog.
    const int hidden_x = seen.x, hidden_y = seen.y;
    const CellBuffer& before = draw();
    EXPECT_NE(cell_at(before, hidden_x, hidden_y).ch, '@') << "under the fog";

    // 23,9 is a floor cell of the revealed start room, which spans columns 21 to 25 and rows 8 to
    // 12.
    seen.x = 23;
    seen.y = 9;
    under.x = lv.player_x;
    under.y = lv.player_y;
    const CellBuffer& s = draw();
    EXPECT_EQ(cell_at(s, 23, 9).ch, '@');
    // Trainers and the player share the '@', so only the colours tell them apart: 1/7 for a
    // trainer, 2/0 for the player.
    EXPECT_EQ(colours(cell_at(s, 23, 9)), "1/7");
    EXPECT_EQ(cell_at(s, lv.player_x, lv.player_y).ch, '@');
    // The second trainer stands on this same cell; 1/7 here would mean it was drawn over the
    // player.
    EXPECT_EQ(colours(cell_at(s, lv.player_x, lv.player_y)), "2/0");

    // An inactive trainer is not drawn even on a revealed cell, so the floor shows again.
    seen.active = 0;
    const CellBuffer& after = draw();
    EXPECT_EQ(cell_at(after, 23, 9).ch, '.');
}

TEST_F(WorldDrawTest, TheSpottingTrainerHasAMarkAbove) {
    Level& lv = *game.current_level;
    Trainer& t = lv.trainers[0];
    t.x = 23;
    // Row 8 is the top row of the room, so the mark one row higher lands on the wall in row 7.
    t.y = 8;
    game.opponent = &t;
    const CellBuffer& s = draw();
    // Even on the wall above the room.
    EXPECT_EQ(cell_at(s, 23, 7).ch, '!');
    EXPECT_EQ(colours(cell_at(s, 23, 7)), "1/0");

    // The mark would now belong in row -1. The trainer itself is under the fog at 23,0, so the
    // whole row must look untouched.
    t.y = 0;
    const CellBuffer& top = draw();
    EXPECT_EQ(screen_text(top, 0, 0, 60), map_rows[0]) << "no mark above row 0";
    // game outlives this test, so it should not keep a pointer to one of this level's trainers.
    game.opponent = nullptr;
}

namespace {

// The party column of that game, columns 61..79 of rows 2..22: the starter Tabsugev, then
// four empty slots.
const std::vector<std::string> panel_rows = {
    "                   ", "+-+  Tabsugev      ", "|k|  (  5/  5)     ", "+-+  Lv:1 20/25    ",
    "                   ", "+-+                ", "| |                ", "+-+                ",
    "                   ", "+-+                ", "| |                ", "+-+                ",
    "                   ", "+-+                ", "| |                ", "+-+                ",
    "                   ", "+-+                ", "| |                ", "+-+                ",
    "                   ",
};

// Background colours of the same cells: grey panel, the name and letter on Light's yellow, the
// full HP bar on red.
const std::vector<std::string> panel_bg = {
    "7777777777777777777",
    "7777733333333777777",
    "7377711111111177777",
    "7777777777777777777",
};

} // namespace

TEST_F(WorldDrawTest, PartyColumnShowsACardPerCreatureAndEmptySlots) {
    const CellBuffer& s = draw();
    // The panel starts in screen row 2, hence the index y - 2: row 3, the top of the first card,
    // is panel_rows[1].
    for (int y = 2; y <= 22; ++y)
        EXPECT_EQ(screen_text(s, y, 61, 79), panel_rows[size_t(y - 2)]) << "row " << y;
    const std::vector<std::string> bg = bg_rows(s);
    // Only these rows hold the starter's card, with the name on 3 and the letter and HP bar on 3
    // and 1; the empty slots below are plain grey.
    for (int y = 2; y <= 5; ++y)
        EXPECT_EQ(bg[size_t(y)].substr(61), panel_bg[size_t(y - 2)]) << "row " << y;
    for (int y = 6; y <= 22; ++y)
        EXPECT_EQ(bg[size_t(y)].substr(61), std::string(19, '7')) << "row " << y;
    // Column 60 and the rows above and below the panel keep the fog, apart from the texts.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        EXPECT_EQ(colours(cell_at(s, 60, y)), "2/0") << "row " << y;
    // Rows 0 and 24 are left out because the money and the level name cover part of them.
    for (int y : {1, 23})
        EXPECT_EQ(bg[size_t(y)].substr(61), std::string(19, '2')) << "row " << y;
}

TEST_F(WorldDrawTest, APartyOfTwoShowsTwoCards) {
    // A copy of the starter makes the second card's text equal to the first; party_count has to be
    // raised too.
    game.party[1] = game.party[0];
    game.party_count = 2;
    const CellBuffer& s = draw();
    // Cards repeat every four rows: the first takes rows 3 to 5, the second rows 7 to 9.
    EXPECT_EQ(screen_text(s, 7, 61, 79), panel_rows[1]);
    EXPECT_EQ(screen_text(s, 8, 61, 79), panel_rows[2]);
    EXPECT_EQ(screen_text(s, 9, 61, 79), panel_rows[3]);
    // The top rows of the three slots still empty, out of five in all.
    for (int y : {11, 15, 19}) {
        EXPECT_EQ(screen_text(s, y, 61, 63), "+-+");
        EXPECT_EQ(screen_text(s, y + 1, 61, 63), "| |");
        EXPECT_EQ(screen_text(s, y + 2, 61, 63), "+-+");
    }
}

TEST(WorldScreen, ANewGameFromTheTitleShowsLevelZero) {
    HeadlessGame g;
    // A game started from the title takes its seed from this clock, so fixing it at 42 makes
    // map_rows and panel_rows valid here too.
    set_calendar_clock([] { return SEED; });
    g.tap(KEY_ENTER);
    // The seed has been taken by now. The clock is restored before the ASSERT below, which could
    // leave the test early and keep it replaced for later tests.
    set_calendar_clock(nullptr);
    g.passes(2);
    // The scene is recognised by its draw function; comparing rows makes no sense if the title is
    // still showing.
    ASSERT_EQ(game.current_scene.draw, world_draw);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        EXPECT_EQ(screen_text(g.engine->screen, y, 0, 60), map_rows[size_t(y)]) << "row " << y;
    EXPECT_EQ(screen_text(g.engine->screen, 3, 61, 79), panel_rows[1]);
}
