#pragma once
// The program's options, read before anything touches a terminal or a window.
#include <cstdint>
#include <string>

enum class CommandAction : uint8_t { PLAY, HELP, VERSION, USAGE_ERROR, REPLAY, GAMES };
enum class BackendChoice : uint8_t { AUTOMATIC, TERMINAL, WINDOW };

struct CommandLine {
    CommandAction action;
    BackendChoice backend;
    bool has_seed;
    uint32_t seed;           // the first game's seed, with has_seed
    std::string error;       // with USAGE_ERROR: what was wrong, one line without the program name
    std::string replay_file; // with REPLAY
    // With REPLAY: the speed as a power of two, from -2 (a quarter) to 6 (64 times), or as fast
    // as the screen allows.
    bool has_speed;
    int8_t speed_power;
    bool speed_max;
};

constexpr int8_t MIN_SPEED_POWER = -2;
constexpr int8_t MAX_SPEED_POWER = 6;

CommandLine parse_command_line(int argc, const char* const* argv);

// The usage line (without a newline) and the whole --help text.
const char* usage_line();
const char* help_text();
