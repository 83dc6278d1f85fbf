/*
 * Runs the program from its options to its exit status. Commands that need no screen return
 * straight from the switch; playing and replaying go on to load the settings, choose the seed and
 * palette, pick a backend and create the engine. Problems found on the way are printed before the
 * engine exists, while the terminal is still the shell's. A replay then runs the viewer and
 * returns from its own branch, so saving, the journal and the summaries belong to played games
 * alone. After a game, the messages are gathered first, the summaries written next and the
 * messages printed last.
 */
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/game_state.h"
#ifdef _WIN32
#include <io.h>

#include "engine/win32/console_backend.h"
#else
#include <unistd.h>

#include "engine/terminal/output_encoder.h"
#include "engine/terminal/terminal_backend.h"
#include "program/backend_choice.h"
#ifdef SPARKBUNNIES_WINDOW
#include "engine/window/window_backend.h"
#endif
#endif
#include "program/command_line.h"
#include "program/export_commands.h"
#include "program/game_commands.h"
#include "program/settings.h"
#include "scenes/scene.h"
#include "scenes/title.h"
#include "session/followed_file.h"
#include "session/game_list.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/recording.h"
#include "session/replay_viewer.h"
#include "session/save_files.h"
#include "session/saved_game.h"

#ifdef SPARKBUNNIES_FAULT_HOOKS
// The tests' build of the program: faults a player's build cannot cause.
void install_fault_hooks(Engine* engine);
#endif

namespace {

// Wherever memory runs out, the backend puts the screen back before the message and the exit.
void out_of_memory() {
    // operator new calls its handler again for as long as the handler returns, so this one has to
    // end the program.
    fatal_error("out of memory");
}

// Saving's status goes to the line outside the game's screen that every backend has: the
// terminal's or the window's title, the console's.
Engine* status_engine = nullptr;
constexpr char STATUS_PREFIX[] = "Sparkbunnies - ";

// Called by the saving code once main has registered it. An empty status is passed to the engine
// as null, and a status that arrives while there is no engine is dropped.
void saving_status_changed(const std::string& status) {
    if (!status_engine)
        return;
    engine_show_status(status_engine,
                       status.empty() ? nullptr : (std::string(STATUS_PREFIX) + status).c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Set before the options are parsed, so that the strings built there are covered too.
    std::set_new_handler(out_of_memory);
    const CommandLine options = parse_command_line(argc, argv);
    // Each case but PLAY and REPLAY returns here, before the settings are read or a backend is
    // chosen.
    switch (options.action) {
    case CommandAction::HELP:
        return write_and_close(stdout, help_text(), stderr);
    case CommandAction::VERSION:
        return write_and_close(stdout, "sparkbunnies " SPARKBUNNIES_VERSION "\n", stderr);
    case CommandAction::USAGE_ERROR:
        std::fputs(usage_error_text(options).c_str(), stderr);
        // Status 2 tells a wrong command line from a command that failed, which gives 1.
        return 2;
    case CommandAction::GAMES:
#ifdef _WIN32
        return run_games(options, stdin, _isatty(_fileno(stdin)) != 0, stdout, stderr);
#else
        // Whether a person can answer is decided from standard input alone, so --games --keep can
        // still ask when its output goes elsewhere.
        return run_games(options, stdin, isatty(STDIN_FILENO) == 1, stdout, stderr);
#endif
    case CommandAction::VERIFY:
        return run_verify(options);
    case CommandAction::EXPORT:
        return run_export(options);
    case CommandAction::SETTINGS_FILE: {
        const std::string path = settings_path();
        if (path.empty()) {
            std::fputs("sparkbunnies: no settings file: the environment says no home for it\n",
                       stderr);
            return 1;
        }
        return write_and_close(stdout, (printable(path) + "\n").c_str(), stderr);
    }
    case CommandAction::PLAY:
    case CommandAction::REPLAY:
        break;
    }
    // Read, and warned of, before anything takes the screen.
    std::vector<std::string> warnings;
    // Lives until main returns, which the engine relies on: its key_map points into this object
    // during a game.
    const Settings settings = load_settings(settings_path(), warnings);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "sparkbunnies: %s\n", warning.c_str());
    // A recording that cannot be watched is told before anything takes the screen.
    const bool replay = options.action == CommandAction::REPLAY;
    // A replay uses either this recording or, with --follow, the growing one below. Both are
    // declared at this level so that they outlast the viewer's run.
    Recording recording;
    ViewerNotes notes;
    GrowingRecording followed;
    FollowedFile* followed_file = nullptr;
    // A copy, because a reference to a listed game is replaced by that game's path. The options
    // keep what was typed, for the error message.
    std::string replay_file = options.replay_file;
    if (replay) {
        std::string error;
        // Anything that is not a game reference is taken as a path as it stands, and the list of
        // games is then not read at all.
        if (is_game_reference(replay_file) &&
            !pick_listed_game(replay_file, list_games(recordings_folder(), saved_game_path()),
                              replay_file, error)) {
            std::fprintf(stderr, "sparkbunnies: --replay %s: %s\n",
                         printable(options.replay_file).c_str(), printable(error).c_str());
            return 1;
        }
        uint64_t whole_size = 0;
        if (options.follow) {
            // The handle stays open through the viewer's run and is closed after it; followed
            // receives the recording read so far.
            followed_file = open_followed(replay_file, followed, error);
            if (!followed_file) {
                std::fprintf(stderr, "sparkbunnies: %s: %s\n", printable(replay_file).c_str(),
                             printable(error).c_str());
                return 1;
            }
            // A followed game gets only this note, and only when another version recorded it. A
            // whole recording gets its notes from viewer_notes below.
            if (followed.recording.program_version != SPARKBUNNIES_VERSION)
                notes.recorded_by = followed.recording.program_version;
        } else if (!load_recording(replay_file, recording, error, &whole_size)) {
            std::fprintf(stderr, "sparkbunnies: %s: %s\n", printable(replay_file).c_str(),
                         printable(error).c_str());
            return 1;
        }
        if (!options.follow)
            notes = viewer_notes(recording, replay_file, saved_game_path(), whole_size);
    }
    if (options.has_seed)
        choose_first_seed(options.seed, options.seed_rng_state);
    if (options.daily)
        choose_daily();
    // The command line's palette before the settings file's.
    PaletteId palette = PaletteId::VGA;
    // With neither an option nor a name that palette_by_name knows, no palette is chosen here. An
    // unknown name in the settings file therefore does not stop the program.
    if (options.has_palette)
        choose_palette(options.palette);
    else if (!settings.palette.empty() && palette_by_name(settings.palette.c_str(), palette))
        choose_palette(palette);
#ifdef _WIN32
    const EngineBackend& backend = console_backend();
#else
#ifdef SPARKBUNNIES_WINDOW
    constexpr bool window_built = true;
#else
    constexpr bool window_built = false;
#endif
    // The surroundings are read here and handed over as values: the two forced choices, whether
    // both standard streams are terminals, the desktop's variables and whether a window was built
    // in. getenv gives null for a variable that is not set.
    const BackendPick pick = pick_backend(
        {options.backend == BackendChoice::TERMINAL, options.backend == BackendChoice::WINDOW,
         isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, std::getenv("WAYLAND_DISPLAY"),
         std::getenv("DISPLAY"), std::getenv("SDL_VIDEODRIVER"), window_built});
    // The three refusals are dealt with before a backend is taken, so past them pick names one
    // that can be tried. A build without a window gives 2, as a usage error does.
    if (pick == BackendPick::NO_WINDOW) {
        std::fputs("sparkbunnies: this build has no window (it was built without SDL 2); "
                   "run it in a terminal without --window\n",
                   stderr);
        return 2;
    }
    if (pick == BackendPick::NO_DESKTOP) {
        std::fputs("sparkbunnies: no desktop was found for --window (neither DISPLAY nor"
                   " WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    if (pick == BackendPick::NONE) {
        std::fputs(window_built ? "sparkbunnies: standard input and output must be a terminal"
                                  " (or a desktop must be there for --window)\n"
                                : "sparkbunnies: standard input and output must be a terminal\n",
                   stderr);
        // No backend was picked, so the terminal's supplies the exit status.
        return backend_failure_status(terminal_backend());
    }
#ifdef SPARKBUNNIES_WINDOW
    const EngineBackend& backend =
        pick == BackendPick::WINDOW ? window_backend() : terminal_backend();
#else
    const EngineBackend& backend = terminal_backend();
#endif
    // The terminal's own 16 colours are the player's; a palette goes only into 24-bit colour.
    if (pick == BackendPick::TERMINAL && chosen_palette() != PaletteId::VGA &&
        colour_mode_for_colorterm(std::getenv("COLORTERM")) != ColourMode::TRUECOLOR)
        std::fputs("sparkbunnies: the palette needs a terminal of 24-bit colour"
                   " (COLORTERM=truecolor); playing in the terminal's own colours\n",
                   stderr);
#endif
    Engine* engine = create_engine(backend);
    // No engine means the backend could not start, and the backend itself says which status that
    // gives.
    if (!engine)
        return backend_failure_status(backend);
    if (replay) {
        // Esc is the viewer's own; the recording's keys are the game's, so no key map.
        engine->pause_keys = uint64_t(1) << PAUSE_KEY;
        // The speed is a power of two: without --speed it is 0, the recorded pace, while 3 plays 8
        // times as fast and -2 at a quarter.
        const ViewerSpeed speed{options.has_speed ? options.speed_power : int8_t(0),
                                options.speed_max};
        // The followed file is handed over as a source for the viewer to draw on as the game
        // grows, so it must not be closed before the run ends.
        if (followed_file)
            start_following(engine, followed, speed, notes, followed_source(followed_file));
        else
            start_viewer(engine, recording, speed, notes);
        // Returns when the viewer is left; the checks after it report on the finished run.
        engine->ops.run(engine);
        close_followed(followed_file);
        // An empty line means the replay stayed in step. The recording passed must be the one that
        // was watched, followed or whole.
        const std::string astray =
            viewer_out_of_step_line(replay_file, followed_file ? followed.recording : recording);
        if (!astray.empty()) {
            std::fprintf(stderr, "sparkbunnies: %s\n", astray.c_str());
            return 1;
        }
        // Asked only after the out-of-step check, so a replay that went astray is reported as that
        // and nothing more.
        const std::string gone = follow_end_line(replay_file);
        if (!gone.empty()) {
            std::fprintf(stderr, "sparkbunnies: %s\n", gone.c_str());
            return 1;
        }
        return backend_exit_status(backend);
    }
    // Set before the callback is registered, so that a status reported at once already finds its
    // engine.
    status_engine = engine;
    saving_watch_status(saving_status_changed);
    engine->key_map = &settings.keys;
    // One bit for each key, shifted in 64 bits because an int would be too narrow for higher key
    // numbers. Escape pauses here, unlike in the viewer.
    engine->pause_keys = uint64_t(1) << PAUSE_KEY | uint64_t(1) << KEY_ESCAPE;
    // Saving and the journal are set up before start_game, so that both are in place when the
    // first game begins.
    saving_begin(engine);
    journal_attach(engine);
    start_game(engine);
#ifdef SPARKBUNNIES_FAULT_HOOKS
    install_fault_hooks(engine);
#endif
    engine->ops.run(engine);
    status_engine = nullptr; // gone with the run
    // Told of the game played, before the summaries' replays start games of their own.
    const std::string seed_line = last_seed_message();
    const std::string farewell = saving_farewell();
    // Returns nothing, so a summary that could not be written does not change the exit status. It
    // also stops the journal, so no game can be recorded after this.
    write_game_summaries();
    // The screen is restored by now, so the lines stay readable in the shell.
    backend_print_after_leaving(backend, seed_line.c_str());
    // Printed through the backend, like the seed line before it, since the backend knows how it
    // left the screen.
    backend_print_after_leaving(backend, farewell.c_str());
    return backend_exit_status(backend);
}
