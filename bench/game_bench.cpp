// What the game's own work costs: a battle tick, a world tick, drawing both screens, generating
// each of the eight levels, and a whole game played headless by the computer player.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "autoplayer/autoplayer.h"
#include "battle/battle.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "recording.h"
#include "world/generator.h"
#include "world/world.h"

namespace {

// The play-through test's seed: the computer player wins the whole game on it.
constexpr uint32_t WHOLE_GAME_SEED = 42;
constexpr uint64_t WHOLE_GAME_PASS_LIMIT = 3'000'000;

// Everything a tick may change: the game block, the opponent (it lives in the level), the
// generator and the keys held.
struct Snapshot {
    GameState state;
    Trainer opponent;
    uint32_t rng_state;
    InputState input;
};

Snapshot take_snapshot() {
    return Snapshot{game, *game.opponent, rng.state, game.engine->input};
}

void restore(const Snapshot& s) {
    game = s.state;
    *game.opponent = s.opponent;
    rng.state = s.rng_state;
    game.engine->input = s.input;
}

// The first battle of the recorded game, just entered, with the player firing at the enemy's
// row so that shots fly from both sides.
// Each benchmark plays its own game up to there, since a new game frees the levels of the last.
Snapshot battle_start() {
    Engine* engine = fresh_game(BENCH_SEED);
    headless().record_frames = false;
    play_until(engine, in_battle);
    game.player_firing = true;
    game.player_shot_dir = game.enemy_x < game.player_x ? LEFT : RIGHT;
    return take_snapshot();
}

// The first trainer of the recorded game that spots the player, as it starts to walk up.
Snapshot approach_start() {
    Engine* engine = fresh_game(BENCH_SEED);
    headless().record_frames = false;
    play_until(engine, trainer_approaching);
    return take_snapshot();
}

// Ticks the battle from its start; when it ends, it starts again (untimed).
void BM_battle_tick(benchmark::State& state) {
    const Snapshot start = battle_start();
    restore(start);
    uint64_t restarts = 0;
    for (auto _ : state) {
        battle_tick();
        if (!in_battle()) {
            state.PauseTiming();
            ++restarts;
            restore(start);
            state.ResumeTiming();
        }
    }
    state.counters["ticks_per_battle"] =
        double(state.iterations()) / double(std::max<uint64_t>(restarts, 1));
}
BENCHMARK(BM_battle_tick);

void BM_battle_draw(benchmark::State& state) {
    restore(battle_start());
    for (auto _ : state) {
        battle_draw();
        benchmark::DoNotOptimize(game.engine->screen.cells[0]);
    }
}
BENCHMARK(BM_battle_draw);

// Ticks a trainer's walk up to the player; when it arrives, it is put back to walk up again.
// The walk is a few stores to undo, so the undoing is timed with it rather than paused for.
void BM_world_tick(benchmark::State& state) {
    const Snapshot start = approach_start();
    restore(start);
    uint64_t restarts = 0;
    for (auto _ : state) {
        world_tick();
        if (!game.approaching) {
            ++restarts;
            *game.opponent = start.opponent;
            game.approaching = start.state.approaching;
            game.scene_timer = start.state.scene_timer;
            game.current_scene = start.state.current_scene;
            game.previous_scene = start.state.previous_scene;
        }
    }
    state.counters["ticks_per_approach"] =
        double(state.iterations()) / double(std::max<uint64_t>(restarts, 1));
}
BENCHMARK(BM_world_tick);

void BM_world_draw(benchmark::State& state) {
    restore(approach_start());
    for (auto _ : state) {
        world_draw();
        benchmark::DoNotOptimize(game.engine->screen.cells[0]);
    }
}
BENCHMARK(BM_world_draw);

// One level generated from the recorded game's seed, and released again.
void BM_generate_level(benchmark::State& state) {
    fresh_game(BENCH_SEED);
    new_game(BENCH_SEED);
    const uint8_t index = uint8_t(state.range(0));
    const uint32_t seed = level_seed(game.game_seed, index);
    for (auto _ : state) {
        Level level = generate_level(seed, index, level_table[index]);
        benchmark::DoNotOptimize(level.tiles);
        release_level(level);
    }
}
BENCHMARK(BM_generate_level)->DenseRange(0, LEVEL_COUNT - 1)->Unit(benchmark::kMicrosecond);

// A whole game from the title to its end, without recording frames. Every pass of the
// headless loop advances the clock 16 ms and so fires one 15 ms frame tick.
void BM_whole_game(benchmark::State& state) {
    uint64_t passes = 0;
    uint64_t presented = 0;
    int battles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Engine* engine = fresh_game(WHOLE_GAME_SEED);
        headless().record_frames = false;
        state.ResumeTiming();
        const PlayResult r = autoplay(engine, WHOLE_GAME_PASS_LIMIT);
        passes += r.passes;
        presented += headless().present_count;
        battles = r.battles_won + r.battles_lost;
    }
    state.counters["ticks_per_game"] = double(passes) / double(state.iterations());
    state.counters["ticks_per_second"] =
        benchmark::Counter(double(passes), benchmark::Counter::kIsRate);
    state.counters["frames_presented_per_game"] = double(presented) / double(state.iterations());
    state.counters["battles_per_game"] = battles;
}
BENCHMARK(BM_whole_game)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
