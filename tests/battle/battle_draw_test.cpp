/*
 * Checks what battle_draw puts into the engine's cell buffer of 80 columns by 25 rows: the arena,
 * the fighters, the shots, the side panels and the message lines. The fixture enters one battle
 * with known sides; a test then changes the global game state by hand, calls battle_draw and reads
 * cells back through the fixture's helpers. No tick is run between the change and the draw, so the
 * picture depends on the set state alone. Slot, creature pointer and species pointer of a side are
 * separate fields, so a test that swaps the active fighter has to keep them in step.
 */
#include "battle/battle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "battle/damage.h"

namespace {

struct BattleDrawTest : ::testing::Test {
    HeadlessGame g{false};
    // Species and both sides have to be in place before enter_battle, because the set-up takes its
    // fighters from them. Template 1 is the arena drawn in set_up_screen.
    void SetUp() override {
        standard_species();
        set_species(4, "Longname", 'L', LIGHT);
        set_party({make_creature(0, {.hp = 5, .max_hp = 10})});
        set_opponent({make_creature(2)});
        enter_battle(1);
    }
    const CellBuffer& screen() const {
        return g.engine->screen;
    }
    const Cell& at(int x, int y) const {
        return cell_at(screen(), x, y);
    }
    // Both ends count: columns 68 to 73 give the six letters of "Fernip". A blank stretch is
    // therefore compared with x1 - x0 + 1 spaces.
    std::string text(int y, int x0, int x1) const {
        return screen_text(screen(), y, x0, x1);
    }
    // The background comes before the foreground in the arguments. Position is added to each
    // message because one test checks many cells.
    void expect_cell(int x, int y, char ch, uint8_t bg, uint8_t fg) const {
        const Cell& c = at(x, y);
        EXPECT_EQ(char(c.ch), ch) << x << "," << y;
        EXPECT_EQ(c.bg, bg) << x << "," << y;
        EXPECT_EQ(c.fg, fg) << x << "," << y;
    }
};

// The battle on the narrow field right after set-up: Fernip (Nature, 5 of 10) against Bob
// (Darkness), the enemy's letter in light grey on black; the player's fighter faces up.
const std::vector<std::string> set_up_screen = {
    "                                                                                ",
    "                                                             +-+       Bob      ",
    "          +--------------------------------------+           |D| ( 10/ 10)      ",
    "          |......................................|           +-+                ",
    "          |..................D...................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |.................+--+.................|                              ",
    "          |...=========.....|**|.....=========...|                              ",
    "          |.................+--+.................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |......................................|                              ",
    "          |...................^..................|                              ",
    "          |......................................|           +-+    Fernip      ",
    "          +--------------------------------------+           |N| (  5/ 10)      ",
    "                                                             +-+                ",
    "                                                                                ",
};

TEST_F(BattleDrawTest, TheScreenAfterSetUp) {
    battle_draw();
    // Compares letters only, so the colours need the cell checks below.
    EXPECT_EQ(screen_rows(screen()), set_up_screen);
    // The arena in black on light grey, the cleared strips outside it light grey on black.
    expect_cell(10, 2, '+', LIGHT_GREY, BLACK);
    expect_cell(0, 0, ' ', LIGHT_GREY, BLACK);
    expect_cell(60, 0, ' ', LIGHT_GREY, BLACK);
    expect_cell(79, 24, ' ', LIGHT_GREY, BLACK);
    expect_cell(29, 4, 'D', BLACK, LIGHT_GREY);
    expect_cell(30, 20, '^', LIGHT_GREEN, BLACK);
    // Half the hit points left: four of nine cells red.
    EXPECT_EQ(bg_rows(screen())[22].substr(65, 9), "111177777");
}

TEST_F(BattleDrawTest, FightersShowTheirFacingAndElementColours) {
    set_party({make_creature(1)});
    // set_party overwrites the party array but leaves the species pointer alone, so without this
    // line the fighter would keep Fernip's colour.
    game.player_species = &game.species_table[1];
    game.player_facing = LEFT;
    battle_draw();
    expect_cell(30, 20, '<', LIGHT_RED, BLACK);
    for (auto [dir, glyph] : {std::pair{UP, '^'}, {DOWN, 'v'}, {RIGHT, '>'}}) {
        game.player_facing = dir;
        battle_draw();
        EXPECT_EQ(char(at(30, 20).ch), glyph);
    }
}

TEST_F(BattleDrawTest, FaintedFightersVanishFromTheFieldButStayInThePanel) {
    // With no hit points on either side the floor dot shows at both fighters' places, while name,
    // letter and a count of 0 remain in the panels.
    game.party[0].hp = 0;
    battle_trainer.creatures[0].hp = 0;
    battle_draw();
    EXPECT_EQ(char(at(30, 20).ch), '.');
    EXPECT_EQ(char(at(29, 4).ch), '.');
    EXPECT_EQ(text(21, 68, 73), "Fernip");
    EXPECT_EQ(char(at(62, 22).ch), 'N');
    EXPECT_EQ(text(2, 65, 73), "(  0/ 10)");
}

// Shots are drawn from the front of the list to its end and the fighters after them, so on a
// shared cell the later shot covers the earlier one and a fighter covers both.
TEST_F(BattleDrawTest, ShotsInListOrderUnderTheFighters) {
    set_party({make_creature(0), make_creature(1)});
    Creature* fire = &game.party[1];
    add_shot(Shot{true, 20, 10, UP, 0, &game.party[0]});
    // Same cell as the Nature shot before it. Light red is expected, which shows that the later
    // shot wins and that the colour follows the shooter's element, not the active fighter's.
    add_shot(Shot{true, 20, 10, UP, 0, fire});
    add_shot(Shot{false, 25, 10, UP, 0, &battle_trainer.creatures[0]});
    // Lies on the player's own cell, where the facing glyph must still be seen.
    add_shot(Shot{true, 30, 20, UP, 0, fire});
    battle_draw();
    expect_cell(20, 10, 'o', LIGHT_RED, BLACK);
    // A Darkness creature's shot is a black cell.
    expect_cell(25, 10, 'o', BLACK, BLACK);
    EXPECT_EQ(char(at(30, 20).ch), '^');
}

TEST_F(BattleDrawTest, EffectMessages) {
    game.effect_message = VERY_EFFECTIVE;
    battle_draw();
    // The text is centred on column 30: 15 characters start at 30 - 7 = 23. The range is one
    // column wider on each side to catch stray letters.
    EXPECT_EQ(text(0, 22, 38), " Very effective! ");
    expect_cell(23, 0, 'V', BLACK, LIGHT_GREY);
    game.effect_message = NOT_EFFECTIVE;
    battle_draw();
    // 14 characters also start at column 23 but end one column earlier, so the row has to be
    // cleared or the longer message would leave its last letter behind.
    EXPECT_EQ(text(0, 22, 37), " Not effective! ");
    game.effect_message = NORMAL_EFFECT;
    battle_draw();
    EXPECT_EQ(text(0, 0, 59), std::string(60, ' '));
}

TEST_F(BattleDrawTest, KnockOutLinesAreCentredUnderTheArena) {
    game.defeat_winner = &game.species_table[1];
    game.defeat_loser = &game.species_table[2];
    // This flag decides which side gets the word "your"; the names themselves come from the two
    // species pointers.
    game.defeat_by_player = true;
    battle_draw();
    // 23 characters from column 30 - 11.
    EXPECT_EQ(text(24, 18, 42), " Your Kira defeated Bob! ");
    expect_cell(19, 24, 'Y', BLACK, LIGHT_GREY);
    game.defeat_by_player = false;
    game.defeat_winner = &game.species_table[4];
    game.defeat_loser = &game.species_table[3];
    battle_draw();
    // "Longname defeated your Wavelets!" is 32 characters, from column 14.
    EXPECT_EQ(text(24, 13, 46), " Longname defeated your Wavelets! ");
}

// The active creature takes rows 1 and 2, and the others follow in slot order with two rows each,
// a fainted one included. Names end at column 73 whatever their length.
TEST_F(BattleDrawTest, TheOpponentsOthersAreListedBelowTheActiveOne) {
    set_opponent(
        {make_creature(1, {.hp = 4}), make_creature(4, {.hp = 7}), make_creature(3, {.hp = 0})});
    // Slot, creature and species are moved together, as a finished switch would leave them.
    game.enemy_slot = 1;
    game.enemy_creature = &battle_trainer.creatures[1];
    game.enemy_species = &game.species_table[4];
    battle_draw();
    EXPECT_EQ(char(at(62, 2).ch), 'L');
    EXPECT_EQ(text(1, 64, 73), "  Longname");
    EXPECT_EQ(text(2, 65, 73), "(  7/ 10)");
    EXPECT_EQ(text(3, 64, 73), "      Kira");
    EXPECT_EQ(text(4, 65, 73), "(  4/ 10)");
    EXPECT_EQ(text(5, 64, 73), "  Wavelets");
    EXPECT_EQ(text(6, 65, 73), "(  0/ 10)");
    // Three creatures fill rows 1 to 6, so row 7 must be blank.
    EXPECT_EQ(text(7, 61, 79), std::string(19, ' '));
    expect_cell(66, 1, 'L', YELLOW, BLACK);
    expect_cell(70, 3, 'K', LIGHT_RED, BLACK);
}

// The active creature keeps rows 21 and 22; each further one stands two rows higher, in slot
// order. Four others reach up to row 13, which leaves row 12 empty.
TEST_F(BattleDrawTest, ThePartysOthersAreListedUpwardsFromTheActiveOne) {
    set_party({make_creature(0, {.hp = 1}), make_creature(1, {.hp = 2}),
               make_creature(2, {.hp = 3}), make_creature(3, {.hp = 4}),
               make_creature(4, {.hp = 5})});
    battle_draw();
    EXPECT_EQ(text(21, 68, 73), "Fernip");
    EXPECT_EQ(text(22, 65, 73), "(  1/ 10)");
    EXPECT_EQ(text(19, 70, 73), "Kira");
    EXPECT_EQ(text(20, 65, 73), "(  2/ 10)");
    EXPECT_EQ(text(17, 71, 73), "Bob");
    EXPECT_EQ(text(15, 66, 73), "Wavelets");
    EXPECT_EQ(text(13, 66, 73), "Longname");
    EXPECT_EQ(text(14, 65, 73), "(  5/ 10)");
    EXPECT_EQ(text(12, 60, 79), std::string(20, ' '));

    // With slot 2 active the list skips it: slots 0 and 1 move up to rows 19 and 17, while slot 3
    // stays on row 15 because three creatures still come before or below it.
    game.player_slot = 2;
    game.player_creature = &game.party[2];
    game.player_species = &game.species_table[2];
    battle_draw();
    EXPECT_EQ(text(21, 71, 73), "Bob");
    EXPECT_EQ(text(19, 68, 73), "Fernip");
    EXPECT_EQ(text(17, 70, 73), "Kira");
    EXPECT_EQ(text(15, 66, 73), "Wavelets");
}

TEST_F(BattleDrawTest, APartyOfOneListsNoOthers) {
    battle_draw();
    // Rows 4 to 20 lie between the enemy's box, which ends on row 3, and the player's, which
    // begins on row 21.
    for (int y = 4; y <= 20; ++y)
        EXPECT_EQ(text(y, 60, 79), std::string(20, ' ')) << y;
}

// Drawing must not use up random draws, or the course of a battle would depend on how often it is
// drawn. It must not ask for another frame either.
TEST_F(BattleDrawTest, DrawingChangesNoState) {
    const uint32_t state = rng.state;
    game.redraw_flag = 0;
    battle_draw();
    EXPECT_EQ(rng.state, state);
    EXPECT_EQ(game.redraw_flag, 0);
}

} // namespace
