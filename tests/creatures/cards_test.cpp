/*
 * Draws creature cards onto a headless 80 by 25 screen and compares characters, backgrounds and
 * foregrounds with expected pictures. The fixture resets the global game and generator and paints
 * a backdrop, so cells that a card leaves alone can be told from those it writes. Region cuts the
 * same rectangle out of the three layers as strings, with one character per column. Some tests use
 * the generated starter, while others build a species or creature by hand to reach a chosen name,
 * level or hit point value.
 */
#include "creatures/cards.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "creatures/species.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "support/test_support.h"

namespace {

// Untouched cells show as '.', light grey on black, so that every written cell stands out.
constexpr uint32_t BACKDROP = pack_cell('.', 0, 7);

struct CardsTest : ::testing::Test {
    HeadlessGame headless_game{false};
    // The order matters: assigning a fresh GameState overwrites game.engine, so the pointer is set
    // again before fill_rect draws through it. Generator state 1 gives the species of the first
    // game, which the expected pictures depend on.
    void SetUp() override {
        game = GameState{};
        game.engine = headless_game.engine;
        rng.state = 1;
        fill_rect(game.engine, BACKDROP, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    const CellBuffer& screen() const {
        return game.engine->screen;
    }

    // Characters, backgrounds and foregrounds of the rows y0..y1, columns x0..x1.
    struct Region {
        std::vector<std::string> text, bg, fg;
    };
    // Both corners are inclusive, hence the + 1 in the lengths: columns 23 to 55 give strings of
    // 33 characters. In bg and fg a character is the colour digit of its column.
    Region region(int x0, int y0, int x1, int y1) const {
        Region r;
        const std::vector<std::string> bg = bg_rows(screen());
        const std::vector<std::string> fg = fg_rows(screen());
        for (int y = y0; y <= y1; ++y) {
            r.text.push_back(screen_text(screen(), y, x0, x1));
            r.bg.push_back(bg[y].substr(x0, x1 - x0 + 1));
            r.fg.push_back(fg[y].substr(x0, x1 - x0 + 1));
        }
        return r;
    }
    // Packs a cell back into one number, with the character in the low byte, the background above
    // it and the foreground above that, and compares it with BACKDROP. A cell drawn with exactly
    // the backdrop's values would not be counted.
    int changed_cells() const {
        int n = 0;
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
            const Cell& c = screen().cells[i];
            n += (c.ch | c.bg << 8 | c.fg << 16) != BACKDROP;
        }
        return n;
    }
};

// The starting creature of the first game after program start, as a new game makes it.
Creature first_starter() {
    // Must come before the draw below, as it fills the table and moves the generator on. From
    // state 1 the next draw modulo SPECIES_COUNT is 8, which is Tabsugev.
    generate_species();
    Creature c = game.species_table[rng_draw() % SPECIES_COUNT].base;
    // level_up leaves xp alone, so the experience is paid up by hand. This is why the card shows
    // 20/25 at level 1: 20 was the price of level 1 and 25 is the price of level 2.
    c.xp = c.xp_next;
    level_up(c);
    return c;
}

Creature creature_with_hp(uint8_t hp, uint8_t max_hp) {
    Creature c{};
    c.hp = hp;
    c.max_hp = max_hp;
    return c;
}

TEST_F(CardsTest, StatsCardOfTheFirstStarter) {
    const Creature c = first_starter();
    draw_card_stats(c, 24, 2);
    // Takes one cell of margin to the left of the card and one row above and below it, so that
    // writing outside the card there shows up as a missing dot.
    const Region r = region(23, 1, 55, 5);
    const std::string blank_text(33, '.'), blank_bg(33, '0'), blank_fg(33, '7');
    EXPECT_EQ(r.text, (std::vector<std::string>{
                          blank_text,
                          ".+-+..Tabsugev.(  5/  5).........",
                          ".|k|..Lv:1 - 20/25...............",
                          ".+-+..ATT:1-2(1) DEF:1 SPEED:1...",
                          blank_text,
                      }));
    EXPECT_EQ(r.bg, (std::vector<std::string>{
                        blank_bg,
                        "077700333333330111111111000000000",
                        "073700777777777777000000000000000",
                        "077700777777777777777777777777000",
                        blank_bg,
                    }));
    EXPECT_EQ(r.fg, (std::vector<std::string>{
                        blank_fg,
                        "700077000000007000000000777777777",
                        "700077000000000000777777777777777",
                        "700077000000000000000000000000777",
                        blank_fg,
                    }));
}

// The red share is 9 * hp / max_hp cut down to a whole number of cells: 5 of 10 gives 4.5 and so
// 4, and 17 of 123 gives 1.24 and so 1. A max_hp of 0 must give no red, and 255 of 255 needs a
// product of 2295, far past 8 bits.
TEST_F(CardsTest, HpBarDigitsAndRedShare) {
    struct Case {
        uint8_t hp, max_hp;
        const char* text;
        int red;
    };
    const Case cases[] = {
        {0, 5, "(  0/  5)", 0},     {5, 5, "(  5/  5)", 9},     {17, 123, "( 17/123)", 1},
        {5, 10, "(  5/ 10)", 4},    {100, 105, "(100/105)", 8}, {0, 0, "(  0/  0)", 0},
        {255, 255, "(255/255)", 9}, {105, 200, "(105/200)", 4}, {9, 10, "(  9/ 10)", 8},
    };
    for (const Case& k : cases) {
        // Repaints the backdrop, because the cases draw in the same place and the count of changed
        // cells below must belong to this case alone.
        fill_rect(game.engine, BACKDROP, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        draw_hp_bar(creature_with_hp(k.hp, k.max_hp), 10, 7);
        const Region r = region(10, 7, 18, 7);
        EXPECT_EQ(r.text[0], k.text);
        EXPECT_EQ(r.bg[0], std::string(k.red, '1') + std::string(9 - k.red, '7')) << k.text;
        EXPECT_EQ(r.fg[0], std::string(9, '0')) << k.text;
        EXPECT_EQ(changed_cells(), 9) << k.text;
    }
}

// The bar is nine cells wide. At column 75 its first five fit, at column -4 its last five do, and
// row 25 lies just below the screen, so ten cells change in total.
TEST_F(CardsTest, HpBarClipsAtTheScreenEdges) {
    draw_hp_bar(creature_with_hp(5, 10), 75, 24);
    EXPECT_EQ(screen_text(screen(), 24, 75, 79), "(  5/");
    draw_hp_bar(creature_with_hp(5, 10), -4, 0);
    EXPECT_EQ(screen_text(screen(), 0, 0, 4), "/ 10)");
    draw_hp_bar(creature_with_hp(5, 10), 0, 25);
    EXPECT_EQ(changed_cells(), 10);
}

// A name ends in column x + 12 whatever its length, clear of the box.
TEST_F(CardsTest, NameIsRightAlignedBesideTheBox) {
    struct Case {
        const char* name;
        // The first column of the name, 12 - length + 1 for a card at x = 0: "Udi" starts at 10
        // and "Tabsugev" at 5.
        int first;
    };
    for (Case k : {Case{"Udi", 10}, Case{"Tabsugev", 5}, Case{"Lali", 9}}) {
        fill_rect(game.engine, BACKDROP, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        Species& s = game.species_table[3];
        // Clears the whole array, so that no letters of the previous case remain behind the
        // terminator of a shorter name.
        std::memset(s.name, 0, sizeof s.name);
        std::strcpy(s.name, k.name);
        s.glyph = 'Q';
        s.element = DARKNESS;
        Creature c{};
        c.species = 3;
        draw_card_level(c, 0, 4);
        const int n = int(std::strlen(k.name));
        const Region r = region(0, 4, 14, 4);
        EXPECT_EQ(r.text[0], "+-+" + std::string(k.first - 3, '.') + k.name + "..") << k.name;
        EXPECT_EQ(r.bg[0].substr(k.first, n), std::string(n, '0')) << k.name;
        EXPECT_EQ(r.fg[0].substr(k.first, n), std::string(n, '7')) << k.name;
        // The box covers columns 0 to 2 and rows 4 to 6, so its middle, where the glyph goes, is
        // (1, 5).
        const Cell& glyph = cell_at(screen(), 1, 5);
        EXPECT_EQ(glyph.ch, 'Q');
        EXPECT_EQ(glyph.bg, 0);
        EXPECT_EQ(glyph.fg, 7);
    }
}

TEST_F(CardsTest, LevelAndHpCardsLayout) {
    const Creature c = first_starter();
    draw_card_level(c, 0, 0);
    draw_card_hp(c, 0, 4);
    EXPECT_EQ(region(0, 0, 14, 6).text, (std::vector<std::string>{
                                            "+-+..Tabsugev..",
                                            "|k|..Lv:1......",
                                            "+-+............",
                                            "...............",
                                            "+-+..Tabsugev..",
                                            "|k|..(  5/  5).",
                                            "+-+............",
                                        }));
    EXPECT_EQ(region(5, 1, 8, 1).bg[0], "7777");
    EXPECT_EQ(region(5, 5, 13, 5).bg[0], "111111111");
}

// Experience is printed whole, beyond the range of the 8-bit level.
TEST_F(CardsTest, XpCardPrintsWholeNumbers) {
    Species& middle = game.species_table[0];
    const float weights[STAT_COUNT] = {0.5f, 0.5f, 0.5f, 0.5f, 0.33333334f, 0.5f};
    std::memcpy(middle.weights, weights, sizeof weights);
    middle.growth = 2.8333333f;
    std::strcpy(middle.name, "Mid");
    middle.glyph = 'M';
    Creature c{};
    c.level = 255; // wraps to the level-0 template on the first level-up
    level_up(c);
    for (int i = 0; i < 11; ++i) {
        c.xp = c.xp_next;
        level_up(c);
    }
    // Set after the last level_up, which would have filled hp up to max_hp again. With 7 of 18 the
    // bar gets 9 * 7 / 18 = 3.5, so 3 red cells.
    c.hp = 7;
    draw_card_xp(c, 40, 10);
    EXPECT_EQ(region(40, 10, 59, 12).text, (std::vector<std::string>{
                                               "+-+.......Mid.......",
                                               "|M|..(  7/ 18)......",
                                               "+-+..Lv:11 281/329..",
                                           }));
    EXPECT_EQ(region(45, 11, 53, 11).bg[0], "111777777");
}

// The middle of the box is a space and not the backdrop's dot, which shows that the slot
// overwrites whatever was there.
TEST_F(CardsTest, EmptySlotIsABlankBox) {
    draw_empty_slot(5, 5);
    const Region r = region(4, 4, 8, 8);
    EXPECT_EQ(r.text, (std::vector<std::string>{".....", ".+-+.", ".| |.", ".+-+.", "....."}));
    EXPECT_EQ(r.bg, (std::vector<std::string>{"00000", "07770", "07770", "07770", "00000"}));
    EXPECT_EQ(r.fg, (std::vector<std::string>{"77777", "70007", "70007", "70007", "77777"}));
}

} // namespace
