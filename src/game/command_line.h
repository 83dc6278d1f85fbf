#pragma once
// The program's options, read before anything touches a terminal or a window.
#include <cstdint>
#include <string>

enum class CommandAction : uint8_t { PLAY, HELP, VERSION, USAGE_ERROR };
enum class BackendChoice : uint8_t { AUTOMATIC, TERMINAL, WINDOW };

struct CommandLine {
    CommandAction action;
    BackendChoice backend;
    bool has_seed;
    uint32_t seed;     // the first game's seed, with has_seed
    std::string error; // with USAGE_ERROR: what was wrong, one line without the program name
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The usage line (without a newline) and the whole --help text.
const char* usage_line();
const char* help_text();
