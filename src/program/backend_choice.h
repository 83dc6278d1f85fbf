#pragma once
// Which backend a run gets: the terminal it was started in, or a window of its own.
#include <cstdint>

enum class BackendPick : uint8_t {
    TERMINAL,
    WINDOW,
    NONE,       // neither a terminal nor a display: nothing to play in
    NO_DESKTOP, // --window, where no desktop is there to show it
    NO_WINDOW,  // --window in a build that has none
};

struct BackendAsk {
    bool want_terminal; // --terminal
    bool want_window;   // --window
    bool stdin_terminal;
    bool stdout_terminal;
    const char* wayland_display; // the environment's WAYLAND_DISPLAY and DISPLAY; null if unset
    const char* x_display;
    const char* video_driver; // SDL_VIDEODRIVER: a driver asked for by name needs no desktop
    bool window_built;        // false in a build without SDL's headers
};

// An explicit choice wins (a window only where the build has one and a desktop is found);
// otherwise the terminal when both standard streams are one, so a player in a terminal stays
// there, else a window where a desktop can show one (a launcher, a file manager).
BackendPick pick_backend(const BackendAsk& ask);
