/*
 * Drives the shop through its enter, key and draw functions and checks the money, party, stock,
 * prices, cursor and screen cells they leave behind. The first fixture builds the global game
 * state by hand: set_up fills it and then calls shop_enter, which works out the prices that the
 * key and drawing tests rely on. Cursor and prices share one numbering: 0 heals all, 1 to 5 heal
 * one party slot, 6 to 10 buy an offer, and 11, which has no price, leaves. The second fixture
 * starts a real game and walks into the shop, to check what is drawn beside the window.
 */
#include "shop/shop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/direction.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using Prices = std::array<uint32_t, SHOP_PRICE_COUNT>;

// Current hit points come first, so {3, 8} in the tables below is a creature that lacks 5.
struct Hp {
    uint8_t hp;
    uint8_t max_hp;
};

// Fields not set here are zero, so a creature is of species 0 until a test says otherwise. For an
// offer, xp is also its price.
Creature creature(Hp h, uint32_t xp = 25, uint8_t level = 1) {
    Creature c{};
    c.max_hp = h.max_hp;
    c.hp = h.hp;
    c.level = level;
    c.xp = xp;
    c.xp_next = xp + 10;
    return c;
}

// A game state built by hand: a party, money and the current level's stock (priced by xp).
struct Shop : ::testing::Test {
    HeadlessGame g{false};
    // game.current_level points at this member, so the shop reads and changes it directly and the
    // tests can look at the result here.
    Level level{};

    // Party, stock, money and level must be in place before shop_enter, since the prices are
    // computed from them. Offer j gets 10 + j hit points and level 2 + j, so it can be recognised
    // after it moves: the second offer has 11 hit points and level 3. Only the slots listed are
    // written; older contents stay in the slots beyond the two counts.
    void set_up(const std::vector<Hp>& party, const std::vector<uint32_t>& stock, uint32_t money) {
        for (size_t i = 0; i < party.size(); ++i)
            game.party[i] = creature(party[i]);
        game.party_count = uint8_t(party.size());
        for (size_t j = 0; j < stock.size(); ++j)
            level.stock[j] = creature({uint8_t(10 + j), uint8_t(10 + j)}, stock[j], uint8_t(2 + j));
        level.stock_count = uint8_t(stock.size());
        game.money = money;
        game.current_level = &level;
        shop_enter();
    }
    // Copies the raw array into a std::array, so that a whole price list can be compared with one
    // ==.
    Prices prices() const {
        Prices p;
        std::memcpy(p.data(), level.shop_prices, sizeof level.shop_prices);
        return p;
    }
    // The xp values tell the offers apart, so this list shows both which offers are left and their
    // order.
    std::vector<uint32_t> stock_xp() const {
        std::vector<uint32_t> xp;
        for (int j = 0; j < level.stock_count; ++j)
            xp.push_back(level.stock[j].xp);
        return xp;
    }
    std::vector<int> party_hp() const {
        std::vector<int> hp;
        for (int i = 0; i < game.party_count; ++i)
            hp.push_back(game.party[i].hp);
        return hp;
    }
    // The 0 marks a key release, which is what the shop acts on. The redraw flag is cleared first,
    // so a flag found set afterwards was set by this key.
    void release(KeyCode code) {
        game.redraw_flag = 0;
        shop_key(code, 0);
    }
};

struct EnterCase {
    const char* name;
    std::vector<Hp> party;
    std::vector<uint32_t> stock;
    Prices want;
};

// A heal price is the number of hit points missing, and slot 0 is their sum. In the third case the
// five creatures lack 5, 10, 0, 1 and 5, which makes 21; the three offers follow at their xp, and
// the unused slots are 0. Price lists written shorter than eleven are filled up with zeros.
TEST_F(Shop, EnteringRecomputesTheElevenPrices) {
    const EnterCase cases[] = {
        {"fresh party", {{5, 5}}, {}, {}},
        {"3 of 8 hit points", {{3, 8}}, {}, {5, 5}},
        {"whole party and stock",
         {{3, 8}, {0, 10}, {7, 7}, {1, 2}, {250, 255}},
         {20, 33, 120},
         {21, 5, 10, 0, 1, 5, 20, 33, 120, 0, 0}},
        {"full stock", {{5, 5}}, {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5}},
    };
    for (const EnterCase& c : cases) {
        // Junk prices and a cursor of 9 make it visible if entering leaves a slot or the cursor
        // untouched. The last case also runs with the previous case's wounded creatures still in
        // party slots 1 to 4, so their zero prices show that party_count is respected.
        std::memset(level.shop_prices, 0xab, sizeof level.shop_prices);
        game.menu_cursor = 9;
        set_up(c.party, c.stock, 20);
        EXPECT_EQ(prices(), c.want) << c.name;
        EXPECT_EQ(game.menu_cursor, 0u) << c.name;
    }
}

TEST_F(Shop, SwitchingToTheShopEntersIt) {
    set_up({{3, 8}}, {20}, 20);
    game.menu_cursor = 4;
    // Changed after set_up has already priced the heal at 5, so the 7 expected below (8 - 1) can
    // only come from prices computed again by the switch.
    game.party[0].hp = 1;
    switch_scene(shop_scene);
    EXPECT_EQ(game.menu_cursor, 0u);
    EXPECT_EQ(prices(), (Prices{7, 7, 0, 0, 0, 0, 20}));
}

// One press of Enter: the state before, the selected entry and the state after. Rows that end at
// refused leave the remaining fields at their defaults, which the test then does not read.
struct ActionCase {
    const char* name;
    std::vector<Hp> party;
    std::vector<uint32_t> stock;
    uint32_t money;
    uint32_t cursor;
    // Expected afterwards; a refused action expects the state it started with.
    bool refused;
    uint32_t money_after = 0;
    std::vector<int> hp_after = {};
    std::vector<uint32_t> stock_after = {};
    Prices prices_after = {};
};

// Healing one of {3, 8} and {6, 10} costs 5, so 20 becomes 15 and the prices become {4, 0, 4}.
// Healing all three wounded costs 5 + 4 + 3 = 12 and leaves 8. Having exactly the price is enough;
// one less is refused, as are an empty slot and a sixth creature. A bought offer goes to the end
// of the party and the later offers move up: buying the middle of 10, 12 and 14 leaves 10 and 14.
const ActionCase ACTIONS[] = {
    {"heal a fresh party for nothing",
     {{5, 5}},
     {30},
     20,
     0,
     false,
     20,
     {5},
     {30},
     {0, 0, 0, 0, 0, 0, 30}},
    {"heal one", {{3, 8}, {6, 10}}, {}, 20, 1, false, 15, {8, 6}, {}, {4, 0, 4}},
    {"heal the second", {{3, 8}, {6, 10}}, {}, 20, 2, false, 16, {3, 10}, {}, {5, 5, 0}},
    {"heal one with its exact price", {{3, 8}}, {}, 5, 1, false, 0, {8}, {}, {0, 0}},
    {"heal one too dear", {{3, 8}}, {}, 4, 1, true},
    {"heal an empty slot", {{3, 8}}, {}, 20, 2, true},
    {"heal all",
     {{3, 8}, {6, 10}, {0, 3}},
     {12},
     20,
     0,
     false,
     8,
     {8, 10, 3},
     {12},
     {0, 0, 0, 0, 0, 0, 12}},
    {"heal all too dear", {{3, 8}, {6, 10}}, {}, 8, 0, true},
    {"buy the first of three",
     {{5, 5}},
     {10, 12, 14},
     20,
     6,
     false,
     10,
     {5, 10},
     {12, 14},
     {0, 0, 0, 0, 0, 0, 12, 14, 0, 0, 0}},
    {"buy the middle of three",
     {{5, 5}},
     {10, 12, 14},
     20,
     7,
     false,
     8,
     {5, 11},
     {10, 14},
     {0, 0, 0, 0, 0, 0, 10, 14, 0, 0, 0}},
    {"buy the last offer",
     {{5, 5}},
     {10, 12, 14},
     20,
     8,
     false,
     6,
     {5, 12},
     {10, 12},
     {0, 0, 0, 0, 0, 0, 10, 12, 0, 0, 0}},
    {"buy the only offer with all the money", {{5, 5}}, {20}, 20, 6, false, 0, {5, 10}, {}, {}},
    {"buy with a full party", {{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}, {10}, 100, 6, true},
    {"buy with too little money", {{5, 5}}, {21}, 20, 6, true},
    {"buy from an empty slot", {{5, 5}}, {10}, 20, 7, true},
};

TEST_F(Shop, EnterActsOnTheSelectedEntry) {
    for (const ActionCase& c : ACTIONS) {
        // Wipes the stock and prices of the previous row. The assignment keeps the same object, so
        // game.current_level stays valid.
        level = Level{};
        game.party_count = 0;
        set_up(c.party, c.stock, c.money);
        game.menu_cursor = c.cursor;
        // Taken after set_up, so a refused action is compared with the state that shop_enter left,
        // prices included.
        const Prices prices_before = prices();
        const std::vector<int> hp_before = party_hp();
        const std::vector<uint32_t> stock_before = stock_xp();

        release(KEY_ENTER);
        // Enter asks for a redraw and leaves the cursor where it is whether the action is carried
        // out or refused, even when the selected offer has just been sold.
        EXPECT_EQ(game.redraw_flag, 1) << c.name;
        EXPECT_EQ(game.menu_cursor, c.cursor) << c.name;
        if (c.refused) {
            EXPECT_EQ(game.money, c.money) << c.name;
            EXPECT_EQ(party_hp(), hp_before) << c.name;
            EXPECT_EQ(stock_xp(), stock_before) << c.name;
            EXPECT_EQ(prices(), prices_before) << c.name;
            continue;
        }
        EXPECT_EQ(game.money, c.money_after) << c.name;
        EXPECT_EQ(party_hp(), c.hp_after) << c.name;
        EXPECT_EQ(stock_xp(), c.stock_after) << c.name;
        EXPECT_EQ(prices(), c.prices_after) << c.name;
    }
}

TEST_F(Shop, ABoughtCreatureJoinsAtTheEndOfThePartyWhole) {
    set_up({{5, 5}, {2, 9}}, {10, 12, 14}, 50);
    // A copy, not a reference: the purchase moves the third offer into stock[1], and the
    // comparison would then be made with the wrong creature.
    const Creature offer = level.stock[1];
    game.menu_cursor = 7;
    release(KEY_ENTER);
    ASSERT_EQ(game.party_count, 3);
    EXPECT_EQ(game.party[2].hp, offer.hp);
    EXPECT_EQ(game.party[2].max_hp, offer.max_hp);
    EXPECT_EQ(game.party[2].level, offer.level);
    EXPECT_EQ(game.party[2].xp, offer.xp);
    EXPECT_EQ(game.party[2].xp_next, offer.xp_next);
    // The offer that moved up is the old third one, whole.
    EXPECT_EQ(level.stock[1].level, 4);
    EXPECT_EQ(level.stock[1].xp, 14u);
}

TEST_F(Shop, LeaveGoesBackToTheWorld) {
    set_up({{5, 5}}, {}, 20);
    switch_scene(shop_scene);
    // Set after the switch, because entering the shop puts the cursor back to 0.
    game.menu_cursor = 11;
    release(KEY_ENTER);
    // A scene is recognised here by its draw and key functions.
    EXPECT_TRUE(game.current_scene.draw == world_scene.draw &&
                game.current_scene.key == world_scene.key);
    EXPECT_EQ(game.money, 20u);
}

struct CursorCase {
    uint32_t from;
    KeyCode key;
    uint32_t to;
};

// The cursor is unsigned, so going up from 0 has to give 11 and not wrap to a huge number. The
// steps between 5 and 6 cross from healing to buying, and the step from 10 reaches the entry
// without a price.
TEST_F(Shop, CursorMovesOverTwelveEntriesAndWrapsBothWays) {
    set_up({{5, 5}}, {}, 20);
    const CursorCase cases[] = {
        {0, KEY_UP, 11},  {11, KEY_DOWN, 0}, {0, KEY_DOWN, 1},
        {5, KEY_DOWN, 6}, {6, KEY_UP, 5},    {10, KEY_DOWN, 11},
    };
    for (const CursorCase& c : cases) {
        game.menu_cursor = c.from;
        release(c.key);
        EXPECT_EQ(game.menu_cursor, c.to) << c.from << " key " << int(c.key);
        EXPECT_EQ(game.redraw_flag, 1);
    }
}

TEST_F(Shop, PressesAndOtherKeysDoNothing) {
    set_up({{3, 8}}, {10}, 20);
    const Prices before = prices();
    // Entries 0 and 6 cost 5 and 10, both within the 20 money, so a press of Enter that was acted
    // on would show in the money and prices checked at the end.
    for (uint32_t cursor : {0u, 6u, 11u}) {
        for (KeyCode k : std::vector<KeyCode>{KEY_UP, KEY_DOWN, KEY_ENTER}) {
            game.menu_cursor = cursor;
            // Cleared by hand because shop_key is called directly here, with 1 for a press,
            // instead of through release.
            game.redraw_flag = 0;
            shop_key(k, 1);
            EXPECT_EQ(game.menu_cursor, cursor);
            EXPECT_EQ(game.redraw_flag, 0);
        }
        for (KeyCode k : std::vector<KeyCode>{KEY_SPACE, KEY_LEFT, KEY_RIGHT, KEY_ESCAPE}) {
            game.menu_cursor = cursor;
            release(k);
            EXPECT_EQ(game.menu_cursor, cursor);
            EXPECT_EQ(game.redraw_flag, 0);
        }
    }
    EXPECT_EQ(prices(), before);
    EXPECT_EQ(game.money, 20u);
    EXPECT_EQ(game.party_count, 1);
}

// Columns 17 to 62 of the screen with two party creatures (3 of 8 and 6 of 10 hit points),
// three offers of levels 2 to 4 priced 10, 12 and 14, 20 money, and the second offer selected,
// drawn over a screen of dots.
const char* const SHOP_SCREEN = R"txt(
.+----------------Shop - 20$----------------+.
.|  [Heal all 9$]                           |.
.|  +-+       Bun         +-+   Sparkle     |.
.|  |b|  (  3/  8)        |s|  Lv:2         |.
.|  +-+ [Heal 5$]         +-+ [Buy 10$]     |.
.|                                          |.
.|  +-+   Sparkle         +-+       Bun     |.
.|  |s|  (  6/ 10)        |b|  Lv:3         |.
.|  +-+ [Heal 4$]         +-+ [Buy 12$]     |.
.|                                          |.
.|  +-+                   +-+   Sparkle     |.
.|  | |                   |s|  Lv:4         |.
.|  +-+ [Heal 0$]         +-+ [Buy 14$]     |.
.|                                          |.
.|  +-+                   +-+               |.
.|  | |                   | |               |.
.|  +-+ [Heal 0$]         +-+ [Buy 0$]      |.
.|                                          |.
.|  +-+                   +-+               |.
.|  | |                   | |               |.
.|  +-+ [Heal 0$]         +-+ [Buy 0$]      |.
.|                                          |.
.|               [Leave shop]               |.
.|                                          |.
.+------------------------------------------+.)txt";
// One background colour digit per cell of SHOP_SCREEN. The 6 in the outer columns is the fill
// showing beside the window. Names and glyphs carry their element's colour, 2 for Bun and 4 for
// Sparkle. The 1s are a health bar behind the nine characters of the hit points: 3 of 8 gives 9 *
// 3 / 8 = 3.375, so 3 cells, and 6 of 10 gives 5.4, so 5.
const char* const SHOP_BG = R"txt(
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777722277777777777777744444447777776
6777727771117777777777777774777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777444444477777777777777777772227777776
6777747771111177777777777772777777777777777776
6777777777777777777777777777770000000007777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777744444447777776
6777777777777777777777777774777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776
6777777777777777777777777777777777777777777776)txt";
// Foreground digits for the same cells. The selected "[Buy 12$]" has its colours swapped: 7 on 0
// over its nine cells, where the rest of the window has 0 as its foreground.
const char* const SHOP_FG = R"txt(
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000007777777770000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003
3000000000000000000000000000000000000000000003)txt";

// Writes into the global species table that the cards take names, glyphs and colours from. strcpy
// does not check the length, so name has to fit s.name with its terminator.
void name_species(uint8_t index, const char* name, char glyph, uint8_t element) {
    Species& s = game.species_table[index];
    std::strcpy(s.name, name);
    s.glyph = glyph;
    s.element = element;
}

TEST_F(Shop, DrawsTheWindowEntriesAndCardsOverTheScreen) {
    name_species(0, "Bun", 'b', NATURE);
    name_species(1, "Sparkle", 's', WATER);
    set_up({{3, 8}, {6, 10}}, {10, 12, 14}, 20);
    // Has to follow set_up, which writes these creatures anew with species 0. The first party
    // member and the second offer stay at 0 and are drawn as Bun.
    game.party[1].species = 1;
    level.stock[0].species = 1;
    level.stock[2].species = 1;
    game.menu_cursor = 7;
    // Dots over the whole screen make each cell that the shop leaves alone recognisable.
    fill_rect(g.engine, pack_cell('.', LIGHT_CYAN, YELLOW), 0, 0, 80, 25);
    shop_draw();

    const CellBuffer& s = g.engine->screen;
    EXPECT_EQ(crop(screen_rows(s), 17, 0, 46, 25), fixture_rows(SHOP_SCREEN, 46));
    EXPECT_EQ(crop(bg_rows(s), 17, 0, 46, 25), fixture_rows(SHOP_BG, 46));
    EXPECT_EQ(crop(fg_rows(s), 17, 0, 46, 25), fixture_rows(SHOP_FG, 46));
    // The 17 columns on each side and the 46 compared above add up to all 80, so a cell drawn
    // outside the window would show up.
    const std::vector<std::string> dots(25, std::string(17, '.'));
    EXPECT_EQ(crop(screen_rows(s), 0, 0, 17, 25), dots);
    EXPECT_EQ(crop(screen_rows(s), 63, 0, 17, 25), dots);
}

TEST_F(Shop, TitleShowsTheMoneyCentredOnTheTopEdge) {
    struct Case {
        uint32_t money;
        const char* title;
        int x;
    };
    // The title starts at 40 minus half its length, rounded down: 10 characters start at 40 - 5 =
    // 35, 9 at 40 - 4 = 36 and 15 at 40 - 7 = 33.
    const Case cases[] = {
        {20, "Shop - 20$", 35}, {5, "Shop - 5$", 36}, {1234567, "Shop - 1234567$", 33}};
    for (const Case& c : cases) {
        set_up({{5, 5}}, {}, c.money);
        shop_draw();
        const std::string row = screen_rows(g.engine->screen)[0];
        const size_t n = std::strlen(c.title);
        EXPECT_EQ(row.substr(size_t(c.x), n), c.title);
        // The edge must resume right beside the title. In the second case this cell is column 35,
        // which held the S of the longer title before it, so the edge has to be drawn again each
        // time.
        EXPECT_EQ(row[size_t(c.x) - 1], '-');
        EXPECT_EQ(row[size_t(c.x) + n], '-');
    }
}

// A real cave around the shop: a new game's first level, the player one step from the shop cell.
struct ShopInTheCave : ::testing::Test {
    HeadlessGame g;
    // KEY_COUNT stands for no key found yet; it keeps the search in SetUp going and makes its
    // final check fail if no way in turns up.
    KeyCode step = KEY_COUNT;
    void SetUp() override {
        // The clock is fixed before Enter starts the new game, so whatever is read from it is the
        // same on each run.
        set_calendar_clock([] { return 42u; });
        g.tap(KEY_ENTER);
        Level& l = *game.current_level;
        // Indexed by direction, so the order must match direction_dx and direction_dy.
        const KeyCode arrows[DIRECTION_COUNT] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
        for (int32_t i = 0; i < MAP_CELLS && step == KEY_COUNT; ++i) {
            if (l.tiles[i] != SHOP)
                continue;
            for (int d = 0; d < DIRECTION_COUNT; ++d) {
                // Steps back from the shop cell against direction d, to the cell from which a move
                // in d enters the shop. With a dx of 1 the player stands one column to the left.
                // The first such cell that is floor is taken.
                const int32_t x = i % MAP_WIDTH - direction_dx[d];
                const int32_t y = i / MAP_WIDTH - direction_dy[d];
                if (l.tiles[y * MAP_WIDTH + x] == FLOOR) {
                    l.player_x = x;
                    l.player_y = y;
                    step = arrows[d];
                    break;
                }
            }
        }
        // A fatal failure in SetUp makes gtest skip the test body, so the test never runs without
        // a step to take.
        ASSERT_NE(step, KEY_COUNT);
    }
    void TearDown() override {
        // Takes the fixed clock away again, so that later tests do not run on it.
        set_calendar_clock(nullptr);
    }
};

TEST_F(ShopInTheCave, TheCaveBesideTheWindowShowsTheMoneyAndHealthAfterADeal) {
    game.party[0].max_hp = 30;
    game.party[0].hp = 15;
    // The health was changed by hand, so the redraw is asked for by hand too; the tick then draws
    // the cave with 15 of 30 before the player walks in.
    game.redraw_flag = 1;
    g.ticks(1);
    g.tap(step);
    ASSERT_TRUE(game.current_scene.draw == shop_draw);
    g.ticks(1);
    auto rows = screen_rows(g.engine->screen);
    // The money line is right-aligned to the last column: 18 characters from column 62 reach
    // column 79, and the shorter "5$" below gets one more space in front.
    EXPECT_EQ(rows[0].substr(62), "     You have: 20$");
    EXPECT_EQ(rows[4].substr(66, 9), "( 15/ 30)");

    g.tap(KEY_ENTER); // heals all for 15
    ASSERT_EQ(game.money, 5u);
    // The deal changes the state at once, but the screen is read only after another tick has drawn
    // it.
    g.ticks(1);
    rows = screen_rows(g.engine->screen);
    EXPECT_EQ(rows[0].substr(36, 9), "Shop - 5$");
    EXPECT_EQ(rows[0].substr(62), "      You have: 5$");
    EXPECT_EQ(rows[4].substr(66, 9), "( 30/ 30)");
    // Column 26 is the window's crop offset of 17 plus 9, where SHOP_SCREEN has the first card's
    // hit points.
    EXPECT_EQ(rows[3].substr(26, 9), "( 30/ 30)") << "the shop's own card";
}

} // namespace
