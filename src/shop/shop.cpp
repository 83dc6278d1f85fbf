/*
 * Runs the shop as a twelve-entry menu over the party and the current level's stock. Entering
 * works out the price of each heal and offer into the level's shop_prices; drawing and dealing
 * then read those stored prices, so each deal has to keep them in step with the party and the
 * stock. A key release moves game.menu_cursor or hands it to choose, which runs a deal or goes
 * back to the cave. A deal that is refused changes nothing.
 */
#include "shop/shop.h"

#include <cstdio>

#include "creatures/cards.h"
#include "engine/draw.h"
#include "game/game_state.h"
#include "world/world.h"

namespace {

// The menu, as menu_cursor counts it; shop_prices is indexed the same way for the first eleven.
constexpr uint32_t HEAL_ALL_ENTRY = 0;
constexpr uint32_t HEAL_FIRST_ENTRY = 1;
// Entries 1 to 5 heal the party member in slot entry - 1, and entries 6 to 10 buy the stock
// creature at entry - 6, so entry 8 is the third offer.
constexpr uint32_t BUY_FIRST_ENTRY = 6;
constexpr uint32_t LEAVE_ENTRY = 11;
constexpr uint32_t ENTRY_COUNT = 12;

constexpr int32_t WINDOW_X = 18;
constexpr int32_t WINDOW_Y = 0;
constexpr int32_t WINDOW_WIDTH = 44;
constexpr int32_t WINDOW_HEIGHT = 25;
constexpr int32_t TITLE_CENTRE_X = 40;
constexpr int32_t HEAL_ALL_X = 21;
constexpr int32_t HEAL_ALL_Y = 1;
constexpr char LEAVE_LABEL[] = "[Leave shop]";
constexpr int32_t LEAVE_X = 34;
constexpr int32_t LEAVE_Y = 22;
constexpr int32_t FIRST_CARD_Y = 2;
constexpr int32_t PARTY_CARD_X = 21;
constexpr int32_t STOCK_CARD_X = 43;
// Each card's label sits two rows below its top, four columns in.
constexpr int32_t LABEL_DX = 4;
constexpr int32_t LABEL_DY = 2;

Level& level() {
    return *game.current_level;
}

void draw_label(const char* text, int length, int32_t x, int32_t y, uint8_t bg, uint8_t fg) {
    draw_text(game.engine, text, uint32_t(length), x, y, bg, fg);
}

// An entry shows light grey on black while the cursor is on it.
void draw_entry(uint32_t entry, const char* text, int length, int32_t x, int32_t y) {
    const bool selected = game.menu_cursor == entry;
    draw_label(text, length, x, y, selected ? BLACK : LIGHT_GREY, selected ? LIGHT_GREY : BLACK);
}

void heal_all() {
    uint32_t* prices = level().shop_prices;
    if (game.money < prices[HEAL_ALL_ENTRY])
        return;
    game.money -= prices[HEAL_ALL_ENTRY];
    for (int i = 0; i < game.party_count; ++i)
        game.party[i].hp = game.party[i].max_hp;
    // With everyone at full health no heal costs anything, so the total and the members' prices
    // drop to 0 together.
    for (uint32_t k = HEAL_ALL_ENTRY; k < HEAL_FIRST_ENTRY + PARTY_SIZE; ++k)
        prices[k] = 0;
    game.shop_dealt = 1;
}

void heal_one(uint32_t entry) {
    uint32_t* prices = level().shop_prices;
    const uint32_t i = entry - HEAL_FIRST_ENTRY;
    // The cursor can also stand on slots that hold no member, so those are turned away here before
    // the party is touched.
    if (i >= game.party_count || game.money < prices[entry])
        return;
    game.money -= prices[entry];
    game.party[i].hp = game.party[i].max_hp;
    // The total has to stay the sum of the members' prices. With 3 and 5 hp missing it is 8, and
    // healing the first leaves 5. This must come before the member's own price is cleared.
    prices[HEAL_ALL_ENTRY] -= prices[entry];
    prices[entry] = 0;
    game.shop_dealt = 1;
}

void buy(uint32_t entry) {
    Level& l = level();
    uint32_t* prices = l.shop_prices;
    const uint32_t j = entry - BUY_FIRST_ENTRY;
    if (j >= l.stock_count || game.money < prices[entry] || game.party_count >= PARTY_SIZE)
        return;
    game.money -= prices[entry];
    // The new member's heal price is still the 0 that shop_enter left in an unused slot; it is
    // worked out on the next visit.
    game.party[game.party_count] = l.stock[j];
    ++game.party_count;
    // The offers after the bought one move up with their prices.
    for (uint32_t m = j; m + 1 < l.stock_count; ++m) {
        l.stock[m] = l.stock[m + 1];
        prices[BUY_FIRST_ENTRY + m] = prices[BUY_FIRST_ENTRY + m + 1];
    }
    // stock_count still holds the old number here. Buying the first of three offers moves two
    // down, then clears entry 8, where the third one's price stood.
    prices[BUY_FIRST_ENTRY + l.stock_count - 1] = 0;
    --l.stock_count;
    game.shop_dealt = 1;
}

void choose(uint32_t entry) {
    if (entry == HEAL_ALL_ENTRY)
        heal_all();
    else if (entry < BUY_FIRST_ENTRY)
        heal_one(entry);
    else if (entry < LEAVE_ENTRY)
        buy(entry);
    else
        switch_scene(world_scene);
}

} // namespace

void shop_enter() {
    Level& l = level();
    game.menu_cursor = 0;
    game.shop_dealt = 0;
    for (uint32_t& price : l.shop_prices)
        price = 0;
    for (int i = 0; i < game.party_count; ++i) {
        // Each missing hit point costs 1$. The difference is taken as unsigned, so hp must not
        // exceed max_hp.
        const uint32_t missing = uint32_t(game.party[i].max_hp - game.party[i].hp);
        l.shop_prices[HEAL_FIRST_ENTRY + i] = missing;
        l.shop_prices[HEAL_ALL_ENTRY] += missing;
    }
    for (int j = 0; j < l.stock_count; ++j)
        l.shop_prices[BUY_FIRST_ENTRY + j] = l.stock[j].xp;
}

void shop_draw() {
    Engine* e = game.engine;
    const Level& l = level();
    char text[32];
    // The cave's money line and party column show beside the window; once a deal has changed
    // what they show, the cave is drawn anew beneath it.
    if (game.shop_dealt)
        world_draw();
    draw_window(e, WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT);

    // The returned length centres the title: "Shop - 25$" has 10 characters and starts at column
    // 35. Even a ten-digit number fits the 32 bytes in each of these texts, so the length is that
    // of the text stored.
    int n = std::snprintf(text, sizeof text, "Shop - %u$", game.money);
    draw_label(text, n, TITLE_CENTRE_X - n / 2, WINDOW_Y, LIGHT_GREY, BLACK);

    n = std::snprintf(text, sizeof text, "[Heal all %u$]", l.shop_prices[HEAL_ALL_ENTRY]);
    draw_entry(HEAL_ALL_ENTRY, text, n, HEAL_ALL_X, HEAL_ALL_Y);
    draw_entry(LEAVE_ENTRY, LEAVE_LABEL, sizeof LEAVE_LABEL - 1, LEAVE_X, LEAVE_Y);

    for (int i = 0; i < PARTY_SIZE; ++i) {
        const int32_t y = FIRST_CARD_Y + CARD_ROW_STEP * i;
        if (i < game.party_count)
            draw_card_hp(game.party[i], PARTY_CARD_X, y);
        else
            draw_empty_slot(PARTY_CARD_X, y);
        // Both labels are drawn for empty slots too, where the price is 0 and choosing them does
        // nothing.
        const uint32_t heal = HEAL_FIRST_ENTRY + uint32_t(i);
        n = std::snprintf(text, sizeof text, "[Heal %u$]", l.shop_prices[heal]);
        draw_entry(heal, text, n, PARTY_CARD_X + LABEL_DX, y + LABEL_DY);

        if (i < l.stock_count)
            draw_card_level(l.stock[i], STOCK_CARD_X, y);
        else
            draw_empty_slot(STOCK_CARD_X, y);
        const uint32_t offer = BUY_FIRST_ENTRY + uint32_t(i);
        n = std::snprintf(text, sizeof text, "[Buy %u$]", l.shop_prices[offer]);
        draw_entry(offer, text, n, STOCK_CARD_X + LABEL_DX, y + LABEL_DY);
    }
}

void shop_key(KeyCode code, uint8_t down) {
    if (down)
        return;
    // The cursor wraps both ways: Up from entry 0 goes to 11, and Down from 11 gives 12 % 12 = 0.
    if (code == KEY_UP)
        game.menu_cursor = game.menu_cursor == 0 ? LEAVE_ENTRY : game.menu_cursor - 1;
    else if (code == KEY_DOWN)
        game.menu_cursor = (game.menu_cursor + 1) % ENTRY_COUNT;
    else if (code == KEY_ENTER)
        choose(game.menu_cursor);
    else
        return;
    game.redraw_flag = 1;
}

const Scene shop_scene = {shop_enter,         empty_tick,       shop_draw, shop_key,
                          empty_mouse_button, empty_mouse_move, SCENE_SHOP};
