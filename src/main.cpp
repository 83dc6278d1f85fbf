#include <cstdio>

#include "creatures/game_state.h"
#ifdef _WIN32
#include "engine/win32/console_backend.h"
#else
#include "engine/terminal_backend.h"
#endif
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
#ifdef _WIN32
    // The console is this build's only screen.
    if (options.backend == BackendChoice::WINDOW) {
        std::fputs("sparkbunnies: this build plays in the console only; run it without "
                   "--window\n",
                   stderr);
        return 2;
    }
    Engine* engine = create_engine(console_backend());
    if (!engine)
        return console_failure_status();
    start_game(engine);
    engine->ops.run(engine);
    return console_exit_status();
#else
    Engine* engine = create_engine(terminal_backend());
    if (!engine)
        return terminal_failure_status();
    start_game(engine);
    engine->ops.run(engine);
    return terminal_exit_status();
#endif
}
