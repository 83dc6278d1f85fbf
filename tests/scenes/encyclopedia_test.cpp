/*
 * Compares the encyclopedia's pages with text pictures, cell by cell, and checks how keys turn
 * them. The fixture's tests call the scene's draw and key functions directly: they fill the screen
 * with dots, set the page and draw, so whatever the window leaves alone still shows as a dot.
 * Colours are checked the same way, as grids of digits. The last test goes through a started game
 * instead, with H, the arrows and frame ticks, to see the window over the real title and the page
 * kept while it is closed.
 */
#include "scenes/encyclopedia.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "support/test_support.h"

namespace {

// Columns 17 to 61, rows 0 to 23, of the first page drawn over a screen of dots: the window is
// laid over what was there, the header sits on its top border. '~' marks the tab byte.
const char* const FIRST_PAGE = R"txt(
.............................................
.+------------Encyclopedia [0/5]-----------+.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.| ~            Encyclopedia               |.
.|                                         |.
.|       Get your knowledge here!          |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.|                                         |.
.+-----------------------------------------+.
.............................................)txt";

// One page's number and its picture. The line break right after the opening bracket is not a row,
// so the first line of text is row 2 of the screen.
struct PageCase {
    uint8_t page;
    const char* rows; // the page's 20 rows, trailing blanks left out
};

// Pages 1 to 5, columns 20 to 59 and rows 2 to 21 of the screen.
const PageCase PAGES[] = {
    {1, R"txt(
           About Sparkbunnies

Sparkbunnies are small creatures, which
you can use to fight against other
Sparkbunny trainers. As the name might
imply, all Sparkbunnies have a element
which they belong to. There are Nature,
Water, Light, Stone, Fire and Darkness-
Sparkbunnies, which may have special
attack effects on Sparkbunnies from
another element (see (2)Effect Table).
Besides that every Element has stats
which get better if you level up.






)txt"},
    {2, R"txt(
             Effect-Table

N: not effective  Y: very effective

+--------+---+---+---+---+---+---+
|vAttackv| N | W | L | S | F | D |
+========+===+===+===+===+===+===+
| Nature |   | Y |   | N | N | Y |
+--------+---+---+---+---+---+---+
| Water  | N |   | Y |   | Y |   |
+--------+---+---+---+---+---+---+
| Light  |   | N |   | N |   | Y |
+--------+---+---+---+---+---+---+
| Stone  | Y |   | Y |   | N | N |
+--------+---+---+---+---+---+---+
| Fire   | Y | N |   | Y |   | Y |
+--------+---+---+---+---+---+---+
|Darkness| N |   | N | Y | N |   |
+--------+---+---+---+---+---+---+
)txt"},
    {3, R"txt(
            About the World

In the world you'll find these things:
 @ - This is you(green) or another
     trainer(red)... equally disgusting
 H - This is a ladder to the next
     higher level, but dare to go out
     of this cave.
 O - This is a trapdoor to the next
     deeper level. Your everytime goal
 $ - Near the ladder you will always
     have a shop (see(3)About the shop)







)txt"},
    {4, R"txt(
            About the shop

In the shop you can heal your
Sparkbunnies or buy additional ones.
You can gain money for paying stuff by
compete against other trainers.













)txt"},
    {5, R"txt(
            About fighting

Shoot your enemy while don't get shot
by the enemy. With [1]-[5] you can
switch between your Sparkbunnies.
With [Space] you can shoot, but if you
hold [Space] down you always shoot in
the direction you faced when pressing
the [Space] button down. So you can
avoid projectiles and shoot in the
right direction at one time.








)txt"},
};

// A block of one repeated character, used as the expected value for dots and for colour digits
// alike.
std::vector<std::string> rows_of(char c, int width, int height) {
    return std::vector<std::string>(size_t(height), std::string(size_t(width), c));
}

struct Encyclopedia : ::testing::Test {
    HeadlessGame g;
    Encyclopedia() : g(false) {}
    // Fills the whole 80 by 25 screen before each draw, so nothing of a page drawn earlier can
    // pass for part of this one.
    void draw_page(uint8_t page) {
        fill_rect(g.engine, pack_cell('.', LIGHT_BLUE, YELLOW), 0, 0, 80, 25);
        game.encyclopedia_page = page;
        encyclopedia_draw();
    }
    std::vector<std::string> rows() const {
        return screen_rows(g.engine->screen);
    }
};

TEST_F(Encyclopedia, FirstPageOverTheScreenBeneath) {
    draw_page(0);
    const CellBuffer& s = g.engine->screen;
    auto want = fixture_rows(FIRST_PAGE, 45);
    // The tab stands at column 3 of the picture, which is screen column 17 + 3 = 20, in row 10.
    want[10][3] = '\t';
    EXPECT_EQ(crop(rows(), 17, 0, 45, 24), want);
    // The page's two zero bytes are not drawn: the window's blanks stay under them.
    EXPECT_EQ(cell_at(s, 58, 21).ch, ' ');
    EXPECT_EQ(cell_at(s, 59, 21).ch, ' ');

    // Both grids start as the fill's colours everywhere, 4 behind and 3 in front; then the window
    // is cut in, 43 columns from column 18 in rows 1 to 22.
    std::vector<std::string> bg = rows_of('4', 80, 25);
    std::vector<std::string> fg = rows_of('3', 80, 25);
    for (int y = 1; y <= 22; ++y) {
        bg[size_t(y)].replace(18, 43, 43, '7');
        fg[size_t(y)].replace(18, 43, 43, '0');
    }
    EXPECT_EQ(bg_rows(s), bg);
    EXPECT_EQ(fg_rows(s), fg);
    // Nothing left or right of the window is touched.
    EXPECT_EQ(crop(rows(), 0, 0, 17, 25), rows_of('.', 17, 25));
    EXPECT_EQ(crop(rows(), 62, 0, 18, 25), rows_of('.', 18, 25));
    EXPECT_EQ(rows()[24], std::string(80, '.'));
}

TEST_F(Encyclopedia, EveryOtherPageWithItsNumberInTheHeader) {
    for (const PageCase& c : PAGES) {
        draw_page(c.page);
        const auto r = rows();
        // The crop lies inside the border and its margin, so it holds the page's text alone; the
        // header is checked apart from it.
        EXPECT_EQ(crop(r, 20, 2, 40, 20), fixture_rows(c.rows, 40)) << int(c.page);
        const std::string header = "Encyclopedia [" + std::to_string(c.page) + "/5]";
        // 13 characters of border, 18 of title and 12 of border make the window's 43. The title
        // therefore starts at column 18 + 13 = 31, where the last test looks for it.
        EXPECT_EQ(r[1].substr(18, 43), "+------------" + header + "-----------+") << int(c.page);
        EXPECT_EQ(crop(bg_rows(g.engine->screen), 18, 1, 43, 22), rows_of('7', 43, 22));
        EXPECT_EQ(crop(fg_rows(g.engine->screen), 18, 1, 43, 22), rows_of('0', 43, 22));
    }
}

// The page shown, the key released, and the page expected after it.
struct KeyCase {
    uint8_t from;
    KeyCode key;
    uint8_t to;
};

TEST_F(Encyclopedia, ArrowReleasesPageBothWaysWithWrap) {
    // Up and Left go back, Down and Right go on, over the six pages 0 to 5: back from 0 is 5, and
    // on from 5 is 0. Rows with equal pages are keys that must leave the page alone.
    const KeyCase cases[] = {
        {0, KEY_UP, 5},    {0, KEY_LEFT, 5},  {3, KEY_UP, 2},     {3, KEY_LEFT, 2},
        {5, KEY_DOWN, 0},  {5, KEY_RIGHT, 0}, {2, KEY_DOWN, 3},   {2, KEY_RIGHT, 3},
        {2, KEY_ENTER, 2}, {2, KEY_SPACE, 2}, {4, KEY_ESCAPE, 4},
    };
    for (const KeyCase& c : cases) {
        game.encyclopedia_page = c.from;
        game.redraw_flag = 0;
        encyclopedia_key(c.key, 0);
        EXPECT_EQ(game.encyclopedia_page, c.to) << int(c.from) << " key " << int(c.key);
        // A redraw is wanted just where the page changes; a key without effect must not cost a
        // frame.
        EXPECT_EQ(game.redraw_flag, c.from != c.to ? 1 : 0) << int(c.from) << " key " << int(c.key);
    }
}

TEST_F(Encyclopedia, PressesDoNothing) {
    for (KeyCode k : std::vector<KeyCode>{KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}) {
        // Page 2 has a neighbour on both sides, so a turn either way would show.
        game.encyclopedia_page = 2;
        game.redraw_flag = 0;
        encyclopedia_key(k, 1);
        EXPECT_EQ(game.encyclopedia_page, 2) << int(k);
        EXPECT_EQ(game.redraw_flag, 0) << int(k);
    }
}

TEST(EncyclopediaInGame, LaidOverTheTitleAndReopensAtTheLastPage) {
    HeadlessGame g;
    g.tap(KEY_H);
    g.ticks(1);
    auto rows = screen_rows(g.engine->screen);
    EXPECT_EQ(rows[1].substr(31, 18), "Encyclopedia [0/5]");
    // Columns 0 to 16 lie left of the window, so they must still hold the title's own top border.
    EXPECT_EQ(rows[0].substr(0, 17), "+----------------") << "the title stays around the window";

    // The frame after the press still shows page 0, as only the release turns the page; Left then
    // wraps it to 5.
    g.press(KEY_LEFT);
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen)[1].substr(31, 18), "Encyclopedia [0/5]");
    g.release(KEY_LEFT);
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen)[1].substr(31, 18), "Encyclopedia [5/5]");

    // The first stroke closes the encyclopedia and the second opens it again, with the page still
    // at 5.
    g.tap(KEY_H);
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen)[1].substr(0, 22), "| Hi there Adventurer,");
    g.tap(KEY_H);
    g.ticks(1);
    rows = screen_rows(g.engine->screen);
    EXPECT_EQ(rows[1].substr(31, 18), "Encyclopedia [5/5]");
    // The first text row is checked as well as the header, so the number and the page drawn must
    // agree.
    EXPECT_EQ(rows[2].substr(20, 40), "            About fighting              ");
}

} // namespace
