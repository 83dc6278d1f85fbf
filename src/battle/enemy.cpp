#include "battle/enemy.h"

#include "battle/arena.h"
#include "game/game_state.h"
#include "game/rng.h"

namespace {

// Below this level the enemy wanders; from it on it also aims and may call in help.
constexpr uint8_t AIMING_LEVEL = 3;
// From this level on it walks towards or away from the player instead of wandering.
constexpr uint8_t SEEKING_LEVEL = 4;
constexpr uint32_t NEW_WANDER_CHANCE = 5;
constexpr uint32_t RANDOM_TURN_CHANCE = 4;
constexpr uint32_t CHANGE_OF_MIND_CHANCE = 10;
constexpr uint32_t CALL_IN_CHANCE = 30;
// The seek rule ignores cells this close to the player (squared distance).
constexpr int32_t KEEP_AWAY = 36;

bool open_for_enemy(int32_t x, int32_t y) {
    if (x == game.player_x && y == game.player_y)
        return false;
    return arena_code(x, y) != ARENA_WALL;
}

// Steps the enemy fighter one cell in dir if it can go there.
bool try_step(uint8_t dir) {
    const int32_t x = game.enemy_x + direction_dx[dir];
    const int32_t y = game.enemy_y + direction_dy[dir];
    if (!open_for_enemy(x, y))
        return false;
    game.enemy_x = x;
    game.enemy_y = y;
    return true;
}

void wander() {
    if (rng_draw() % NEW_WANDER_CHANCE == 0)
        game.approach_dir = uint8_t(rng_draw() % 4);
    if (try_step(game.approach_dir))
        return;
    uint32_t r;
    do {
        r = rng_draw() % 4;
    } while (r == game.approach_dir);
    game.approach_dir = uint8_t(r);
}

void random_fighting() {
    if (rng_draw() % RANDOM_TURN_CHANCE == 0)
        game.enemy_facing = uint8_t(rng_draw() % 4);
    if (rng_draw() % RANDOM_TURN_CHANCE == 0)
        game.enemy_firing = !game.enemy_firing;
}

void seek() {
    const Creature& c = *game.enemy_creature;
    bool flee = c.hp * 2 < c.max_hp;
    if (rng_draw() % CHANGE_OF_MIND_CHANCE == 0)
        flee = !flee;
    int32_t d[DIRECTION_COUNT];
    for (int i = 0; i < DIRECTION_COUNT; ++i) {
        const int32_t dx = game.enemy_x + direction_dx[i] - game.player_x;
        const int32_t dy = game.enemy_y + direction_dy[i] - game.player_y;
        d[i] = dx * dx + dy * dy;
    }
    uint8_t best = UP;
    game.approach_dir = UP;
    for (uint8_t i = DOWN; i < DIRECTION_COUNT; ++i) {
        const bool better = flee ? d[i] > d[best] : d[i] < d[best];
        if (better && d[i] >= KEEP_AWAY) {
            best = i;
            game.approach_dir = best;
        }
    }
    if (try_step(best))
        return;
    game.approach_dir = uint8_t(rng_draw() % 4);
    try_step(game.approach_dir);
}

// Faces along the axis on which the player is farther away.
void aim() {
    game.enemy_firing = true;
    const int32_t dx = game.enemy_x - game.player_x;
    const int32_t dy = game.enemy_y - game.player_y;
    if (dx * dx < dy * dy)
        game.enemy_facing = game.enemy_y < game.player_y ? DOWN : UP;
    else
        game.enemy_facing = game.enemy_x < game.player_x ? RIGHT : LEFT;
}

void maybe_call_in() {
    const Creature& c = *game.enemy_creature;
    if (c.hp * 3 >= c.max_hp)
        return;
    if (rng_draw() % CALL_IN_CHANCE != 0)
        return;
    const Trainer& t = *game.opponent;
    bool any_left = false;
    for (int i = 0; i < t.creature_count; ++i)
        any_left = any_left || t.creatures[i].hp > 0;
    if (!any_left)
        return;
    game.enemy_switch_time = game.scene_timer;
    do {
        game.enemy_switch_to = uint8_t(rng_draw() % t.creature_count);
    } while (t.creatures[game.enemy_switch_to].hp == 0);
}

} // namespace

void enemy_turn() {
    game.redraw_flag = 1;
    const uint8_t level = game.enemy_creature->level;
    if (level < SEEKING_LEVEL) {
        wander();
        if (level < AIMING_LEVEL) {
            random_fighting();
            return;
        }
    } else {
        seek();
    }
    aim();
    maybe_call_in();
}
