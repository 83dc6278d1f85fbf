/*
 * Runs the fight. Key events only record intentions in game: facing, walking, firing and a wanted
 * switch. battle_tick then acts on them, first steps, then new shots, then due switches, and last
 * the flight of the shots. A shot that reaches a fighter calls player_hit or enemy_hit, which
 * apply damage and, on a defeat, queue the next creature or the end of the battle for a later
 * tick. Waits are measured as unsigned differences from scene_timer, which battle_tick advances at
 * its end.
 */
#include "battle/battle.h"

#include <algorithm>

#include "battle/damage.h"
#include "battle/enemy.h"
#include "battle/outcome.h"
#include "game/game_state.h"

namespace {

// A switch of creatures waits this many ticks (and one more) after it was asked for.
constexpr uint32_t SWITCH_DELAY = 50;
// Shots step on every second tick.
constexpr uint32_t SHOT_STEP_DELAY = 1;
constexpr int32_t FASTEST_STEP = 7;
constexpr int32_t SLOWEST_SHOT = 80;

// The number of ticks that must be exceeded between steps: speed 3 gives 4, so a step every 5
// ticks, and speed 7 or more gives 0, a step every tick. The signed subtraction lets high speeds
// clamp at 0 instead of wrapping.
uint32_t step_threshold(const Creature& c) {
    return uint32_t(std::max(0, FASTEST_STEP - int32_t(c.speed)));
}

// Falls with the square of the fire rate: rate 4 gives 80 - 16 / 2 = 72 and so a shot every 73
// ticks. From rate 13 on, 80 - 84 is negative and the floor of 1 holds.
uint32_t shot_interval(const Creature& c) {
    const int32_t rate = c.fire_rate;
    return uint32_t(std::max(1, SLOWEST_SHOT - rate * rate / 2));
}

uint8_t direction_of_arrow(KeyCode code) {
    switch (code) {
    case KEY_UP:
        return UP;
    case KEY_DOWN:
        return DOWN;
    case KEY_LEFT:
        return LEFT;
    default:
        return RIGHT;
    }
}

bool is_arrow(KeyCode code) {
    return code == KEY_UP || code == KEY_DOWN || code == KEY_LEFT || code == KEY_RIGHT;
}

// Marks that no arrow is held. Test for it before calling direction_of_arrow, which turns anything
// unknown into RIGHT.
constexpr KeyCode NO_ARROW = KEY_COUNT;

// The first arrow still held, in the order Up, Down, Left, Right.
KeyCode held_arrow() {
    for (KeyCode held : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT})
        if (game.engine->input.key_down[held])
            return held;
    return NO_ARROW;
}

// A turn in place shows at once; nothing else would redraw the fighter before it steps.
void face(uint8_t dir) {
    if (game.player_facing == dir)
        return;
    game.player_facing = dir;
    game.redraw_flag = 1;
}

void stop_walking() {
    game.player_walking = false;
    game.player_step_time = 0;
}

void press(KeyCode code) {
    if (code == KEY_SPACE) {
        // The shot direction is fixed when Space goes down, so the fighter can turn and walk while
        // still firing the old way.
        game.player_shot_dir = game.player_facing;
        game.player_firing = true;
    } else if (is_arrow(code)) {
        face(direction_of_arrow(code));
        game.player_walking = true;
        game.player_step_time = game.scene_timer;
    } else if (code >= KEY_1 && code <= KEY_5) {
        const int i = code - KEY_1;
        if (i >= game.party_count || game.party[i].hp == 0)
            return;
        if (game.player_switch_to == SWITCH_END)
            return;
        // Only the first request starts the wait; pressing another number meanwhile changes the
        // target but not the moment.
        if (game.player_switch_time == 0)
            game.player_switch_time = game.scene_timer;
        game.player_switch_to = uint8_t(i);
    }
}

void release(KeyCode code) {
    if (code == KEY_SPACE) {
        game.player_firing = false;
    } else if (is_arrow(code)) {
        // A cancelled key (a pause, a lost focus) stops the fighter where it faces: every other
        // key is being let go as well.
        if (game.engine->flags & KEYS_CANCELLING) {
            stop_walking();
            return;
        }
        // Walk on in the direction of an arrow still held; the step timer keeps running.
        const KeyCode held = held_arrow();
        if (held != NO_ARROW)
            face(direction_of_arrow(held));
        else
            stop_walking();
    }
}

uint8_t first_standing(const Creature* creatures, int count) {
    for (int i = 0; i < count; ++i)
        if (creatures[i].hp > 0)
            return uint8_t(i);
    return SWITCH_END;
}

void player_hit(const Shot& s, uint32_t t) {
    Creature& target = *game.enemy_creature;
    compute_damage(*s.shooter, target);
    game.effect_message = element_effect(game.player_species->element, game.enemy_species->element);
    if (target.hp != 0)
        return;
    game.defeat_winner = &game.species_table[s.shooter->species];
    game.defeat_loser = game.enemy_species;
    game.defeat_by_player = true;
    const uint32_t reward = xp_for_level(target.species, target.level);
    game.xp_award[game.player_slot] += reward;
    game.award_total += reward;
    game.money += reward;
    // The creature just hit already has hp 0 here, so the search cannot pick it again.
    game.enemy_switch_to = first_standing(game.opponent->creatures, game.opponent->creature_count);
    game.enemy_switch_time = t;
}

void enemy_hit(const Shot& s, uint32_t t) {
    Creature& target = *game.player_creature;
    compute_damage(*s.shooter, target);
    if (target.hp != 0)
        return;
    game.defeat_winner = &game.species_table[s.shooter->species];
    game.defeat_loser = game.player_species;
    game.defeat_by_player = false;
    // Overrides a switch the player had asked for and restarts its wait; unless nobody is left,
    // number keys may still choose another standing creature.
    game.player_switch_to = first_standing(game.party, game.party_count);
    game.player_switch_time = t;
}

void move_shots(uint32_t t) {
    for (int i = 0; i < game.shot_count;) {
        Shot& s = game.shots[i];
        if (t - s.moved_at <= SHOT_STEP_DELAY) {
            ++i;
            continue;
        }
        s.moved_at = t;
        s.x += direction_dx[s.dir];
        s.y += direction_dy[s.dir];
        game.redraw_flag = 1;
        // A copy, because remove_shot shifts later shots down and s would then name a different
        // one.
        const Shot moved = s;
        if (moved.by_player && moved.x == game.enemy_x && moved.y == game.enemy_y) {
            player_hit(moved, t);
            // The index stays put after a removal, since the next shot has moved into this slot.
            remove_shot(i);
        } else if (!moved.by_player && moved.x == game.player_x && moved.y == game.player_y) {
            enemy_hit(moved, t);
            remove_shot(i);
        } else if (arena_code(moved.x, moved.y) == ARENA_WALL) {
            remove_shot(i);
        } else {
            ++i;
        }
    }
}

} // namespace

void battle_key(KeyCode code, uint8_t down) {
    if (down)
        press(code);
    else
        release(code);
}

void take_held_keys() {
    const KeyCode arrow = game.engine ? held_arrow() : NO_ARROW;
    game.player_walking = arrow != NO_ARROW;
    if (game.player_walking)
        game.player_facing = direction_of_arrow(arrow);
    game.player_firing = game.engine && game.engine->input.key_down[KEY_SPACE];
    if (game.player_firing)
        game.player_shot_dir = game.player_facing;
}

void add_shot(const Shot& shot) {
    // When all 32 places are taken the oldest shot gives way; it sits at index 0 because shots are
    // appended and removal keeps their order.
    if (game.shot_count == MAX_SHOTS)
        remove_shot(0);
    game.shots[game.shot_count++] = shot;
}

void remove_shot(int i) {
    // The ranges overlap, which std::copy allows when it copies towards the front. For the last
    // shot the range is empty and only the count drops.
    std::copy(game.shots + i + 1, game.shots + game.shot_count, game.shots + i);
    --game.shot_count;
}

void battle_tick() {
    // A scene switch below rewrites scene_timer; the rest of this tick still belongs to tick t.
    const uint32_t t = game.scene_timer;
    const uint32_t player_interval = shot_interval(*game.player_creature);
    const uint32_t enemy_interval = shot_interval(*game.enemy_creature);

    if (game.player_walking && t - game.player_step_time > step_threshold(*game.player_creature)) {
        move_player(game.player_facing);
        game.player_step_time = t;
    }
    if (t - game.enemy_step_time > step_threshold(*game.enemy_creature)) {
        enemy_turn();
        game.enemy_step_time = t;
    }

    // The hp is tested because a defeated fighter stays in place until its replacement arrives,
    // and must not fire meanwhile.
    if (game.player_firing && t - game.player_shot_time > player_interval &&
        game.player_creature->hp > 0) {
        game.player_shot_time = t;
        // Starts in the fighter's own cell with moved_at = t, so move_shots below leaves it there
        // for this tick.
        add_shot(Shot{true, game.player_x, game.player_y, game.player_shot_dir, t,
                      game.player_creature});
        game.redraw_flag = 1;
    }
    if (game.enemy_firing && t - game.enemy_shot_time > enemy_interval &&
        game.enemy_creature->hp > 0) {
        game.enemy_shot_time = t;
        add_shot(
            Shot{false, game.enemy_x, game.enemy_y, game.enemy_facing, t, game.enemy_creature});
        game.redraw_flag = 1;
    }

    if (game.player_switch_to != SWITCH_NONE && t - game.player_switch_time > SWITCH_DELAY) {
        if (game.player_switch_to == SWITCH_END) {
            switch_scene(lost_scene);
        } else {
            game.player_slot = game.player_switch_to;
            game.player_creature = &game.party[game.player_slot];
            game.player_species = &game.species_table[game.player_creature->species];
            game.redraw_flag = 1;
        }
        // press reads a switch time of 0 as no wait running, so the time must be cleared along
        // with the target.
        game.player_switch_to = SWITCH_NONE;
        game.player_switch_time = 0;
    }
    // The target comes from player_hit or from enemy_turn, when a weakened enemy calls in another
    // creature.
    if (game.enemy_switch_to != SWITCH_NONE && t - game.enemy_switch_time > SWITCH_DELAY) {
        if (game.enemy_switch_to == SWITCH_END) {
            switch_scene(won_scene);
        } else {
            game.enemy_slot = game.enemy_switch_to;
            game.enemy_creature = &game.opponent->creatures[game.enemy_slot];
            game.enemy_species = &game.species_table[game.enemy_creature->species];
            game.redraw_flag = 1;
        }
        game.enemy_switch_to = SWITCH_NONE;
        game.enemy_switch_time = 0;
    }

    move_shots(t);
    // In place: the won screen's countdown, set by a switch above, starts one higher.
    ++game.scene_timer;
}
