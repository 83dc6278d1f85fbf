/*
 * Draws the cave scene anew from the game state, back to front: the level under its fog, then the
 * marker of a trainer that has spotted the player, the texts at the right edge and the panel with
 * the party. Later drawing covers earlier drawing, so the order of the calls decides what is seen.
 */
#include "world/world.h"

#include <cstdio>
#include <cstring>

#include "creatures/cards.h"
#include "game/game_state.h"

namespace {

constexpr uint32_t TRAINER_CELL = pack_cell('@', LIGHT_RED, LIGHT_GREY);
constexpr uint32_t PLAYER_CELL = pack_cell('@', LIGHT_GREEN, BLACK);
constexpr uint32_t SPOTTED_CELL = pack_cell('!', LIGHT_RED, BLACK);
constexpr int32_t NAME_ROW = 24;
constexpr int32_t MONEY_ROW = 0;
constexpr int32_t PANEL_X = 61;
constexpr int32_t PANEL_Y = 2;
constexpr int32_t PANEL_WIDTH = 19;
constexpr int32_t PANEL_HEIGHT = 21;
constexpr int32_t FIRST_CARD_Y = 3;

// Right-aligned to the last column of the screen.
void draw_right(const char* text, int32_t y) {
    const uint32_t n = uint32_t(std::strlen(text));
    draw_text(game.engine, text, n, SCREEN_WIDTH - int32_t(n), y, WINDOW_BG, WINDOW_FG);
}

} // namespace

void draw_level_image(const Level& level, const TextImage& image) {
    draw_image(game.engine, level.bg, image, 0, 0, 0, 0, level.fg);
}

// Map, trainers, player, then the fog over all of them: its zero cells let what lies below show.
void draw_level(const Level& level) {
    draw_level_image(level, level.chars);
    for (int i = 0; i < level.trainer_count; ++i) {
        const Trainer& t = level.trainers[i];
        if (t.active)
            put_cell(game.engine, TRAINER_CELL, t.x, t.y);
    }
    // Drawn after the trainers, so the player's sign wins when both stand on one cell.
    put_cell(game.engine, PLAYER_CELL, level.player_x, level.player_y);
    draw_level_image(level, level.fog);
}

void world_draw() {
    Engine* engine = game.engine;
    const CellBuffer& buffer = draw_buffer(engine);
    fill_rect(engine, engine->default_cell, 0, 0, buffer.width, buffer.height);
    draw_level(*game.current_level);
    // Drawn after the fog, so the mark shows even over a cell that is still covered.
    if (game.opponent)
        put_cell(engine, SPOTTED_CELL, game.opponent->x, game.opponent->y - 1);
    draw_right(game.current_level->name, NAME_ROW);
    char money[32];
    std::snprintf(money, sizeof money, "You have: %u$", unsigned(game.money));
    draw_right(money, MONEY_ROW);
    // Takes columns 61 to 79 and rows 2 to 22, to the right of the map's 60 columns.
    fill_rect(engine, WINDOW_CELL, PANEL_X, PANEL_Y, PANEL_WIDTH, PANEL_HEIGHT);
    // Runs to the full party size rather than to party_count, so free places show as empty slots.
    for (int i = 0; i < PARTY_SIZE; ++i) {
        const int32_t y = FIRST_CARD_Y + CARD_ROW_STEP * i;
        if (i < game.party_count)
            draw_card_xp(game.party[i], PANEL_X, y);
        else
            draw_empty_slot(PANEL_X, y);
    }
}
