/*
 * Paints the whole battle screen from the game state: the field with shots and fighters in the
 * left 60 columns, and a panel with both sides' creatures and their HP bars in the right 20.
 * battle_draw repaints everything on each call, back to front, so whatever is drawn later covers
 * what is already in a cell. The helpers place the panel's entries, the enemy's from the top down
 * and the player's from the bottom up.
 */
#include "battle/battle.h"

#include <cstdio>
#include <cstring>

#include "battle/damage.h"
#include "creatures/cards.h"
#include "game/game_state.h"

namespace {

// Indexed by player_facing, so the glyphs must stay in the order of the direction values.
const char facing_glyphs[DIRECTION_COUNT] = {'^', 'v', '<', '>'};
const char VERY_EFFECTIVE_TEXT[] = "Very effective!";
const char NOT_EFFECTIVE_TEXT[] = "Not effective!";
const char PLAYER_KNOCKOUT_FORMAT[] = "Your %s defeated %s!";
const char ENEMY_KNOCKOUT_FORMAT[] = "%s defeated your %s!";
// Counts the terminating zero: snprintf cuts a longer message to 59 characters.
constexpr int KNOCKOUT_TEXT_SIZE = 60;

constexpr int32_t PANEL_X = ARENA_WIDTH;
constexpr int32_t PANEL_WIDTH = SCREEN_WIDTH - ARENA_WIDTH;
constexpr int32_t BOX_X = 61;
constexpr int32_t GLYPH_X = 62;
// Names end in this column, the HP bars start in the next one but eight.
constexpr int32_t NAME_END = 73;
constexpr int32_t BAR_X = 65;
constexpr int32_t ENEMY_BOX_Y = 1;
constexpr int32_t PLAYER_BOX_Y = 21;
constexpr int32_t EFFECT_X = 23;
constexpr int32_t KNOCKOUT_CENTRE = ARENA_WIDTH / 2;
constexpr int32_t KNOCKOUT_Y = 24;

uint8_t default_bg() {
    // The default cell keeps its background in bits 8 to 15 and its foreground in bits 16 to 23;
    // the cast drops the rest.
    return uint8_t(game.engine->default_cell >> 8);
}
uint8_t default_fg() {
    return uint8_t(game.engine->default_cell >> 16);
}

uint32_t element_cell(char ch, uint8_t element) {
    return pack_cell(uint8_t(ch), element_bg[element], element_fg[element]);
}

void draw_name(const Species& s, int32_t y) {
    // Names are right-aligned: one of 5 letters starts at column 74 - 5 = 69 and ends in 73, and
    // longer ones grow to the left.
    const uint32_t n = uint32_t(std::strlen(s.name));
    draw_text(game.engine, s.name, n, NAME_END + 1 - int32_t(n), y, element_bg[s.element],
              element_fg[s.element]);
}

void draw_active(const Creature& c, const Species& s, int32_t y) {
    draw_frame(game.engine, LIGHT_GREY, BLACK, BOX_X, y, 3, 3);
    put_cell(game.engine, element_cell(s.glyph, s.element), GLYPH_X, y + 1);
    draw_name(s, y);
    draw_hp_bar(c, BAR_X, y + 1);
}

// The other creatures of a side, one every two rows from first_row on, going up when step < 0.
void draw_others(const Creature* creatures, int count, int active, int32_t first_row,
                 int32_t step) {
    // Counts the rows used, not the creatures passed, so the active one leaves no gap: with three
    // creatures, number 1 active and first_row 3, numbers 0 and 2 land on rows 3 and 5.
    int k = 0;
    for (int n = 0; n < count; ++n) {
        if (n == active)
            continue;
        const Creature& c = creatures[n];
        const int32_t row = first_row + step * 2 * k;
        draw_name(game.species_table[c.species], row);
        draw_hp_bar(c, BAR_X, row + 1);
        ++k;
    }
}

} // namespace

void battle_draw() {
    Engine* e = game.engine;
    const CellBuffer& b = draw_buffer(e);
    fill_rect(e, e->default_cell, 0, 0, b.width, b.height);
    fill_rect(e, WINDOW_CELL, PANEL_X, 0, PANEL_WIDTH, SCREEN_HEIGHT);
    draw_image(e, game.arena.bg, game.arena.picture, 0, 0, 0, 0, game.arena.fg);

    // Drawn before the fighters, so a fighter hides a shot in its cell. The colour comes from the
    // shot's own shooter and does not change when that side switches creatures.
    for (int i = 0; i < game.shot_count; ++i) {
        const Shot& s = game.shots[i];
        const uint8_t element = game.species_table[s.shooter->species].element;
        put_cell(e, pack_cell('o', element_bg[element], BLACK), s.x, s.y);
    }
    // A creature without HP vanishes from the field but keeps its place in the panel.
    if (game.enemy_creature->hp > 0)
        put_cell(e, element_cell(game.enemy_species->glyph, game.enemy_species->element),
                 game.enemy_x, game.enemy_y);
    if (game.player_creature->hp > 0)
        put_cell(e, element_cell(facing_glyphs[game.player_facing], game.player_species->element),
                 game.player_x, game.player_y);

    if (game.effect_message != NORMAL_EFFECT) {
        const char* text =
            game.effect_message == VERY_EFFECTIVE ? VERY_EFFECTIVE_TEXT : NOT_EFFECTIVE_TEXT;
        draw_text(e, text, uint32_t(std::strlen(text)), EFFECT_X, 0, default_bg(), default_fg());
    }

    draw_active(*game.enemy_creature, *game.enemy_species, ENEMY_BOX_Y);
    // With five creatures a side, the enemy's other four fill rows 3 to 10 and the player's rows
    // 13 to 20, so the lists do not meet.
    draw_others(game.opponent->creatures, game.opponent->creature_count, game.enemy_slot,
                ENEMY_BOX_Y + 2, 1);
    draw_active(*game.player_creature, *game.player_species, PLAYER_BOX_Y);
    draw_others(game.party, game.party_count, game.player_slot, PLAYER_BOX_Y - 2, -1);

    // defeat_loser alone switches the message on, so defeat_winner and defeat_by_player must be
    // valid whenever it is set.
    if (game.defeat_loser) {
        char text[KNOCKOUT_TEXT_SIZE];
        if (game.defeat_by_player)
            std::snprintf(text, sizeof text, PLAYER_KNOCKOUT_FORMAT, game.defeat_winner->name,
                          game.defeat_loser->name);
        else
            std::snprintf(text, sizeof text, ENEMY_KNOCKOUT_FORMAT, game.defeat_winner->name,
                          game.defeat_loser->name);
        // A text of 20 characters starts at 30 - 10 = 20. The longest, 59, covers columns 1 to 59
        // and stays clear of the panel.
        const uint32_t length = uint32_t(std::strlen(text));
        draw_text(e, text, length, KNOCKOUT_CENTRE - int32_t(length / 2), KNOCKOUT_Y, default_bg(),
                  default_fg());
    }
}
