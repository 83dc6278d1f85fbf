/*
 * Sets up a battle and answers where things may move. battle_enter resets the battle state, has
 * build_arena turn one of two text templates into a picture and a grid of collision codes, and
 * then points at the first creature of each side. Both grids sit in game.arena and are indexed
 * alike, row after row. arena_code reads the codes, and move_player relies on it to accept or
 * refuse a step.
 */
#include "battle/arena.h"

#include <new>

#include "battle/battle.h"
#include "battle/damage.h"
#include "game/game_state.h"
#include "game/rng.h"

constexpr uint8_t ARENA_BG = LIGHT_GREY;
constexpr uint8_t ARENA_FG = BLACK;

// clang-format off
const char arena_templates[2][ARENA_CELLS + 1] = {
    "                                                            "
    "                                                            "
    "     +------------------------------------------------+     "
    "     |................................................|     "
    "     |.......................E........................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |......................+~~+......................|     "
    "     |...=========..........!**!..........=========...|     "
    "     |......................+~~+......................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |................................................|     "
    "     |........................P.......................|     "
    "     |................................................|     "
    "     +------------------------------------------------+     "
    "                                                            "
    "                                                            ",

    "                                                            "
    "                                                            "
    "          +--------------------------------------+          "
    "          |......................................|          "
    "          |..................E...................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |.................+~~+.................|          "
    "          |...=========.....!**!.....=========...|          "
    "          |.................+~~+.................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |......................................|          "
    "          |...................P..................|          "
    "          |......................................|          "
    "          +--------------------------------------+          "
    "                                                            "
    "                                                            ",
};
// clang-format on

namespace {

// The storage lives as long as the game; a battle that cannot have it cannot be played at all.
void ensure_arena_storage() {
    Arena& a = game.arena;
    // The codes pointer doubles as the mark that everything below is done, so later battles reuse
    // the storage and keep the colours.
    if (a.codes)
        return;
    // The nothrow form yields null instead of throwing, so both allocations can be tested together
    // below.
    a.codes = new (std::nothrow) uint8_t[ARENA_CELLS];
    a.picture = make_text_image(ARENA_WIDTH, ARENA_HEIGHT);
    a.bg = ARENA_BG;
    a.fg = ARENA_FG;
    if (!a.codes || !a.picture.data)
        fatal_error("cannot allocate memory for the arena");
}

} // namespace

void build_arena() {
    ensure_arena_storage();
    // One draw settles the field: an even number takes the first template, an odd one the second.
    const char* t = arena_templates[rng_draw() % 2];
    for (int i = 0; i < ARENA_CELLS; ++i) {
        char shown = t[i];
        // A wall unless a case says otherwise: the frame, the = bars and the blanks outside all
        // fall to the default and block.
        uint8_t code = ARENA_WALL;
        switch (t[i]) {
        case 'P':
            // The marker only gives the start position. Index 1230 is column 1230 % 60 = 30 in row
            // 1230 / 60 = 20, and the cell itself becomes ordinary free floor.
            game.player_x = i % ARENA_WIDTH;
            game.player_y = i / ARENA_WIDTH;
            shown = '.';
            code = ARENA_FREE;
            break;
        case 'E':
            game.enemy_x = i % ARENA_WIDTH;
            game.enemy_y = i / ARENA_WIDTH;
            shown = '.';
            code = ARENA_FREE;
            break;
        case '.':
            code = ARENA_FREE;
            break;
        // Not a wall, so callers that test only for ARENA_WALL would let fighters and shots
        // through; in both templates the wall cells around it keep them out.
        case '*':
            code = ARENA_OBJECT;
            break;
        // Stays a wall and changes only in looks, as does the ~ below.
        case '!':
            shown = '|';
            break;
        case '~':
            shown = '-';
            break;
        default:
            break;
        }
        game.arena.picture.data[i] = shown;
        game.arena.codes[i] = code;
    }
}

void battle_enter() {
    for (uint32_t& award : game.xp_award)
        award = 0;
    game.award_total = 0;
    game.scene_timer = 0;
    game.player_facing = UP;
    game.shot_count = 0;
    game.enemy_switch_to = SWITCH_NONE;
    game.enemy_shot_time = 0;
    // One past the first tick's 0, so that the unsigned difference lets the enemy act at once.
    game.enemy_step_time = 1;
    game.enemy_switch_time = 0;
    game.player_shot_time = 0;
    game.player_step_time = 0;
    game.player_switch_time = 0;
    game.player_switch_to = SWITCH_NONE;
    game.effect_message = NORMAL_EFFECT;
    game.defeat_loser = nullptr;
    game.defeat_winner = nullptr;

    build_arena();

    game.player_slot = 0;
    game.enemy_slot = 0;
    game.player_creature = &game.party[0];
    // The species is looked up through the creature, so the two must be set in this order and
    // changed together at a switch.
    game.player_species = &game.species_table[game.player_creature->species];
    game.enemy_creature = &game.opponent->creatures[0];
    game.enemy_species = &game.species_table[game.enemy_creature->species];
    game.redraw_flag = 1;
    // Comes last because a held arrow replaces the UP set above, and a held Space takes its shot
    // direction from that facing.
    take_held_keys();
}

uint8_t arena_code(int32_t x, int32_t y) {
    // Both coordinates are tested, since x = 60 would otherwise read column 0 of the next row.
    if (x < 0 || x >= ARENA_WIDTH || y < 0 || y >= ARENA_HEIGHT)
        return ARENA_WALL;
    return game.arena.codes[y * ARENA_WIDTH + x];
}

void move_player(uint8_t dir) {
    // Turning happens before the tests, so a fighter that is blocked still faces the new way.
    game.player_facing = dir;
    game.redraw_flag = 1;
    const int32_t x = game.player_x + direction_dx[dir];
    const int32_t y = game.player_y + direction_dy[dir];
    // Fighters are not in the code grid, so the enemy's cell needs its own test.
    if (x == game.enemy_x && y == game.enemy_y)
        return;
    if (arena_code(x, y) == ARENA_WALL)
        return;
    game.player_x = x;
    game.player_y = y;
}
