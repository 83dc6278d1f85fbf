#include "engine/backend_choice.h"

namespace {

bool set(const char* value) {
    return value && value[0];
}

} // namespace

BackendPick pick_backend(const BackendAsk& ask) {
    if (ask.want_terminal)
        return BackendPick::TERMINAL;
    if (ask.want_window)
        return BackendPick::WINDOW;
    if (ask.stdin_terminal && ask.stdout_terminal)
        return BackendPick::TERMINAL;
    if (set(ask.wayland_display) || set(ask.x_display))
        return BackendPick::WINDOW;
    return BackendPick::NONE;
}
