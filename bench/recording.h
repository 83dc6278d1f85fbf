#pragma once
// Headless games for the benchmarks: a fresh game on the title, the computer player cut at a
// scene, and the recorded frame sequences the output benchmarks replay.
#include <cstdint>
#include <vector>

#include "engine/engine.h"

// The seed of every recorded game.
constexpr uint32_t BENCH_SEED = 1;

// A headless engine on the title, as main leaves it, and a new game on Enter playing `seed`.
// Any previous game and engine are released first.
Engine* fresh_game(uint32_t seed);
void end_game(Engine* engine);

bool in_world();
bool in_battle();
bool trainer_approaching();
// Runs the computer player until until() holds (or a generous pass limit runs out).
void play_until(Engine* engine, bool (*until)());

using Frame = std::vector<Cell>; // 80 by 25 cells, row by row
struct FrameSequence {
    const char* name;
    std::vector<Frame> frames;
};

// The title, the encyclopedia opened over it and paged through with the arrows, and closed.
FrameSequence record_title_and_encyclopedia();
// A walk of the computer player through the cave, from the shop to the first trainer that
// walks up to it.
FrameSequence record_cave_walk();
// The first battle the computer player fights, from its first frame to its last.
FrameSequence record_battle();

// The three sequences, recorded once.
const std::vector<FrameSequence>& recorded_sequences();

// A cell buffer that views one frame.
CellBuffer frame_view(Frame& frame);

// A copy of a recorded sequence with a view onto each frame, for code that reads cells through
// a CellBuffer.
struct Sequence {
    const char* name;
    std::vector<Frame> frames;
    std::vector<CellBuffer> views;
};
// The three recorded sequences with their views, made once.
std::vector<Sequence>& sequences();
