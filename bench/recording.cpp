/*
 * Plays headless games on a fixed seed and keeps the frames they produce as sequences for the
 * benchmarks. Each recording starts a fresh game, drives it with taps or the computer player until
 * a scene condition holds, and copies its frames out before ending the game. One game is tracked
 * at a time through current_engine. The recordings are made once, and sequences() adds views onto
 * its own copy of them.
 */
#include "recording.h"

#include <cstddef>

#include "autoplayer/autoplayer.h"
#include "battle/battle.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/scene.h"
#include "world/world.h"

namespace {

constexpr uint64_t PLAY_LIMIT = 1'000'000;
Engine* current_engine = nullptr;

// A scene is recognised by its draw function.
bool showing(void (*draw)()) {
    return game.current_scene.draw == draw;
}

// Presses and releases a key, with a pass after each so the screen can follow.
void tap(Engine* engine, KeyCode code) {
    headless().input.push_back(key_event(code, 1));
    headless_pass(engine);
    headless().input.push_back(key_event(code, 0));
    headless_pass(engine);
    // With this extra pass after the release, a tap takes three passes.
    headless_pass(engine);
}

// `first` may equal the number of frames, which gives an empty result, but must not exceed it.
std::vector<Frame> frames_from(size_t first) {
    auto& all = headless().frames;
    return {all.begin() + ptrdiff_t(first), all.end()};
}

} // namespace

// Ends the game of the previous call, so an engine pointer kept from it must not be used again.
Engine* fresh_game(uint32_t seed) {
    end_game(current_engine);
    current_engine = start_headless_game(); // every game as the first after program start
    autoplayer_set_seed(seed);
    return current_engine;
}

void end_game(Engine* engine) {
    if (!engine)
        return;
    end_headless_game(engine);
    // Keeps the next fresh_game from ending the same engine twice.
    if (engine == current_engine)
        current_engine = nullptr;
}

bool in_world() {
    return showing(world_draw);
}
bool in_battle() {
    return showing(battle_draw);
}
bool trainer_approaching() {
    return in_world() && game.approaching;
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything.
void play_until(Engine* engine, bool (*until)()) {
    autoplay(engine, PLAY_LIMIT, until);
}

FrameSequence record_title_and_encyclopedia() {
    Engine* engine = fresh_game(BENCH_SEED);
    // Opens the encyclopedia, pages five right and five left, and closes it: 12 taps, or 72 passes
    // over the two rounds.
    const KeyCode keys[] = {KEY_H,    KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT,
                            KEY_LEFT, KEY_LEFT,  KEY_LEFT,  KEY_LEFT,  KEY_LEFT,  KEY_H};
    for (int round = 0; round < 2; ++round)
        for (KeyCode k : keys)
            tap(engine, k);
    FrameSequence s{"title", frames_from(0)};
    end_game(engine);
    return s;
}

FrameSequence record_cave_walk() {
    Engine* engine = fresh_game(BENCH_SEED);
    // The computer player's first walk is a few steps into the shop; the second one, from the
    // shop to the first trainer that spots it and walks up, is the one worth measuring.
    play_until(engine, in_world);
    // in_world still holds after the first walk, so the player must leave before it can mark the
    // second.
    play_until(engine, [] { return !in_world(); });
    play_until(engine, in_world);
    const size_t first = headless().frames.size();
    play_until(engine, [] { return !in_world(); });
    FrameSequence s{"cave", frames_from(first)};
    end_game(engine);
    return s;
}

FrameSequence record_battle() {
    Engine* engine = fresh_game(BENCH_SEED);
    play_until(engine, in_battle);
    const size_t first = headless().frames.size();
    play_until(engine, [] { return !in_battle(); });
    FrameSequence s{"battle", frames_from(first)};
    end_game(engine);
    return s;
}

const std::vector<FrameSequence>& recorded_sequences() {
    // Braced initialisers run left to right, so each recording ends its game before the next
    // starts.
    static const std::vector<FrameSequence> recorded = {record_title_and_encyclopedia(),
                                                        record_cave_walk(), record_battle()};
    return recorded;
}

// Copies no cells: the frame must outlive the view and its data must stay in place.
CellBuffer frame_view(Frame& frame) {
    return CellBuffer{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, frame.data(), Cell{}, false, SCREEN_WIDTH};
}

std::vector<Sequence>& sequences() {
    static std::vector<Sequence> all = [] {
        std::vector<Sequence> out;
        for (const FrameSequence& r : recorded_sequences())
            out.push_back({r.name, r.frames, {}});
        // Views are made once `out` has stopped growing and point into its own frames. Adding
        // frames to a sequence later could leave its views dangling.
        for (Sequence& s : out)
            for (Frame& f : s.frames)
                s.views.push_back(frame_view(f));
        return out;
    }();
    return all;
}
