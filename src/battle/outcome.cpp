/*
 * Holds the screens around a battle, each left with Enter: the versus screen lists both parties
 * and starts the fight, the won screen pays out experience and returns to the world, and the lost
 * screen goes back to the title. The won screen is a small state machine: menu_cursor holds its
 * phase, player_slot the party member being paid and scene_timer the ticks left to wait. Drawing
 * only reads that state, so the tick asks for a redraw when a point is paid or the slot changes.
 */
#include "battle/outcome.h"

#include <cstdio>
#include <cstring>

#include "battle/battle.h"
#include "creatures/cards.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "world/world.h"

const Scene versus_scene = {empty_enter,        empty_tick,       versus_draw, versus_key,
                            empty_mouse_button, empty_mouse_move, SCENE_VERSUS};
const Scene won_scene = {won_enter,          won_tick,         won_draw, won_key,
                         empty_mouse_button, empty_mouse_move, SCENE_WON};
const Scene lost_scene = {lost_enter,         empty_tick,       lost_draw, lost_key,
                          empty_mouse_button, empty_mouse_move, SCENE_LOST};

namespace {

constexpr int32_t CARD_ROW = 2;

// The won scene's phases, kept in menu_cursor.
constexpr uint32_t PAUSE_BEFORE_SLOT = 0;
constexpr uint32_t PAYING = 1;
constexpr uint32_t PAUSE_AFTER_LEVEL = 2;
constexpr uint32_t PAID_OUT = 255;
constexpr uint32_t SLOT_PAUSE = 90;
// Waits are counted down to 0 and then followed by the tick that acts, so a pause of 2 pays one
// point every third tick.
constexpr uint32_t POINT_PAUSE = 2;
constexpr uint32_t LEVEL_PAUSE = 45;

// Each row of the text below must be exactly this wide: the rows run together without line breaks,
// and a short one would shift all that follow. 47 * 14 is 658 characters, plus one for the closing
// zero.
constexpr int LOST_WIDTH = 47;
constexpr int LOST_HEIGHT = 14;
// clang-format off
const char lost_text[LOST_WIDTH * LOST_HEIGHT + 1] =
    "+-------------You lost the battle-------------+"
    "|                                             |"
    "| What a sad day, all your sparkbunnies died, |"
    "| murdered by strange people in a even        |"
    "| stranger cave...                            |"
    "| But if I was you, I would run as quickly up |"
    "| to the light, where you can maybe find      |"
    "| another life with fresh air and high places |"
    "| to stay, to live, to die...                 |"
    "| ...but that is another story                |"
    "|                                             |"
    "|      Press Enter to go back to the menu     |"
    "|                                             |"
    "+---------------------------------------------+";
// clang-format on
TextImage lost_image{0, 0, LOST_WIDTH, LOST_HEIGHT, nullptr, 0, false, LOST_WIDTH};

void text_at(const char* text, int32_t x, int32_t y, uint8_t bg, uint8_t fg) {
    draw_text(game.engine, text, uint32_t(std::strlen(text)), x, y, bg, fg);
}

// Acting on the release means that one press of Enter leaves only one screen; the next needs a new
// press.
bool enter_released(KeyCode code, uint8_t down) {
    return down == 0 && code == KEY_ENTER;
}

} // namespace

void versus_draw() {
    draw_window(game.engine, 17, 0, 46, 25);
    text_at("Versus", 37, 12, LIGHT_GREY, BLACK);
    text_at("Press Enter to continue.", 28, 22, LIGHT_GREY, BLACK);
    text_at("You", 28, 1, LIGHT_GREY, BLACK);
    text_at("Enemy", 48, 1, LIGHT_GREY, BLACK);
    const Trainer& t = *game.opponent;
    for (int i = 0; i < PARTY_SIZE; ++i) {
        const int32_t y = CARD_ROW + CARD_ROW_STEP * i;
        if (i < game.party_count)
            draw_card_level(game.party[i], 22, y);
        else
            draw_empty_slot(22, y);
        if (i < t.creature_count)
            draw_card_level(t.creatures[i], 45, y);
        else
            draw_empty_slot(45, y);
    }
}

void versus_key(KeyCode code, uint8_t down) {
    if (enter_released(code, down))
        switch_scene(battle_scene);
}

void won_enter() {
    // The battle's active slot is reused here as the index of the party member being paid.
    game.player_slot = 0;
    game.scene_timer = SLOT_PAUSE;
    game.menu_cursor = PAUSE_BEFORE_SLOT;
}

void won_tick() {
    switch (game.menu_cursor) {
    case PAUSE_BEFORE_SLOT:
    case PAUSE_AFTER_LEVEL:
        if (game.scene_timer != 0)
            --game.scene_timer;
        else
            game.menu_cursor = PAYING;
        return;
    case PAYING:
        break;
    default:
        return;
    }
    if (game.scene_timer != 0) {
        --game.scene_timer;
        return;
    }
    // The default wait, set first; a level gained or a further slot replaces it below with a
    // longer one.
    game.scene_timer = POINT_PAUSE;
    const uint8_t s = game.player_slot;
    // The award counts down to 0 as it is paid, while award_total stays as it is for won_draw to
    // show.
    if (game.xp_award[s] != 0) {
        --game.xp_award[s];
        Creature& c = game.party[s];
        ++c.xp;
        // Reached or passed: a shop creature starts with xp already at its threshold.
        if (c.xp >= c.xp_next) {
            // Experience is not taken back at a new level; level_up sets a new xp_next instead.
            // One point brings at most one level, so a creature still past its threshold levels
            // again with its next point.
            level_up(c);
            game.menu_cursor = PAUSE_AFTER_LEVEL;
            game.scene_timer = LEVEL_PAUSE;
        }
    } else {
        game.player_slot = uint8_t(s + 1);
        // After the last member the slot equals party_count, which also makes won_draw leave out
        // the markers.
        if (game.player_slot >= game.party_count) {
            game.menu_cursor = PAID_OUT;
        } else {
            game.menu_cursor = PAUSE_BEFORE_SLOT;
            game.scene_timer = SLOT_PAUSE;
        }
    }
    game.redraw_flag = 1;
}

bool won_tick_idle() {
    return game.menu_cursor == PAID_OUT;
}

void won_draw() {
    Engine* e = game.engine;
    const uint8_t bg = uint8_t(e->default_cell >> 8);
    const uint8_t fg = uint8_t(e->default_cell >> 16);
    draw_frame(e, bg, fg, 21, 0, 38, 25);
    fill_rect(e, WINDOW_CELL, 22, 1, 36, 23);
    text_at("You won the battle!", 31, 0, bg, fg);
    text_at("Press Enter to continue.", 28, 22, bg, fg);
    char line[64];
    std::snprintf(line, sizeof line, "You got %u$. Now you have %u$", unsigned(game.award_total),
                  unsigned(game.money));
    text_at(line, 23, 1, LIGHT_GREY, BLACK);
    if (game.player_slot < game.party_count) {
        // Points at the middle row of the three-row box: slot 2 has its card at row 10 and its
        // markers at row 11.
        const int32_t y = CARD_ROW + 1 + CARD_ROW_STEP * game.player_slot;
        put_cell(e, pack_cell('>', LIGHT_GREY, BLACK), 23, y);
        put_cell(e, pack_cell('<', LIGHT_GREY, BLACK), 57, y);
    }
    for (int i = 0; i < PARTY_SIZE; ++i) {
        const int32_t y = CARD_ROW + CARD_ROW_STEP * i;
        if (i < game.party_count)
            draw_card_stats(game.party[i], 24, y);
        else
            draw_empty_slot(24, y);
    }
}

void won_key(KeyCode code, uint8_t down) {
    // Enter does nothing until everything is paid, so no award is left half paid.
    if (game.menu_cursor != PAID_OUT || !enter_released(code, down))
        return;
    game.opponent = nullptr;
    switch_scene(world_scene);
}

void lost_enter() {
    // Never written through: the image does not own its text.
    lost_image.data = const_cast<char*>(lost_text);
}

void lost_draw() {
    draw_image(game.engine, LIGHT_GREY, lost_image, 17, 5, 0, 0, BLACK);
}

void lost_key(KeyCode code, uint8_t down) {
    if (!enter_released(code, down))
        return;
    free_game();
    switch_scene(title_scene);
}
