#include "autoplayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "battle/arena.h"
#include "battle/battle.h"
#include "battle/outcome.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/encyclopedia.h"
#include "scenes/title.h"
#include "session/journal.h"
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
    bool gave_up = false;
    // Stuck detection in the world: the same cell for too many steps.
    int32_t last_x = -1, last_y = -1;
    uint32_t same_cell_steps = 0;
};

const KeyCode* hands = nullptr;

void push(KeyCode k, uint8_t down) {
    headless().input.push_back(key_event(hands ? hands[k] : k, down));
}

void press(Player& p, KeyCode k) {
    if (p.held[k])
        return;
    push(k, 1);
    p.held[k] = true;
}

void release(Player& p, KeyCode k) {
    if (!p.held[k])
        return;
    push(k, 0);
    p.held[k] = false;
}

void tap(Player& p, KeyCode k) {
    push(k, 1);
    push(k, 0);
    p.held[k] = false;
}

constexpr KeyCode arrow_keys[DIRECTION_COUNT] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
// How far off an enemy shot may be for the fighter to step out of its way.
constexpr int32_t DODGE_RANGE = 5;
// Levels on which the player seeks every fight; below them it hides from trainers.
constexpr int FIGHTING_LEVELS = 4;
// Closer than this, the enemy's shots come too fast to step aside.
constexpr int32_t MIN_FIRING_DISTANCE = 5;

void release_arrows(Player& p, int except = -1) {
    for (int d = 0; d < DIRECTION_COUNT; ++d)
        if (d != except)
            release(p, arrow_keys[d]);
}

void release_everything(Player& p) {
    for (int k = 0; k < KEY_COUNT; ++k)
        release(p, KeyCode(k));
}

bool showing(void (*draw)()) {
    return game.current_scene.draw == draw;
}

// What a walk may do with a neighbouring cell.
enum class Visit { BLOCKED, GOAL, PASS };

// The first step of a shortest walk from (sx, sy) to the nearest cell that `visit` calls a goal,
// or -1. The cave map and the arena are both grids of this size; `visit` also rejects the cells
// outside it.
template <typename VisitFn> int first_step(int32_t sx, int32_t sy, VisitFn visit) {
    static_assert(MAP_WIDTH == ARENA_WIDTH && MAP_HEIGHT == ARENA_HEIGHT);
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
            const Visit v = visit(nx, ny);
            if (v == Visit::BLOCKED)
                continue;
            const int32_t n = ny * MAP_WIDTH + nx;
            if (first[n] != -2)
                continue;
            const int8_t step = first[at] == -1 ? int8_t(d) : first[at];
            if (v == Visit::GOAL)
                return step;
            first[n] = step;
            queue.push_back(n);
        }
    }
    return -1;
}

// World ---------------------------------------------------------------------------------------

double power(const Creature& c, bool at_full_health);
double strongest_in_party();

uint8_t tile_at(const Level& level, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT)
        return WALL;
    return level.tiles[y * MAP_WIDTH + x];
}

bool special(uint8_t t) {
    return t == LADDER || t == TRAPDOOR || t == SHOP;
}

// Whether an active trainer of the level would spot a player standing on (x, y).
bool seen_from_trainer(const Level& level, int32_t x, int32_t y) {
    for (int i = 0; i < level.trainer_count; ++i)
        if (level.trainers[i].active && trainer_sight(level, level.trainers[i], x, y) >= 0)
            return true;
    return false;
}

enum class Route { HIDDEN, DIRECT, THROUGH };

// The first step of a shortest walk to the nearest cell with the wanted tile, or -1. A hidden
// route keeps out of every trainer's sight.
int first_step_to(const Level& level, uint8_t wanted, Route route) {
    const int32_t sx = level.player_x, sy = level.player_y;
    if (tile_at(level, sx, sy) == wanted) {
        // Standing on it already: step off onto plain ground, the next walk steps back on.
        for (int d = 0; d < DIRECTION_COUNT; ++d) {
            const uint8_t t = tile_at(level, sx + direction_dx[d], sy + direction_dy[d]);
            if (t == FLOOR || t == TRAINER_SPOT)
                return d;
        }
        return -1;
    }
    return first_step(sx, sy, [&](int32_t x, int32_t y) {
        const uint8_t t = tile_at(level, x, y);
        if (t == WALL || (route == Route::HIDDEN && seen_from_trainer(level, x, y)))
            return Visit::BLOCKED;
        if (t == wanted)
            return Visit::GOAL;
        // Never take a trapdoor by the way; a shop or a ladder only when one bars the way (the
        // shop is left at once, a ladder comes back down on the upper level's trapdoor).
        if (special(t) && !(t != TRAPDOOR && route == Route::THROUGH))
            return Visit::BLOCKED;
        return Visit::PASS;
    });
}

// Hidden if possible, else straight through any trainer's sight, else over a shop or ladder.
int walk_to(const Level& level, uint8_t wanted, bool hide) {
    int dir = hide ? first_step_to(level, wanted, Route::HIDDEN) : -1;
    if (dir < 0)
        dir = first_step_to(level, wanted, Route::DIRECT);
    if (dir < 0)
        dir = first_step_to(level, wanted, Route::THROUGH);
    return dir;
}

// Whether the trapdoor's cell has been uncovered.
bool trapdoor_revealed(const Level& level) {
    for (int32_t y = 0; y < MAP_HEIGHT; ++y)
        for (int32_t x = 0; x < MAP_WIDTH; ++x)
            if (level.tiles[y * MAP_WIDTH + x] == TRAPDOOR)
                return level.fog.data[y * FOG_WIDTH + x] == 0;
    return false;
}

uint32_t missing_hp(const Creature& c) {
    return c.hp < c.max_hp ? uint32_t(c.max_hp - c.hp) : 0;
}

// The party never shrinks, so a place in it goes only to a creature stronger than any in it.
bool worth_buying(const Creature& c) {
    return power(c, true) > strongest_in_party();
}

// Whether the shop could do something for the party now.
bool shop_useful(const Level& level) {
    for (int i = 0; i < game.party_count; ++i)
        if (missing_hp(game.party[i]) && missing_hp(game.party[i]) <= game.money)
            return true;
    if (game.party_count < PARTY_SIZE)
        for (int j = 0; j < level.stock_count; ++j)
            if (level.stock[j].xp <= game.money && worth_buying(level.stock[j]))
                return true;
    return false;
}

void play_world(Player& p) {
    release_everything(p);
    if (game.approaching || !game.current_level)
        return;
    const Level& level = *game.current_level;
    if (game.current_level_index > p.result.deepest_level)
        p.result.deepest_level = game.current_level_index;

    // The upper levels are for gathering experience: every room, every trainer. Deeper down
    // the trainers are stronger than the party will be, so keep out of their sight and make for
    // the trapdoor as soon as it is known.
    const bool deep = game.current_level_index >= FIGHTING_LEVELS;
    const bool trapdoor_known = trapdoor_revealed(level);
    int dir = -1;
    if (shop_useful(level))
        dir = walk_to(level, SHOP, deep);
    if (dir < 0 && deep && trapdoor_known)
        dir = walk_to(level, TRAPDOOR, true);
    if (dir < 0)
        dir = walk_to(level, DOOR, deep);
    if (dir < 0)
        dir = walk_to(level, TRAPDOOR, deep);
    if (dir < 0) {
        p.result.stopped_at = "no way on in the cave";
        p.gave_up = true;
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
    return arena_code(x, y) == ARENA_WALL;
}

// Whether a shot from a to b along a row or column meets no wall.
bool clear_line(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int32_t dx = bx > ax ? 1 : bx < ax ? -1 : 0;
    const int32_t dy = by > ay ? 1 : by < ay ? -1 : 0;
    for (int32_t x = ax + dx, y = ay + dy; x != bx || y != by; x += dx, y += dy)
        if (arena_wall(x, y))
            return false;
    return true;
}

bool open_for_player(int32_t x, int32_t y) {
    return !arena_wall(x, y) && !(x == game.enemy_x && y == game.enemy_y);
}

// The nearest enemy shot flying at the player's fighter along its row or column: its distance,
// or 0 when there is none.
int32_t nearest_threat(bool& along_column) {
    const int32_t px = game.player_x, py = game.player_y;
    int32_t best = 0;
    for (int i = 0; i < game.shot_count; ++i) {
        const Shot& s = game.shots[i];
        if (s.by_player)
            continue;
        int32_t d = 0;
        bool column = false;
        if (s.x == px && ((s.dir == DOWN && s.y < py) || (s.dir == UP && s.y > py))) {
            d = std::abs(py - s.y);
            column = true;
        } else if (s.y == py && ((s.dir == RIGHT && s.x < px) || (s.dir == LEFT && s.x > px))) {
            d = std::abs(px - s.x);
        }
        if (d > 0 && !clear_line(s.x, s.y, px, py))
            d = 0;
        if (d > 0 && (best == 0 || d < best)) {
            best = d;
            along_column = column;
        }
    }
    return best;
}

// A cell from which a shot reaches the enemy fighter: in its row or column, not too close, with
// no wall between.
bool firing_cell(int32_t x, int32_t y) {
    const int32_t ex = game.enemy_x, ey = game.enemy_y;
    if (x != ex && y != ey)
        return false;
    const int32_t d = std::abs(x - ex) + std::abs(y - ey);
    return d >= MIN_FIRING_DISTANCE && clear_line(x, y, ex, ey);
}

// A cell out of the enemy fighter's row and column, where its shots cannot reach.
bool sheltered_cell(int32_t x, int32_t y) {
    return x != game.enemy_x && y != game.enemy_y;
}

// The first step of a shortest walk in the arena to the nearest cell that `wanted` accepts, or -1.
int first_step_to_arena_cell(bool (*wanted)(int32_t x, int32_t y)) {
    return first_step(game.player_x, game.player_y, [&](int32_t x, int32_t y) {
        if (!open_for_player(x, y))
            return Visit::BLOCKED;
        return wanted(x, y) ? Visit::GOAL : Visit::PASS;
    });
}

// How much a creature is worth in a fight: the damage it deals per tick times what it can take.
double power(const Creature& c, bool at_full_health) {
    const double rate = c.fire_rate;
    const double interval = std::max(1.0, 80.0 - std::floor(rate * rate / 2.0)) + 1.0;
    const double damage = c.attack + (std::max<int>(1, c.attack_spread) - 1) / 2.0;
    const double hp = at_full_health ? c.max_hp : c.hp;
    return damage / interval * hp * (1.0 + c.defense / 4.0);
}

// The party slot best fit to fight now.
int best_slot() {
    int best = -1;
    for (int i = 0; i < game.party_count; ++i)
        if (game.party[i].hp > 0 &&
            (best < 0 || power(game.party[i], false) > power(game.party[best], false)))
            best = i;
    return best;
}

double strongest_in_party() {
    double best = 0;
    for (int i = 0; i < game.party_count; ++i)
        best = std::max(best, power(game.party[i], true));
    return best;
}

void play_battle(Player& p) {
    if (!game.player_creature || !game.arena.codes)
        return;
    const Creature& active = *game.player_creature;
    // Keep the best creature in the fight: a knock-out brings in the first one standing, which
    // need not be it, so a pending switch is redirected as well.
    const int best = best_slot();
    if (best >= 0) {
        const bool pending = game.player_switch_to != SWITCH_NONE;
        const int target = pending ? game.player_switch_to : game.player_slot;
        if (target != best && game.player_switch_to != SWITCH_END &&
            (active.hp == 0 || pending ||
             power(game.party[best], false) > 1.5 * power(active, false)))
            tap(p, key_for_digit(best + 1));
    }
    const int32_t px = game.player_x, py = game.player_y;
    const int32_t ex = game.enemy_x, ey = game.enemy_y;
    auto can = [&](int d) { return open_for_player(px + direction_dx[d], py + direction_dy[d]); };

    // Step out of the way of a shot that is coming.
    bool along_column = false;
    const int32_t threat = nearest_threat(along_column);
    if (threat > 0 && threat <= DODGE_RANGE) {
        release(p, KEY_SPACE);
        const int sides[2][2] = {{LEFT, RIGHT}, {UP, DOWN}};
        const int* side = sides[along_column ? 0 : 1];
        int move = -1;
        for (int k = 0; k < 2 && move < 0; ++k) {
            // Prefer the side towards the enemy's line, so the fight goes on after the dodge.
            const int d = side[(k + (along_column ? (ex > px) : (ey > py))) % 2];
            if (can(d))
                move = d;
        }
        if (move >= 0) {
            press(p, arrow_keys[move]);
            release_arrows(p, move);
            return;
        }
    }

    // A fainted fighter is still hit, and every hit puts off the next creature: get out of the
    // enemy's lines until it comes.
    if (active.hp == 0) {
        release(p, KEY_SPACE);
        const int move = sheltered_cell(px, py) ? -1 : first_step_to_arena_cell(sheltered_cell);
        if (move < 0) {
            release_arrows(p);
            return;
        }
        press(p, arrow_keys[move]);
        release_arrows(p, move);
        return;
    }

    // A fainted enemy still stands on its cell and a hit on it pays again, but with a quick
    // enough fire rate that would keep the battle going for ever; let its team come on.
    const bool enemy_down = game.enemy_creature && game.enemy_creature->hp == 0;
    int want = -1;
    if (enemy_down) {
        release(p, KEY_SPACE);
        release_arrows(p);
        return;
    }
    if (px == ex && clear_line(px, py, ex, ey))
        want = ey < py ? UP : DOWN;
    if (py == ey && clear_line(px, py, ex, ey))
        want = ex < px ? LEFT : RIGHT;
    // Too close counts as well once there: walking away would only turn the back to the enemy.
    if (want >= 0) {
        release_arrows(p);
        if (game.player_facing != want) {
            release(p, KEY_SPACE);
            tap(p, arrow_keys[want]); // turns without a step: the release comes first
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
    const int move = first_step_to_arena_cell(firing_cell);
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
            if (prices[1 + i] > 0 && game.money >= prices[1 + i])
                want = uint32_t(1 + i);
        if (want == 11 && game.party_count < PARTY_SIZE) {
            int best = -1;
            for (int j = 0; j < level.stock_count; ++j)
                if (game.money >= prices[6 + j] && worth_buying(level.stock[j]) &&
                    (best < 0 || power(level.stock[j], true) > power(level.stock[best], true)))
                    best = j;
            if (best >= 0)
                want = uint32_t(6 + best);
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

Engine* start_headless_game(bool show_title) {
    reset_game();
    rng.state = 1;
    headless_reset();
    Engine* engine = create_engine(headless_backend());
    game.engine = engine;
    if (engine && show_title) {
        journal_attach(engine);
        start_game(engine);
    }
    return engine;
}

void end_headless_game(Engine* engine) {
    destroy_engine(engine);
    game.engine = nullptr;
    // Without the game's close handler installed, nothing else releases it.
    free_game();
}

void autoplayer_set_seed(uint32_t seed) {
    chosen_seed = seed;
    set_calendar_clock(seed_clock);
}

void autoplayer_set_hands(const KeyCode* key_for_game_key) {
    hands = key_for_game_key;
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
            if (showing(won_draw))
                ++p.result.battles_won;
            if (showing(lost_draw))
                ++p.result.battles_lost;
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
            if (p.gave_up)
                return p.result;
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
