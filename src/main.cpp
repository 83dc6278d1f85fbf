#include <cstdio>
#include <cstdlib>

#include "game/game_state.h"
#ifdef _WIN32
#include "engine/win32/console_backend.h"
#else
#include <unistd.h>

#include "engine/backend_choice.h"
#include "engine/terminal/terminal_backend.h"
#include "engine/window/window_backend.h"
#endif
#include "game/command_line.h"
#include "game/saved_game.h"
#include "scenes/scene.h"
#include "scenes/title.h"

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
    if (options.has_seed)
        choose_first_seed(options.seed);
#ifdef _WIN32
    // The console is this build's only screen.
    if (options.backend == BackendChoice::WINDOW) {
        std::fputs("sparkbunnies: this build plays in the console only; run it without "
                   "--window\n",
                   stderr);
        return 2;
    }
    const EngineBackend& backend = console_backend();
    int (*const failure_status)() = console_failure_status;
    int (*const exit_status)() = console_exit_status;
#else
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
    const EngineBackend& backend = window ? window_backend() : terminal_backend();
    int (*const failure_status)() = window ? window_failure_status : terminal_failure_status;
    int (*const exit_status)() = window ? window_exit_status : terminal_exit_status;
#endif
    Engine* engine = create_engine(backend);
    if (!engine)
        return failure_status();
    saving_begin(engine);
    start_game(engine);
    engine->ops.run(engine);
    // The screen is restored by now, so the lines stay readable in the shell.
    std::fputs(last_seed_message().c_str(), stderr);
    std::fputs(saving_farewell().c_str(), stderr);
    return exit_status();
}
