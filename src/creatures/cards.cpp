/*
 * Draws a creature as a card: a framed box with its letter and the name beside it, to which the
 * variants add level, experience, an HP bar or stats. They share one head and one bar routine, so
 * a change to either shows on each kind of card. The creature is only read, and the output goes
 * straight to the engine.
 */
#include "creatures/cards.h"

#include <cstdio>
#include <cstring>

#include "creatures/species.h"
#include "engine/draw.h"
#include "game/game_state.h"

namespace {

constexpr uint8_t HP_FILLED_BG = LIGHT_RED;
constexpr int BOX_SIZE = 3;
constexpr int NAME_END_COLUMN = 12;
constexpr int TEXT_COLUMN = 5;
constexpr int STATS_HP_BAR_COLUMN = 14;
constexpr int HP_BAR_WIDTH = 9;
// Digits go into columns 1 to 3 and 5 to 7. The length must match HP_BAR_WIDTH, because the copy
// takes that width plus the closing zero.
constexpr char HP_BAR_TEMPLATE[] = "(   /   )";
constexpr float HP_BAR_CELLS = 9.0f;

// Writes n as three digits from position at, blanking leading zeros but never the units.
void put_three_digits(char* text, int at, uint8_t n) {
    text[at] = char('0' + n / 100);
    text[at + 1] = char('0' + n / 10 % 10);
    text[at + 2] = char('0' + n % 10);
    // The tens are looked at only once the hundreds are blank, so 105 keeps its inner zero while 7
    // becomes two blanks and a 7.
    if (text[at] == '0') {
        text[at] = ' ';
        if (text[at + 1] == '0')
            text[at + 1] = ' ';
    }
}

void draw_card_text(const char* text, int32_t x, int32_t y) {
    draw_text(game.engine, text, uint32_t(std::strlen(text)), x, y, WINDOW_BG, WINDOW_FG);
}

// The box with the species' letter, and the name right-aligned beside it.
void draw_card_head(const Creature& c, int32_t x, int32_t y) {
    const Species& s = game.species_table[c.species];
    const uint8_t bg = element_bg[s.element];
    const uint8_t fg = element_fg[s.element];
    draw_frame(game.engine, WINDOW_BG, WINDOW_FG, x, y, BOX_SIZE, BOX_SIZE);
    put_cell(game.engine, pack_cell(uint8_t(s.glyph), bg, fg), x + 1, y + 1);
    const uint32_t n = uint32_t(strnlen(s.name, NAME_SIZE - 1));
    // The last letter lands on column 12 whatever the length: a name of 5 letters starts at x + 8.
    draw_text(game.engine, s.name, n, x + NAME_END_COLUMN + 1 - int32_t(n), y, bg, fg);
}

} // namespace

void draw_hp_bar(const Creature& c, int32_t x, int32_t y) {
    char text[HP_BAR_WIDTH + 1];
    std::memcpy(text, HP_BAR_TEMPLATE, sizeof text);
    put_three_digits(text, 1, c.hp);
    put_three_digits(text, 5, c.max_hp);
    int32_t filled = 0;
    // Guards the division; with no maximum the bar stays empty. Otherwise the share is cut to
    // whole cells: 13 of 20 gives 5.85, so 5 cells, and 1 of 20 gives none.
    if (c.max_hp != 0) {
        const float share = float(c.hp) / float(c.max_hp);
        const float cells = share * HP_BAR_CELLS;
        filled = int32_t(cells);
    }
    for (int i = 0; i < HP_BAR_WIDTH; ++i) {
        // Bar and numbers share the same cells: the fill shows only as the background behind the
        // text.
        const uint8_t bg = i < filled ? HP_FILLED_BG : WINDOW_BG;
        put_cell(game.engine, pack_cell(uint8_t(text[i]), bg, WINDOW_FG), x + i, y);
    }
}

void draw_card_stats(const Creature& c, int32_t x, int32_t y) {
    draw_card_head(c, x, y);
    // Here the bar sits on the name's row, with column 13 left free after the name, because both
    // rows below hold text.
    draw_hp_bar(c, x + STATS_HP_BAR_COLUMN, y);
    char line[64];
    std::snprintf(line, sizeof line, "Lv:%u - %u/%u", unsigned(c.level), unsigned(c.xp),
                  unsigned(c.xp_next));
    draw_card_text(line, x + TEXT_COLUMN, y + 1);
    std::snprintf(line, sizeof line, "ATT:%u-%u(%u) DEF:%u SPEED:%u", unsigned(c.attack),
                  unsigned(c.attack + c.attack_spread), unsigned(c.fire_rate), unsigned(c.defense),
                  unsigned(c.speed));
    draw_card_text(line, x + TEXT_COLUMN, y + 2);
}

void draw_card_level(const Creature& c, int32_t x, int32_t y) {
    draw_card_head(c, x, y);
    char line[16];
    std::snprintf(line, sizeof line, "Lv:%u", unsigned(c.level));
    draw_card_text(line, x + TEXT_COLUMN, y + 1);
}

void draw_card_hp(const Creature& c, int32_t x, int32_t y) {
    draw_card_head(c, x, y);
    draw_hp_bar(c, x + TEXT_COLUMN, y + 1);
}

void draw_card_xp(const Creature& c, int32_t x, int32_t y) {
    draw_card_head(c, x, y);
    draw_hp_bar(c, x + TEXT_COLUMN, y + 1);
    char line[64];
    std::snprintf(line, sizeof line, "Lv:%u %u/%u", unsigned(c.level), unsigned(c.xp),
                  unsigned(c.xp_next));
    draw_card_text(line, x + TEXT_COLUMN, y + 2);
}

void draw_empty_slot(int32_t x, int32_t y) {
    draw_frame(game.engine, WINDOW_BG, WINDOW_FG, x, y, BOX_SIZE, BOX_SIZE);
    // Clears a letter left by an earlier card; the cells right of the box are not touched.
    fill_rect(game.engine, WINDOW_CELL, x + 1, y + 1, 1, 1);
}
