/*
 * Takes the program from its command line to its exit status. Help, the version, a usage error and
 * the list of games are printed and return before any engine is made. Playing and watching go on
 * to choose a backend, create an engine on it and hand control to its run. What follows run is
 * told on the standard error stream, and the status mostly comes from the backend that ran.
 */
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
#include "game/game_list.h"
#include "game/recording.h"
#include "game/replay_viewer.h"
#include "game/save_files.h"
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
        // A command that cannot be taken returns 2; a recording that does not load or falls out of
        // step returns 1.
        return 2;
    case CommandAction::GAMES:
        // The temporary string behind c_str() lives to the end of this statement, which is long
        // enough for fputs.
        std::fputs(format_game_list(list_games(recordings_folder(), saved_game_path())).c_str(),
                   stdout);
        return 0;
    case CommandAction::PLAY:
    case CommandAction::REPLAY:
        break;
    }
    // A recording that cannot be watched is told before anything takes the screen.
    const bool replay = options.action == CommandAction::REPLAY;
    // Lives to the end of main, as the out-of-step message still reads the recording's version
    // from it after the viewer has run.
    Recording recording;
    if (replay) {
        std::string error;
        if (!load_recording(options.replay_file, recording, error)) {
            std::fprintf(stderr, "sparkbunnies: %s: %s\n", options.replay_file.c_str(),
                         error.c_str());
            return 1;
        }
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
    // Both builds define backend, failure_status and exit_status, so the code after the #endif is
    // the same for either.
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
    // Without an engine there are no ops to ask, so the status comes from the function chosen
    // beside the backend.
    if (!engine)
        return failure_status();
    if (replay) {
        // The speed is given as a power of two: 0, used when no --speed was given, is real speed,
        // and 2 is four times that.
        start_viewer(
            engine, recording,
            ViewerSpeed{options.has_speed ? options.speed_power : int8_t(0), options.speed_max});
        engine->ops.run(engine);
        uint64_t tick = 0;
        if (viewer_diverged(tick)) {
            // The cast makes the argument match %llu on platforms where uint64_t is another type
            // of the same size.
            std::fprintf(stderr,
                         "sparkbunnies: %s: out of step with the game at frame tick %llu (it was "
                         "recorded by version %s)\n",
                         options.replay_file.c_str(), static_cast<unsigned long long>(tick),
                         recording.program_version.c_str());
            return 1;
        }
        return exit_status();
    }
    // Saving is begun for a played game only; a watched one has returned above.
    saving_begin(engine);
    start_game(engine);
    engine->ops.run(engine);
    // The screen is restored by now, so the lines stay readable in the shell.
    std::fputs(last_seed_message().c_str(), stderr);
    std::fputs(saving_farewell().c_str(), stderr);
    return exit_status();
}
