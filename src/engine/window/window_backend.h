#pragma once
// The backend for a window of its own (SDL 2, opened at run time): an 80 by 25 console picture
// drawn with the game's bitmap font, fed by real key presses and releases. The only code that
// calls SDL's video.
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/pixels/cell_renderer.h"

struct SDL_Window;

const EngineBackend& window_backend();

// What the window has done so far, for tests and measurements.
struct WindowStats {
    uint64_t presents;       // pictures shown
    uint64_t spans_uploaded; // changed row spans copied into the window surface
    uint64_t cells_uploaded;
};
const WindowStats& window_stats();
const CellRenderer& window_renderer();
// The window surface's current picture as ARGB pixels; false when there is none.
bool window_read_pixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// One pump of the run loop: shows a changed picture, then reads and dispatches what SDL has
// queued. True when it dispatched game input. For tests, which drive the window without its
// loop.
bool window_pump(Engine* engine);
// The loop's flag, for tests that drive the window without its run loop.
bool window_running();
// Minimised or hidden: the game stands still.
bool window_paused();
// The SDL window, for tests that resize or hide it; null before init.
SDL_Window* window_sdl_window();
