#pragma once
// The program's options, read before anything touches a terminal or a window.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/palette.h"

enum class CommandAction : uint8_t {
    PLAY,
    HELP,
    VERSION,
    USAGE_ERROR,
    REPLAY,
    GAMES,
    VERIFY,
    EXPORT,
    SETTINGS_FILE
};
enum class ExportTo : uint8_t { NONE, ASCIICAST, TTYREC };
enum class BackendChoice : uint8_t { AUTOMATIC, TERMINAL, WINDOW };

struct CommandLine {
    CommandAction action;
    BackendChoice backend;
    bool has_seed;
    uint32_t seed;           // the first game's seed, with has_seed
    uint32_t seed_rng_state; // and the generator's state its game began from
    std::string error;       // with USAGE_ERROR: what was wrong, one line without the program name
    std::string replay_file; // with REPLAY
    // With REPLAY: the speed as a power of two, within the viewer's MIN_SPEED_POWER (a quarter)
    // and MAX_SPEED_POWER (64 times), or as fast as the screen allows.
    bool has_speed;
    int8_t speed_power;
    bool speed_max;
    bool follow; // with REPLAY: the game is watched as it is played, its file followed as it grows
    bool has_palette; // --palette, with the palette chosen
    PaletteId palette;
    std::string verify_file; // with VERIFY
    // With EXPORT: the recording, what it becomes, and where it goes (empty for standard
    // output); an existing file is replaced only with `force`.
    std::string export_file;
    ExportTo export_to;
    std::string output_file;
    bool force;
    bool games_verbose;  // with GAMES: each game's file too
    bool games_best;     // with GAMES: the best game of each day's cave and of each seed
    uint32_t games_show; // with GAMES: the summary of this game of the list (1 the newest); 0 none
    bool games_keep;     // with GAMES: remove the recordings but the newest games_keep_count
    uint32_t games_keep_count;
    bool games_yes; // with games_keep: remove without asking
    bool daily;     // every game of this run is the day's cave
};

CommandLine parse_command_line(int argc, const char* const* argv);
// The words of --speed: sets `power` (or `max`) and returns true, or false for no speed.
bool parse_speed(const char* text, int8_t& power, bool& max);

// The usage line (without a newline) and the whole --help text, of this build's screens.
const char* usage_line();
const char* help_text();
// What a USAGE_ERROR prints: its error, then where to find help.
std::string usage_error_text(const CommandLine& c);
// Writes the help or version text and closes the stream, so nothing is left unwritten; 0, or
// 1 with a line on err when the text could not be written (a full disk, a closed pipe).
int write_and_close(std::FILE* out, const char* text, std::FILE* err);
