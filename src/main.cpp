#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "creatures/game_state.h"
#include "engine/backend_choice.h"
#include "engine/terminal_backend.h"
#include "engine/window/window_backend.h"
#include "scenes/command_line.h"
#include "scenes/scene.h"

int main(int argc, char** argv) {
    const CommandLine options = parse_command_line(argc, argv);
    switch (options.action) {
    case CommandAction::HELP:
        std::fputs(help_text(), stdout);
        return 0;
    case CommandAction::VERSION:
        std::printf("sparkbunnies %s\n", SPARKBUNNIES_VERSION);
        return 0;
    case CommandAction::USAGE_ERROR:
        std::fprintf(stderr, "sparkbunnies: %s\n%s\n", options.error.c_str(), usage_line());
        return 2;
    case CommandAction::PLAY:
        break;
    }
    const BackendPick pick = pick_backend({options.backend == BackendChoice::TERMINAL,
                                           options.backend == BackendChoice::WINDOW,
                                           isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                                           std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY")});
    if (pick == BackendPick::NONE) {
        std::fputs("sparkbunnies: standard input and output must be a terminal"
                   " (or a desktop must be there for --window)\n",
                   stderr);
        return terminal_failure_status();
    }
    const bool window = pick == BackendPick::WINDOW;
    Engine* engine = create_engine(window ? window_backend() : terminal_backend());
    if (!engine)
        return window ? window_failure_status() : terminal_failure_status();
    start_game(engine);
    engine->ops.run(engine);
    return window ? window_exit_status() : terminal_exit_status();
}
