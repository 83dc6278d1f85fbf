/*
 * Reads the program's arguments into a CommandLine and supplies the usage and help texts.
 * parse_command_line goes through argv from left to right and returns at the first problem, so one
 * error is reported at a time, through usage_error. With no arguments the result is PLAY with an
 * automatic backend and no seed.
 */
#include "game/command_line.h"

#include <cstring>

namespace {

constexpr char USAGE[] = "Usage: sparkbunnies [--terminal | --window] [--seed N] | -h | -V";

// What --help prints after the usage line.
constexpr char HELP_BODY[] = "A real-time creature-battling dungeon game for an 80x25 terminal.\n"
                             "\n"
                             "  --terminal     play in this terminal\n"
                             "  --window       play in a window of its own (exact key holds)\n"
                             "  --seed N       start the first game with seed N (0 to 4294967295)\n"
                             "  -h, --help     show this help and exit\n"
                             "  -V, --version  show the version and exit\n"
                             "\n"
                             "Arrows move, Space fires, 1-5 switch creatures, Enter confirms,\n"
                             "H opens and closes the encyclopedia, Ctrl+C quits.\n";

// A decimal u32: digits only, no sign, no spaces, no overflow.
bool parse_seed(const char* text, uint32_t& seed) {
    // Without this check an empty string would skip the loop and pass as seed 0.
    if (!text[0])
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + uint64_t(*p - '0');
        // Checked after each digit, so value is at most 4294967295 before the next one and the
        // 64-bit product cannot overflow. "4294967296" fails at its last digit, while "007" gives
        // 7.
        if (value > UINT32_MAX)
            return false;
    }
    seed = uint32_t(value);
    return true;
}

CommandLine usage_error(std::string what) {
    CommandLine c{};
    c.action = CommandAction::USAGE_ERROR;
    c.error = std::move(what);
    return c;
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine c{};
    c.action = CommandAction::PLAY;
    c.backend = BackendChoice::AUTOMATIC;
    bool chose_backend = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool help = std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0;
        const bool version = std::strcmp(a, "-V") == 0 || std::strcmp(a, "--version") == 0;
        // argc counts the program name, so 2 means that the option stands alone.
        if (help || version) {
            // Alone only: "--help --seed 3" is more likely a typo than a wish.
            if (argc != 2)
                return usage_error(std::string("'") + a + "' takes no other options");
            c.action = help ? CommandAction::HELP : CommandAction::VERSION;
            return c;
        }
        if (std::strcmp(a, "--terminal") == 0 || std::strcmp(a, "--window") == 0) {
            if (chose_backend)
                return usage_error("choose one of '--terminal' and '--window'");
            chose_backend = true;
            // The comparisons above leave two possible strings, so the letter after the dashes
            // tells them apart.
            c.backend = a[2] == 't' ? BackendChoice::TERMINAL : BackendChoice::WINDOW;
            continue;
        }
        if (std::strcmp(a, "--seed") == 0) {
            if (c.has_seed)
                return usage_error("'--seed' given twice");
            if (i + 1 >= argc)
                return usage_error("'--seed' needs a number");
            // The next argument is taken as the value whatever it looks like: "--seed --help"
            // reports a bad seed, not the help.
            const char* value = argv[++i];
            if (!parse_seed(value, c.seed))
                return usage_error(std::string("bad seed '") + value +
                                   "': give a whole number from 0 to 4294967295");
            // Kept apart from the value because 0 is a valid seed.
            c.has_seed = true;
            continue;
        }
        if (a[0] == '-')
            return usage_error(std::string("unknown option '") + a + "'");
        return usage_error(std::string("unexpected argument '") + a + "'");
    }
    return c;
}

const char* usage_line() {
    return USAGE;
}

const char* help_text() {
    // Built on the first call and kept until the program exits, so the returned pointer stays
    // valid.
    static const std::string text = std::string(USAGE) + "\n" + HELP_BODY;
    return text.c_str();
}
