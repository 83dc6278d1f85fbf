#include "engine/terminal_backend.h"

#include <cstdio>

// Placeholder until the terminal backend lands: refuses to start.
namespace {
bool t_init(Engine*, int32_t, int32_t) {
    std::fprintf(stderr, "sparkbunnies: the terminal backend is not built yet\n");
    return false;
}
void t_noop(Engine*) {}
bool t_arm(Engine*, int) {
    return true;
}
void t_handler_set(Engine*, EventType) {}
const EngineBackend backend = {t_init, t_noop, t_noop, t_noop, t_arm, t_noop, t_handler_set};
} // namespace

const EngineBackend& terminal_backend() {
    return backend;
}
int terminal_failure_status() {
    return 1;
}
int terminal_exit_status() {
    return 0;
}
