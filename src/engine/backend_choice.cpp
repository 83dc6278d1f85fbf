/*
 * Picks where output goes, terminal or window: explicit requests first, then what the streams and
 * display settings allow.
 */
#include "engine/backend_choice.h"

namespace {

bool set(const char* value) {
    return value && value[0];
}

} // namespace

BackendPick pick_backend(const BackendAsk& ask) {
    if (ask.want_terminal)
        return BackendPick::TERMINAL;
    // An explicit window request never falls back to the terminal.
    if (ask.want_window)
        return ask.window_built ? BackendPick::WINDOW : BackendPick::NO_WINDOW;
    if (ask.stdin_terminal && ask.stdout_terminal)
        return BackendPick::TERMINAL;
    if (ask.window_built && (set(ask.wayland_display) || set(ask.x_display)))
        return BackendPick::WINDOW;
    return BackendPick::NONE;
}
