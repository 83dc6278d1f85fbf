/*
 * Folds the game block and the generator's state into one 64-bit number, field by field in a fixed
 * order. Integers go in byte by byte, creatures member by member, and pointers into arrays as
 * indexes. Lists are walked by their counts, capped at the size of their arrays. The order is part
 * of the result: adding, dropping or moving a field gives the same game another hash.
 */
#include "game/state_hash.h"

#include "game/game_state.h"
#include "game/rng.h"

namespace {

// FNV-1a, fed field by field so that padding and pointers never count.
struct Hasher {
    uint64_t h = 14695981039346656037ull;
    void byte(uint8_t b) {
        // The xor comes before the multiply, and the product wraps modulo 2^64; both are part of
        // the hash's definition.
        h = (h ^ b) * 1099511628211ull;
    }
    void u32(uint32_t v) {
        // The lowest byte goes first whatever the machine's own order: 0x01020304 is fed as 04,
        // 03, 02, 01.
        for (int i = 0; i < 4; ++i)
            byte(uint8_t(v >> (8 * i)));
    }
    void i32(int32_t v) {
        u32(uint32_t(v));
    }
    void creature(const Creature& c) {
        byte(c.attack);
        byte(c.attack_spread);
        byte(c.fire_rate);
        byte(c.defense);
        byte(c.speed);
        byte(c.max_hp);
        byte(c.species);
        byte(c.level);
        byte(c.hp);
        u32(c.xp);
        u32(c.xp_next);
    }
    // Where a pointer into an array points, as an index; 255 for null, 254 for elsewhere.
    template <typename T> void index_of(const T* p, const T* first, int count) {
        // The marks 254 and 255 stay apart from real indexes only while count is at most 254.
        if (!p)
            byte(255);
        else if (p >= first && p < first + count)
            byte(uint8_t(p - first));
        else
            byte(254);
    }
};

} // namespace

uint64_t game_state_hash() {
    Hasher h;
    h.u32(rng.state);
    h.u32(game.game_seed);
    h.byte(game.current_scene.id);
    h.byte(game.previous_scene.id);
    h.u32(game.scene_timer);
    h.u32(game.menu_cursor);
    h.byte(game.shop_dealt);
    h.byte(game.game_won);
    h.byte(game.approach_dir);
    h.byte(game.approaching);
    h.byte(game.player_facing);
    h.byte(game.enemy_facing);
    h.byte(game.player_shot_dir);
    h.byte(game.encyclopedia_page);
    h.byte(game.party_count);
    for (const Creature& c : game.party)
        h.creature(c);
    h.u32(game.money);
    h.byte(game.current_level_index);
    h.byte(game.levels_generated);
    h.i32(game.player_x);
    h.i32(game.player_y);
    h.i32(game.enemy_x);
    h.i32(game.enemy_y);
    h.byte(game.player_slot);
    h.byte(game.enemy_slot);
    h.byte(game.effect_message);
    h.byte(game.player_firing);
    h.byte(game.player_walking);
    h.byte(game.enemy_firing);
    h.index_of(game.player_creature, game.party, PARTY_SIZE);
    // The enemy lives in a level's trainers, which a lost game has released.
    if (game.enemy_creature && game.levels_generated)
        h.creature(*game.enemy_creature);
    h.u32(game.player_step_time);
    h.u32(game.enemy_step_time);
    h.u32(game.player_shot_time);
    h.u32(game.enemy_shot_time);
    h.u32(game.enemy_switch_time);
    h.u32(game.player_switch_time);
    for (uint32_t xp : game.xp_award)
        h.u32(xp);
    h.u32(game.award_total);
    h.byte(game.shot_count);
    // Slots past shot_count stay out, so what is left in them cannot change the hash.
    for (int i = 0; i < game.shot_count && i < MAX_SHOTS; ++i) {
        const Shot& s = game.shots[i];
        h.byte(s.by_player);
        h.i32(s.x);
        h.i32(s.y);
        h.byte(s.dir);
        h.u32(s.moved_at);
    }
    h.byte(game.enemy_switch_to);
    h.byte(game.player_switch_to);
    h.index_of(game.defeat_winner, game.species_table, SPECIES_COUNT);
    h.index_of(game.defeat_loser, game.species_table, SPECIES_COUNT);
    h.byte(game.defeat_by_player);
    for (int i = 0; i < game.levels_generated && i < LEVEL_COUNT; ++i) {
        const Level& l = game.levels[i];
        // The same test free_game makes: a level without tiles holds nothing to release, and
        // nothing to hash here.
        if (!l.tiles)
            continue;
        h.i32(l.player_x);
        h.i32(l.player_y);
        for (int t = 0; t < l.trainer_count && l.trainers; ++t) {
            const Trainer& tr = l.trainers[t];
            h.byte(tr.active);
            h.i32(tr.x);
            h.i32(tr.y);
            for (int k = 0; k < tr.creature_count && k < TEAM_SIZE; ++k)
                h.creature(tr.creatures[k]);
        }
        // The count goes in ahead of the creatures, so that a shorter stock differs from a longer
        // one by more than its length in bytes.
        h.byte(l.stock_count);
        for (int k = 0; k < l.stock_count && k < TEAM_SIZE; ++k)
            h.creature(l.stock[k]);
    }
    return h.h;
}
