/*
 * Chooses a backend from the caller's answers alone, trying the explicit wishes first, then the
 * terminal, then a window, and returning at the first that settles it.
 */
#include "program/backend_choice.h"

namespace {

// An environment variable that is there but empty counts as unset.
bool set(const char* value) {
    return value && value[0];
}

} // namespace

BackendPick pick_backend(const BackendAsk& ask) {
    if (ask.want_terminal)
        return BackendPick::TERMINAL;
    const bool desktop = set(ask.wayland_display) || set(ask.x_display);
    if (ask.want_window) {
        if (!ask.window_built)
            return BackendPick::NO_WINDOW;
        return desktop || set(ask.video_driver) ? BackendPick::WINDOW : BackendPick::NO_DESKTOP;
    }
    if (ask.stdin_terminal && ask.stdout_terminal)
        return BackendPick::TERMINAL;
    if (ask.window_built && desktop)
        return BackendPick::WINDOW;
    return BackendPick::NONE;
}
