// libFuzzer target: the whole game headless, the bytes read as a script of key events and runs
// of frame ticks over a seeded game, with the game's invariants checked after every tick.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "autoplayer/autoplayer.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "scenes/scene_table.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void check_creature(const Creature& c) {
    if (c.hp > c.max_hp)
        broken("a creature has more hp than its max_hp");
}

void check_invariants() {
    if (game.party_count > PARTY_SIZE)
        broken("party_count above 5");
    for (int i = 0; i < game.party_count; ++i)
        check_creature(game.party[i]);
    if (game.shot_count > MAX_SHOTS)
        broken("shot_count above 32");
    if (!is_game_scene(game.current_scene))
        broken("the current scene is none of the table's");
    for (int l = 0; l < game.levels_generated; ++l) {
        const Level& level = game.levels[l];
        for (int t = 0; t < level.trainer_count; ++t) {
            const Trainer& trainer = level.trainers[t];
            if (trainer.creature_count > TEAM_SIZE)
                broken("a trainer has more than 5 creatures");
            for (int k = 0; k < trainer.creature_count; ++k)
                check_creature(trainer.creatures[k]);
        }
        if (level.stock_count > TEAM_SIZE)
            broken("a shop offers more than 5 creatures");
    }
    // After a lost game the level cache is released but still pointed at until the next game.
    if (game.current_level && game.current_level->tiles) {
        const Level& level = *game.current_level;
        const int32_t x = level.player_x, y = level.player_y;
        if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT)
            broken("the player left the map");
        if (level.tiles[y * MAP_WIDTH + x] == WALL)
            broken("the player stands in a wall");
    }
    if (game.current_scene.id == SCENE_BATTLE && game.arena.codes) {
        const int32_t x = game.player_x, y = game.player_y;
        if (x < 0 || y < 0 || x >= ARENA_WIDTH || y >= ARENA_HEIGHT)
            broken("the fighter left the arena");
        if (game.arena.codes[y * ARENA_WIDTH + x] == ARENA_WALL)
            broken("the fighter stands in a wall");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    Engine* engine = start_headless_game();
    if (!engine)
        return 0;
    headless().record_frames = false;
    autoplayer_set_seed(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                        uint32_t(data[3]) << 24);
    // Start a game at once; the script may come back to the title later.
    headless().input.push_back(key_event(KEY_ENTER, 1));
    headless().input.push_back(key_event(KEY_ENTER, 0));
    headless_pass(engine);
    check_invariants();
    // Each byte: top bit set, a run of up to 128 passes; else a key press or release, the key
    // taken from the keys the game uses so that the script reaches deep into the game.
    static const KeyCode keys[] = {KEY_UP,    KEY_DOWN, KEY_LEFT, KEY_RIGHT,  KEY_SPACE,
                                   KEY_ENTER, KEY_1,    KEY_2,    KEY_3,      KEY_4,
                                   KEY_5,     KEY_H,    KEY_A,    KEY_ESCAPE, KEY_0};
    uint64_t budget = 20000; // passes, so one input cannot run for long
    for (size_t i = 4; i < size && budget; ++i) {
        const uint8_t b = data[i];
        if (b & 0x80) {
            for (int n = (b & 0x7f) + 1; n > 0 && budget; --n, --budget) {
                headless_pass(engine);
                check_invariants();
            }
        } else {
            const KeyCode k = keys[(b & 0x3f) % (sizeof keys / sizeof keys[0])];
            headless().input.push_back(key_event(k, (b >> 6) & 1));
            headless_pass(engine);
            --budget;
            check_invariants();
        }
    }
    end_headless_game(engine);
    return 0;
}
