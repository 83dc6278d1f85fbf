#include "autoplayer.h"

#include <array>
#include <cstdlib>
#include <deque>

#include "battle/battle.h"
#include "battle/outcome.h"
#include "creatures/game_state.h"
#include "engine/headless_backend.h"
#include "scenes/encyclopedia.h"
#include "scenes/title.h"
#include "shop/shop.h"
#include "world/world.h"

namespace {

uint32_t chosen_seed = 0;
uint32_t seed_clock() {
    return chosen_seed;
}

struct Player {
    bool held[KEY_COUNT] = {};
    PlayResult result{};
    bool in_battle = false;
    bool title_started = false;
    // Stuck detection in the world: the same cell for too many steps.
    int32_t last_x = -1, last_y = -1;
    uint32_t same_cell_steps = 0;
};

void push(KeyCode k, uint8_t down) {
    headless().input.push_back(key_event(k, down));
}

void press(Player& p, KeyCode k) {
    if (p.held[k]) return;
    push(k, 1);
    p.held[k] = true;
}

void release(Player& p, KeyCode k) {
    if (!p.held[k]) return;
    push(k, 0);
    p.held[k] = false;
}

void tap(Player& p, KeyCode k) {
    push(k, 1);
    push(k, 0);
    p.held[k] = false;
}

constexpr KeyCode arrow_keys[DIRECTION_COUNT] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};

void release_arrows(Player& p, int except = -1) {
    for (int d = 0; d < DIRECTION_COUNT; ++d)
        if (d != except) release(p, arrow_keys[d]);
}

void release_everything(Player& p) {
    for (int k = 0; k < KEY_COUNT; ++k) release(p, KeyCode(k));
}

bool showing(void (*draw)()) {
    return game.current_scene.draw == draw;
}

// World ---------------------------------------------------------------------------------------

uint8_t tile_at(const Level& level, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT) return WALL;
    return level.tiles[y * MAP_WIDTH + x];
}

bool special(uint8_t t) {
    return t == LADDER || t == TRAPDOOR || t == SHOP;
}

// The first step of a shortest walk to the nearest cell with the wanted tile, or -1.
int first_step_to(const Level& level, uint8_t wanted) {
    const int32_t sx = level.player_x, sy = level.player_y;
    if (tile_at(level, sx, sy) == wanted) {
        // Standing on it already: step off onto plain ground, the next walk steps back on.
        for (int d = 0; d < DIRECTION_COUNT; ++d) {
            const uint8_t t = tile_at(level, sx + direction_dx[d], sy + direction_dy[d]);
            if (t == FLOOR || t == TRAINER_SPOT) return d;
        }
        return -1;
    }
    std::array<int8_t, MAP_CELLS> first{};
    first.fill(-2);
    std::deque<int32_t> queue;
    first[sy * MAP_WIDTH + sx] = -1;
    queue.push_back(sy * MAP_WIDTH + sx);
    while (!queue.empty()) {
        const int32_t at = queue.front();
        queue.pop_front();
        const int32_t x = at % MAP_WIDTH, y = at / MAP_WIDTH;
        for (int d = 0; d < DIRECTION_COUNT; ++d) {
            const int32_t nx = x + direction_dx[d], ny = y + direction_dy[d];
            const uint8_t t = tile_at(level, nx, ny);
            if (t == WALL) continue;
            const int32_t n = ny * MAP_WIDTH + nx;
            if (first[n] != -2) continue;
            const int8_t step = first[at] == -1 ? int8_t(d) : first[at];
            if (t == wanted) return step;
            if (special(t)) continue;  // never take a ladder, trapdoor or shop by the way
            first[n] = step;
            queue.push_back(n);
        }
    }
    return -1;
}

uint32_t missing_hp(const Creature& c) {
    return c.hp < c.max_hp ? uint32_t(c.max_hp - c.hp) : 0;
}

// Whether the shop could do something for the party now.
bool shop_useful(const Level& level) {
    for (int i = 0; i < game.party_count; ++i)
        if (missing_hp(game.party[i]) && missing_hp(game.party[i]) <= game.money) return true;
    if (game.party_count < PARTY_SIZE)
        for (int j = 0; j < level.stock_count; ++j)
            if (level.stock[j].xp <= game.money) return true;
    return false;
}

void play_world(Player& p) {
    release_everything(p);
    if (game.approaching || !game.current_level) return;
    const Level& level = *game.current_level;
    if (game.current_level_index > p.result.deepest_level)
        p.result.deepest_level = game.current_level_index;

    int dir = -1;
    if (shop_useful(level)) dir = first_step_to(level, SHOP);
    if (dir < 0) dir = first_step_to(level, DOOR);
    if (dir < 0) dir = first_step_to(level, TRAPDOOR);
    if (dir < 0) {
        p.result.stopped_at = "no way on in the cave";
        return;
    }
    if (level.player_x == p.last_x && level.player_y == p.last_y) {
        ++p.same_cell_steps;
    } else {
        p.same_cell_steps = 0;
        p.last_x = level.player_x;
        p.last_y = level.player_y;
    }
    tap(p, arrow_keys[dir]);
}

// Battle --------------------------------------------------------------------------------------

bool arena_wall(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= ARENA_WIDTH || y >= ARENA_HEIGHT) return true;
    return game.arena.codes[y * ARENA_WIDTH + x] == ARENA_WALL;
}

// Whether a shot from a to b along a row or column meets no wall.
bool clear_line(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int32_t dx = bx > ax ? 1 : bx < ax ? -1 : 0;
    const int32_t dy = by > ay ? 1 : by < ay ? -1 : 0;
    for (int32_t x = ax + dx, y = ay + dy; x != bx || y != by; x += dx, y += dy)
        if (arena_wall(x, y)) return false;
    return true;
}

bool open_for_player(int32_t x, int32_t y) {
    return !arena_wall(x, y) && !(x == game.enemy_x && y == game.enemy_y);
}

void play_battle(Player& p) {
    if (!game.player_creature || !game.arena.codes) return;
    // Bring in a creature that can fight when the active one has fainted.
    if (game.player_creature->hp == 0 && game.player_switch_to == SWITCH_NONE) {
        for (int i = 0; i < game.party_count; ++i)
            if (game.party[i].hp > 0) {
                tap(p, key_for_digit(i + 1));
                break;
            }
    }
    const int32_t px = game.player_x, py = game.player_y;
    const int32_t ex = game.enemy_x, ey = game.enemy_y;
    int want = -1;
    if (px == ex && clear_line(px, py, ex, ey)) want = ey < py ? UP : DOWN;
    if (py == ey && clear_line(px, py, ex, ey)) want = ex < px ? LEFT : RIGHT;
    if (want >= 0) {
        release_arrows(p);
        if (game.player_facing != want) {
            release(p, KEY_SPACE);
            tap(p, arrow_keys[want]);  // turns without a step: the release comes first
            return;
        }
        if (!p.held[KEY_SPACE]) {
            press(p, KEY_SPACE);
        } else if (game.player_shot_dir != want) {
            release(p, KEY_SPACE);
        }
        return;
    }
    release(p, KEY_SPACE);
    // Walk so as to share a column (preferred, the field is tall) or a row with the enemy,
    // where the line between is free of walls.
    int move = -1;
    const bool column_clear = clear_line(ex, py, ex, ey) && !arena_wall(ex, py);
    const bool row_clear = clear_line(px, ey, ex, ey) && !arena_wall(px, ey);
    const int horizontal = ex < px ? LEFT : RIGHT;
    const int vertical = ey < py ? UP : DOWN;
    auto can = [&](int d) { return open_for_player(px + direction_dx[d], py + direction_dy[d]); };
    if (column_clear && px != ex && can(horizontal))
        move = horizontal;
    else if (row_clear && py != ey && can(vertical))
        move = vertical;
    else if (px != ex && can(horizontal))
        move = horizontal;
    else if (py != ey && can(vertical))
        move = vertical;
    else {
        for (int d = 0; d < DIRECTION_COUNT; ++d)
            if (can(d)) {
                move = d;
                break;
            }
    }
    if (move < 0) {
        release_arrows(p);
        return;
    }
    press(p, arrow_keys[move]);
    release_arrows(p, move);
}

// Shop ----------------------------------------------------------------------------------------

void play_shop(Player& p) {
    release_everything(p);
    const Level& level = *game.current_level;
    const uint32_t* prices = level.shop_prices;
    uint32_t want = 11;
    if (prices[0] > 0 && game.money >= prices[0]) {
        want = 0;
    } else {
        for (int i = 0; i < game.party_count && want == 11; ++i)
            if (prices[1 + i] > 0 && game.money >= prices[1 + i]) want = uint32_t(1 + i);
        if (want == 11 && game.party_count < PARTY_SIZE) {
            int best = -1;
            for (int j = 0; j < level.stock_count; ++j)
                if (game.money >= prices[6 + j] && (best < 0 || level.stock[j].level > level.stock[best].level))
                    best = j;
            if (best >= 0) want = uint32_t(6 + best);
        }
    }
    if (game.menu_cursor == want) {
        tap(p, KEY_ENTER);
    } else {
        const uint32_t down = (want + 12 - game.menu_cursor) % 12;
        tap(p, down <= 6 ? KEY_DOWN : KEY_UP);
    }
}

} // namespace

void autoplayer_set_seed(uint32_t seed) {
    chosen_seed = seed;
    set_calendar_clock(seed_clock);
}

PlayResult autoplay(Engine* engine, uint64_t max_passes, bool (*until)()) {
    Player p;
    p.result.stopped_at = "out of time";
    for (uint64_t pass = 0; pass < max_passes; ++pass) {
        p.result.passes = pass;
        if (until && until()) {
            p.result.stopped_at = "cut";
            return p.result;
        }
        const bool battle_now = showing(battle_draw);
        if (p.in_battle && !battle_now) {
            if (showing(won_draw)) ++p.result.battles_won;
            if (showing(lost_draw)) ++p.result.battles_lost;
            release_everything(p);
        }
        p.in_battle = battle_now;

        if (showing(title_draw)) {
            if (game.game_won) {
                p.result.won = true;
                p.result.stopped_at = "won";
                return p.result;
            }
            if (p.title_started) {
                p.result.stopped_at = "back on the title";
                return p.result;
            }
            tap(p, KEY_ENTER);
            p.title_started = true;
        } else if (showing(world_draw)) {
            play_world(p);
            if (p.same_cell_steps > 2000) {
                p.result.stopped_at = "stuck in the cave";
                return p.result;
            }
        } else if (battle_now) {
            play_battle(p);
        } else if (showing(lost_draw)) {
            p.result.stopped_at = "lost a battle";
            return p.result;
        } else if (showing(shop_draw)) {
            play_shop(p);
        } else if (showing(versus_draw) || showing(won_draw) || showing(message_draw)) {
            tap(p, KEY_ENTER);
        } else if (showing(encyclopedia_draw)) {
            tap(p, KEY_H);
        }
        headless_pass(engine);
    }
    return p.result;
}
