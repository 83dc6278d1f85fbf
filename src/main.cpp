#include <cstdio>

#include "creatures/game_state.h"
#include "engine/terminal_backend.h"
#include "scenes/command_line.h"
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
    Engine* engine = create_engine(terminal_backend());
    if (!engine)
        return terminal_failure_status();
    start_game(engine);
    engine->ops.run(engine);
    // The terminal is restored by now, so the line stays readable in the shell.
    std::fputs(last_seed_message().c_str(), stderr);
    return terminal_exit_status();
}
