#pragma once
// Watching a recording: the game replayed at a speed the viewer chooses, its keys never reaching
// the game. Space pauses, Right or Up doubles the speed, Left or Down halves it (the engine has no
// codes for + and -); at the end the last screen stays until a key is pressed.
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "session/recording.h"

struct ViewerSpeed {
    int8_t power; // 2^power times real speed
    bool max;     // as fast as the screen allows
};

// The speeds a viewer plays at, below "max": a quarter of real speed up to 64 times.
constexpr int8_t MIN_SPEED_POWER = -2;
constexpr int8_t MAX_SPEED_POWER = 6;

// Installs the viewer's handlers and timer on the engine; the recording must outlive the run.
void start_viewer(Engine* engine, const Recording& recording, ViewerSpeed speed);
// After the run: true when the replay went out of step with the game; the tick where it did.
bool viewer_diverged(uint64_t& at_tick);
// After the run: "" when the replay kept in step, else the line that says so,
// "FILE: out of step with the game at frame tick N (it was recorded by version V)".
std::string viewer_out_of_step_line(const std::string& file, const Recording& recording);

// Frame ticks a viewer's frame replays at the speed, and how many frames pass between two
// replayed ticks below real speed.
uint32_t viewer_ticks_per_frame(ViewerSpeed speed);
uint32_t viewer_frames_per_tick(ViewerSpeed speed);
ViewerSpeed faster(ViewerSpeed speed);
ViewerSpeed slower(ViewerSpeed speed);
