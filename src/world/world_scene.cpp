/*
 * Runs the walk through the cave, from a key press to a move to what the entered tile does. Each
 * move first asks whether a trainer now sees the player. If one does, the tile's effect is
 * skipped, moves by key are blocked, and world_tick walks the trainer up to the player and
 * switches to the versus scene. The two halves meet in the game's opponent, approaching,
 * approach_dir and scene_timer, which start_approach sets together.
 */
#include "world/world.h"

#include <algorithm>

#include "battle/outcome.h"
#include "game/direction.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "shop/shop.h"
#include "world/generator.h"

const Scene world_scene = {empty_enter,        world_tick,       world_draw, world_key,
                           empty_mouse_button, empty_mouse_move, SCENE_WORLD};

namespace {

// A trainer four cells away steps at ticks 60, 66 and 72, and at tick 78 finds the player in the
// next cell.
constexpr uint32_t SPOT_PAUSE_TICKS = 60;
constexpr uint32_t STEP_TICKS = 6;

uint8_t tile_at(const Level& level, int32_t x, int32_t y) {
    // Cells off the map count as wall, so movement and sight can ask about any position.
    if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT)
        return WALL;
    return level.tiles[y * MAP_WIDTH + x];
}

bool blocks_sight(uint8_t tile) {
    return tile == WALL || tile == DOOR;
}

// The cells from..to-1 of a row (or a column) are clear; the player's own end is not looked at
// when it is the larger one.
bool row_clear(const Level& level, int32_t y, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x)
        if (blocks_sight(tile_at(level, x, y)))
            return false;
    return true;
}

bool column_clear(const Level& level, int32_t x, int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y)
        if (blocks_sight(tile_at(level, x, y)))
            return false;
    return true;
}

void start_approach(Trainer& t, uint8_t dir) {
    // Setting the opponent is what makes world_tick start counting.
    game.opponent = &t;
    game.approaching = 1;
    game.scene_timer = SPOT_PAUSE_TICKS;
    game.approach_dir = dir;
}

void take_ladder() {
    // On the top level there is nowhere to go, and the ladder does nothing.
    if (game.current_level_index > 0)
        enter_level(uint8_t(game.current_level_index - 1));
}

void take_trapdoor() {
    // The trapdoor of the last level ends the game as won instead of leading deeper.
    if (game.current_level_index == LEVEL_COUNT - 1) {
        game.game_won = 1;
        switch_scene(title_scene);
        show_victory_message();
        return;
    }
    enter_level(uint8_t(game.current_level_index + 1));
}

} // namespace

void world_key(KeyCode code, uint8_t down) {
    if (!down)
        return;
    switch (code) {
    case KEY_UP:
        world_move(UP);
        break;
    case KEY_DOWN:
        world_move(DOWN);
        break;
    case KEY_RIGHT:
        world_move(RIGHT);
        break;
    case KEY_LEFT:
        world_move(LEFT);
        break;
    default:
        break;
    }
}

void world_move(uint8_t dir) {
    // The player has to stand still here, because the trainer walks in a fixed direction and would
    // miss one who left the line.
    if (game.approaching)
        return;
    const Level& level = *game.current_level;
    world_move_to(level.player_x + direction_dx[dir], level.player_y + direction_dy[dir]);
}

void world_move_to(int32_t x, int32_t y) {
    Level& level = *game.current_level;
    const int32_t px = level.player_x;
    const int32_t py = level.player_y;
    const uint8_t t = tile_at(level, x, y);
    if (t == DOOR)
        reveal_room_at(2 * x - px, 2 * y - py);
    if (t != WALL) {
        level.player_x = x;
        level.player_y = y;
    }
    // A trainer that spots the player stops whatever the step would have done.
    if (!check_sight()) {
        switch (t) {
        case DOOR:
            // Runs only if nobody spotted the player. Until then the tile is still a door, so a
            // player standing in it is hidden from trainers to the right or below, but not from
            // those to the left or above.
            level.tiles[y * MAP_WIDTH + x] = FLOOR;
            level.chars.data[y * MAP_WIDTH + x] = '.';
            break;
        case LADDER:
            take_ladder();
            break;
        case TRAPDOOR:
            take_trapdoor();
            break;
        case SHOP:
            switch_scene(shop_scene);
            break;
        default:
            break;
        }
    }
    game.redraw_flag = 1;
}

// A trainer sees sight cells to its left and above, one fewer to its right and below, along its
// own row and column only; walls and closed doors hide the player.
int trainer_sight(const Level& level, const Trainer& t, int32_t px, int32_t py) {
    const int32_t s = level.sight;
    // With a sight of 4 and a trainer at x 10, the player is in range from 6 to 13.
    if (py == t.y && t.x - s <= px && px <= t.x + s - 1) {
        if (!row_clear(level, py, std::min(t.x, px), std::max(t.x, px)))
            return -1;
        // A player on the trainer's own cell also ends up here, as LEFT, since the range to check
        // is then empty.
        return t.x < px ? RIGHT : LEFT;
    }
    if (px == t.x && t.y - s <= py && py <= t.y + s - 1) {
        if (!column_clear(level, px, std::min(t.y, py), std::max(t.y, py)))
            return -1;
        return t.y < py ? DOWN : UP;
    }
    return -1;
}

bool check_sight() {
    Level& level = *game.current_level;
    // The first active trainer in the array that sees the player wins, even if another is nearer.
    for (int i = 0; i < level.trainer_count; ++i) {
        Trainer& t = level.trainers[i];
        if (!t.active)
            continue;
        const int dir = trainer_sight(level, t, level.player_x, level.player_y);
        if (dir >= 0) {
            start_approach(t, uint8_t(dir));
            return true;
        }
    }
    return false;
}

void world_tick() {
    Trainer* t = game.opponent;
    if (!t)
        return;
    // The timer is counted down before the test, so a value of 6 acts on the sixth tick.
    if (--game.scene_timer != 0)
        return;
    const Level& level = *game.current_level;
    const int32_t nx = t->x + direction_dx[game.approach_dir];
    const int32_t ny = t->y + direction_dy[game.approach_dir];
    // A trainer that spotted the player on its own cell has already arrived.
    const bool arrived = t->x == level.player_x && t->y == level.player_y;
    if (arrived || (nx == level.player_x && ny == level.player_y)) {
        // A trainer that has reached the player is skipped by check_sight from now on. The
        // opponent stays set.
        t->active = 0;
        game.approaching = 0;
        switch_scene(versus_scene);
        return;
    }
    // No tile is checked here, because the line to the player was found clear when the approach
    // began.
    t->x = nx;
    t->y = ny;
    game.scene_timer = STEP_TICKS;
    game.redraw_flag = 1;
}

bool world_tick_idle() {
    // Has to match the first test in world_tick, which returns untouched without an opponent.
    return game.opponent == nullptr;
}

void reveal_room_at(int32_t x, int32_t y) {
    Level& level = *game.current_level;
    for (int i = 0; i < level.room_count; ++i) {
        const Room& r = level.rooms[i];
        // Only interiors match, not walls. A room already revealed has size 0 and is passed over.
        if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height) {
            reveal_room(level, i);
            return;
        }
    }
}
