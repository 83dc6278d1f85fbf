/*
 * Turns the arguments into a CommandLine, and holds the usage and help texts. parse_command_line
 * first looks for --games and, if it is there, hands the whole line to parse_games_options.
 * Otherwise it reads the options one by one, and only after the last checks which of them go
 * together, so those rules hold in whatever order they were typed. A mistake travels back as a
 * CommandLine whose action is USAGE_ERROR, made by usage_error; the parser itself prints nothing
 * and leaves the exit to its caller.
 */
#include "program/command_line.h"

#include <cerrno>
#include <cstring>

#include "game/game_state.h"
#include "session/printable.h"
#include "session/replay_viewer.h"

namespace {

constexpr char MORE_HELP[] = "Try 'sparkbunnies --help' for more information.";

// Each build offers only the screens it has, in its platform's words: the Windows build plays in
// its console alone.
#ifdef _WIN32
constexpr bool HAS_WINDOW = false;
// Ends without a newline, unlike the help pieces: usage_line hands it out as it stands, and
// help_text adds the newline itself.
constexpr char USAGE[] = "Usage: sparkbunnies [--terminal] [--seed N | --daily] [--palette NAME]\n"
                         "       sparkbunnies [--terminal] --replay FILE|latest|N [--speed N]\n"
                         "                    [--follow]\n"
                         "       sparkbunnies --verify FILE\n"
                         "       sparkbunnies --export FILE --to asciicast|ttyrec [--output FILE]\n"
                         "       sparkbunnies --games [-v] [--best | N]\n"
                         "       sparkbunnies --games --keep N [--yes]\n"
                         "       sparkbunnies --settings-file | -h | -V";
// help_text joins the pieces with nothing between them, so each must end in its own newline.
constexpr char HELP_SCREENS[] = "A real-time creature-battling dungeon game for an 80x25 console.\n"
                                "\n"
                                "  --terminal     play in this console, as without it\n";
constexpr char HELP_FILES[] = "It lives in %LOCALAPPDATA%\\Sparkbunnies, finished games in\n"
                              "%LOCALAPPDATA%\\Sparkbunnies\\recordings; the settings are read\n"
                              "from %APPDATA%\\sparkbunnies\\settings.\n";
#else
constexpr bool HAS_WINDOW = true;
// The parser does not read these texts: an option added or renamed there has to be changed here
// and in the help by hand, for both builds where both have it.
constexpr char USAGE[] = "Usage: sparkbunnies [--terminal | --window] [--seed N | --daily]\n"
                         "                    [--palette NAME]\n"
                         "       sparkbunnies [--terminal | --window] --replay FILE|latest|N\n"
                         "                    [--speed N] [--follow]\n"
                         "       sparkbunnies --verify FILE\n"
                         "       sparkbunnies --export FILE --to asciicast|ttyrec [--output FILE]\n"
                         "       sparkbunnies --games [-v] [--best | N]\n"
                         "       sparkbunnies --games --keep N [--yes]\n"
                         "       sparkbunnies --settings-file | -h | -V";
constexpr char HELP_SCREENS[] =
    "A real-time creature-battling dungeon game for an 80x25 terminal.\n"
    "\n"
    "  --terminal     play in this terminal\n"
    "  --window       play in a window of its own (exact key holds)\n";
constexpr char HELP_FILES[] =
    "It lives in $XDG_STATE_HOME/sparkbunnies (~/.local/state/sparkbunnies),\n"
    "finished games in $XDG_DATA_HOME/sparkbunnies/recordings\n"
    "(~/.local/share/sparkbunnies/recordings); the settings are read from\n"
    "$XDG_CONFIG_HOME/sparkbunnies/settings (~/.config/sparkbunnies/settings).\n";
#endif

// What --help prints after the usage line, between the screens and the files.
constexpr char HELP_BODY[] =
    "  --seed N       start the first game with seed N (0 to 4294967295), or\n"
    "                 N:STATE as the game tells it when it began from another\n"
    "                 state of the generator\n"
    "  --daily        play the day's cave: seed YYYYMMDD of today's date (UTC),\n"
    "                 from the generator's first state, the same cave for all;\n"
    "                 every game of the run is that cave\n"
    "  --replay FILE  watch a recorded game: Space pauses, Right/Left (or\n"
    "                 Up/Down) double or halve the speed, B or Backspace\n"
    "                 goes back 10 seconds, q, Escape or Ctrl+C quits; the\n"
    "                 title shows the speed, time and seed. FILE may be\n"
    "                 latest, or N for the Nth game --games lists\n"
    "  --speed N      watch at N times real speed: 1/4, 1/2, 1, 2, 4 ... 64,\n"
    "                 or max for as fast as the screen allows\n"
    "  --follow       with --replay: watch a game while it is played, from\n"
    "                 where it is now, as its file grows (about a second\n"
    "                 behind), until it ends or the player leaves it\n"
    "  --palette NAME the colours: vga (the default), deuteranopia,\n"
    "                 protanopia, tritanopia or high-contrast; in a terminal\n"
    "                 only where COLORTERM=truecolor, else its own colours\n"
    "  --verify FILE  replay a recording without a screen, print its facts\n"
    "                 (key: value lines) and exit 0 when it is in step\n"
    "  --export FILE  write a recording as a terminal session: --to asciicast\n"
    "                 (asciinema's v2) or --to ttyrec, to standard output or\n"
    "                 --output FILE (replaced only with --force)\n"
    "  --games        list the games played, newest first and numbered, and\n"
    "                 exit; dates are in local time\n"
    "  -v             with --games: each game's file on a line of its own\n"
    "  --games N      the summary of game N of the list (latest for 1)\n"
    "  --games --best the best game of each day's cave and of each seed: won\n"
    "                 before lost, then the deepest level, then the fewest ticks\n"
    "  --games --keep N  remove the recordings but the newest N, after asking\n"
    "                 on the terminal; with --yes without asking\n"
    "  --settings-file  print where the settings file is read from, and exit\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Arrows move, Space fires, 1-5 switch creatures, Enter confirms,\n"
    "H opens and closes the encyclopedia, Ctrl+C quits. P pauses and\n"
    "resumes, and so does Esc while playing (not while watching).\n"
    "\n"
    "Keys may be added in the settings file, one 'name = value' a line:\n"
    "'keys = wasd', 'keys = vi' or 'keys = left-hand' for a ready set,\n"
    "or 'left = Left a h' and so on for each of left, right, up, down,\n"
    "fire, enter, encyclopedia and creature1 to creature5. A line that\n"
    "cannot be read is warned of, and its default stands.\n"
    "\n"
    "The game in progress is saved as it is played, whatever ends the\n"
    "program; Enter on the title continues it, N then Y starts a new one.\n"
    "A save the disk refuses is said in the title bar and tried again.\n";

// A decimal u32: digits only, no sign, no spaces, no overflow.
bool parse_seed(const char* text, uint32_t& seed) {
    // The loop below would not run at all for an empty text and would let it pass as 0.
    if (!text[0])
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // The 64-bit value has room for one digit too many: 429496729 followed by 6 gives
        // 4294967296, which is over UINT32_MAX and refused instead of wrapping to 0. Testing after
        // each digit keeps a long text from ever overflowing the 64 bits.
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX)
            return false;
    }
    // Written only on success, so a refused text leaves the caller's number as it was.
    seed = uint32_t(value);
    return true;
}

bool is_verbose(const char* a) {
    return std::strcmp(a, "-v") == 0 || std::strcmp(a, "--verbose") == 0;
}

// Starts from a fresh CommandLine, so that nothing read before the mistake goes along with the
// message.
CommandLine usage_error(std::string what) {
    CommandLine c{};
    c.action = CommandAction::USAGE_ERROR;
    c.error = std::move(what);
    return c;
}

// "--name VALUE" or "--name=VALUE" at argv[i]: the value (i moved past it), or null; `missing`
// says the name came without one.
const char* option_value(int argc, const char* const* argv, int& i, const char* name,
                         bool& missing) {
    const char* a = argv[i];
    const size_t n = std::strlen(name);
    missing = false;
    // The exact name takes the next argument whatever it looks like: in "--output --force" the
    // file is named "--force". Only an absent or empty argument counts as missing.
    if (std::strcmp(a, name) == 0) {
        if (i + 1 >= argc || !argv[i + 1][0]) {
            missing = true;
            return nullptr;
        }
        // i is left on the value itself, and the caller's loop then steps on to the next argument.
        return argv[++i];
    }
    // The '=' must come right after the name, or a longer word would match: "--toast=x" begins
    // with "--to" but has an 'a' at a[4]. The equal first n characters ensure that a[n] is at
    // worst the terminator.
    if (std::strncmp(a, name, n) == 0 && a[n] == '=') {
        missing = !a[n + 1];
        return missing ? nullptr : a + n + 1;
    }
    return nullptr;
}

// --verify, --export, --to, --output and --force: 1 when argv[i] was one of them, 0 when not,
// -1 with `c` made a usage error.
int parse_export_option(int argc, const char* const* argv, int& i, CommandLine& c) {
    // One row for each option that takes a value: its name, the words its error uses for what is
    // needed, and the string the value goes into.
    struct Named {
        const char* name;
        const char* needs;
        std::string* into;
    };
    // Never filled: its address only marks the --to row, whose value becomes an ExportTo instead
    // of a string.
    std::string to;
    const Named named[] = {{"--verify", "a file", &c.verify_file},
                           {"--export", "a file", &c.export_file},
                           {"--output", "a file", &c.output_file},
                           {"--to", "a format", &to}};
    if (std::strcmp(argv[i], "--force") == 0) {
        c.force = true;
        return 1;
    }
    for (const Named& o : named) {
        bool missing = false;
        const char* value = option_value(argc, argv, i, o.name, missing);
        // A null value with missing unset means that argv[i] is not this option, so the next row
        // is tried.
        if (!value && !missing)
            continue;
        if (missing) {
            c = usage_error(std::string("'") + o.name + "' needs " + o.needs);
            return -1;
        }
        // A file option counts as given once its string is not empty. That works because
        // option_value reports an empty value as missing and never returns one. --to has no string
        // kept, so export_to tells for it.
        const bool again = o.into == &to ? c.export_to != ExportTo::NONE : !o.into->empty();
        if (again) {
            c = usage_error(std::string("'") + o.name + "' given twice");
            return -1;
        }
        if (o.into != &to) {
            *o.into = value;
            return 1;
        }
        if (std::strcmp(value, "asciicast") == 0)
            c.export_to = ExportTo::ASCIICAST;
        else if (std::strcmp(value, "ttyrec") == 0)
            c.export_to = ExportTo::TTYREC;
        else {
            c = usage_error(std::string("bad format '") + value + "': give asciicast or ttyrec");
            return -1;
        }
        return 1;
    }
    return 0;
}

// --verify and --export stand alone, each with only its own options; false with `c` made a
// usage error.
bool export_options_fit(CommandLine& c) {
    const bool exporting = !c.export_file.empty();
    const bool verifying = !c.verify_file.empty();
    const bool other = c.has_seed || c.daily || c.has_speed || !c.replay_file.empty() || c.follow ||
                       c.backend != BackendChoice::AUTOMATIC;
    const char* wrong = nullptr;
    // The first test that fails gives the message, so the order decides what the player is told.
    // "--force" alone is caught as going with "--export"; only once "--export" and "--to" are
    // there does the last test ask for "--output".
    if (verifying &&
        (exporting || other || c.export_to != ExportTo::NONE || !c.output_file.empty() || c.force))
        wrong = "'--verify' takes no other options";
    else if (exporting && other)
        wrong = "'--export' goes with '--to', '--output' and '--force' only";
    else if (exporting && c.export_to == ExportTo::NONE)
        wrong = "'--export' needs '--to asciicast' or '--to ttyrec'";
    else if (!exporting && (c.export_to != ExportTo::NONE || !c.output_file.empty() || c.force))
        wrong = "'--to', '--output' and '--force' go with '--export'";
    else if (c.force && c.output_file.empty())
        wrong = "'--force' goes with '--output'";
    if (wrong) {
        // Replaces c whole, so the caller can return it as it is.
        c = usage_error(wrong);
        return false;
    }
    // The tests above let at most one of the two through, so the action is set once or stays as it
    // was.
    if (verifying)
        c.action = CommandAction::VERIFY;
    if (exporting)
        c.action = CommandAction::EXPORT;
    return true;
}

constexpr char GAMES_OPTIONS[] =
    "'--games' goes with one of '-v', '--best', '--keep N' or a game's number";

// A count or a game's number: digits only, at most MAX_GAMES_NUMBER_DIGITS of them.
bool parse_games_number(const char* text, uint32_t& n) {
    constexpr size_t MAX_GAMES_NUMBER_DIGITS = 6;
    // The length is tested first, so the largest number is 999999. Leading zeros count as digits:
    // "0000001" has seven and is refused.
    return std::strlen(text) <= MAX_GAMES_NUMBER_DIGITS && parse_seed(text, n);
}

// --games takes the whole command line: -v (with the list or --best), --best, --keep N with
// --yes, or one game's number (latest for 1).
CommandLine parse_games_options(int argc, const char* const* argv, int games_at) {
    CommandLine c{};
    c.action = CommandAction::GAMES;
    c.backend = BackendChoice::AUTOMATIC;
    bool number = false;
    // Starts at 1 so that options before --games are read as well. Only the word at games_at is
    // passed over; a second --games matches no branch and is refused, and so is a "--".
    for (int k = 1; k < argc; ++k) {
        if (k == games_at)
            continue;
        // Kept before option_value can move k, so that the "given twice" message names the option
        // and not the number after it.
        const char* a = argv[k];
        bool missing = false;
        const char* keep = option_value(argc, argv, k, "--keep", missing);
        // Each branch notes whether its option had been seen before it marks it as seen; the test
        // at the end of the loop then refuses a repeat.
        bool again = false;
        if (keep || missing) {
            if (missing)
                return usage_error("'--keep' needs a number of games");
            if (!parse_games_number(keep, c.games_keep_count))
                return usage_error(std::string("bad number '") + printable(keep) +
                                   "' for '--keep': give a whole number from 0 to 999999");
            again = c.games_keep;
            c.games_keep = true;
        } else if (is_verbose(a)) {
            again = c.games_verbose;
            c.games_verbose = true;
        } else if (std::strcmp(a, "--best") == 0) {
            again = c.games_best;
            c.games_best = true;
        } else if (std::strcmp(a, "--yes") == 0) {
            again = c.games_yes;
            c.games_yes = true;
        } else if (std::strcmp(a, "latest") == 0 ||
                   (a[0] >= '0' && a[0] <= '9' && parse_games_number(a, c.games_show))) {
            // The other way into this branch needs a digit first, so an 'l' here can only be
            // "latest".
            if (a[0] == 'l')
                c.games_show = 1;
            // Zero is a count --keep can take, but the places in the list begin at 1.
            if (c.games_show == 0)
                return usage_error("there is no game 0: the newest is 1");
            // "latest" and a number share one mark, so "latest 3" is refused like "3 3".
            again = number;
            number = true;
        } else {
            return usage_error(GAMES_OPTIONS);
        }
        if (again)
            return usage_error(std::string("'") + printable(a) + "' given twice with '--games'");
    }
    // Each flag counts as 1 and the sum may be 1 at most: "--best 3" adds up to 2 and is refused.
    // No flag at all is the plain list.
    if (int(c.games_best) + int(c.games_keep) + int(number) > 1 ||
        (c.games_verbose && c.games_keep))
        return usage_error(GAMES_OPTIONS);
    if (c.games_yes && !c.games_keep)
        return usage_error("'--yes' goes with '--games --keep N'");
    return c;
}

} // namespace

// 1/4, 1/2, 0.25, 0.5 or a power of two up to 64; "max".
bool parse_speed(const char* text, int8_t& power, bool& max) {
    if (std::strcmp(text, "max") == 0) {
        // power is left alone here, so a caller has to look at max before it. No path sets max
        // back to false, so it must start out false, as the zeroed CommandLine has it.
        max = true;
        return true;
    }
    if (std::strcmp(text, "1/4") == 0 || std::strcmp(text, "0.25") == 0) {
        // The power is the exponent of two that gives the speed: 2 to the -2 is a quarter.
        // Fractions are matched by their spelling, so "0.250" is not taken.
        power = -2;
        return true;
    }
    if (std::strcmp(text, "1/2") == 0 || std::strcmp(text, "0.5") == 0) {
        power = -1;
        return true;
    }
    uint32_t n = 0;
    if (!parse_seed(text, n))
        return false;
    // Tries the powers in turn: 16 matches at p = 4, while 0, 3 and 12 equal no power of two and
    // fall through to the refusal.
    for (int8_t p = 0; p <= MAX_SPEED_POWER; ++p)
        if (n == 1u << p) {
            power = p;
            return true;
        }
    return false;
}

// A refusal returns at once, so the first mistake met is the one told. Options with a value take
// it as "--seed 3" or "--seed=3"; in the first form ++i puts i on the value, and the loop passes
// over it.
CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine c{};
    c.action = CommandAction::PLAY;
    c.backend = BackendChoice::AUTOMATIC;
    bool chose_backend = false;
    bool options_ended = false;
    // --games takes its options on either side of it.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--games") == 0)
            return parse_games_options(argc, argv, i);
    for (int i = 1; i < argc; ++i) {
        // A lone "-" is treated as a plain argument, and plain arguments are refused.
        const char* a = argv[i];
        if (options_ended || a[0] != '-' || a[1] == '\0')
            return usage_error(std::string("unexpected argument '") + printable(a) + "'");
        if (std::strcmp(a, "--") == 0) {
            // No plain arguments are taken, so whatever comes after "--" is refused on the next
            // round; a "--" at the very end changes nothing.
            options_ended = true;
            continue;
        }
        const bool help = std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0;
        const bool version = std::strcmp(a, "-V") == 0 || std::strcmp(a, "--version") == 0;
        if (help || version) {
            // Alone only: "--help --seed 3" is more likely a typo than a wish.
            if (argc != 2)
                return usage_error(std::string("'") + a + "' takes no other options");
            c.action = help ? CommandAction::HELP : CommandAction::VERSION;
            return c;
        }
        // Comes before the pair below, which would otherwise accept --window in a build that has
        // no window to open.
        if (std::strcmp(a, "--window") == 0 && !HAS_WINDOW)
            return usage_error("this build plays in the console only: there is no '--window'");
        if (std::strcmp(a, "--terminal") == 0 || std::strcmp(a, "--window") == 0) {
            // Refuses the same choice given twice as well as the two together.
            if (chose_backend)
                return usage_error("choose one of '--terminal' and '--window'");
            chose_backend = true;
            // Only the two names get here, and their third character tells them apart: 't' or 'w'.
            c.backend = a[2] == 't' ? BackendChoice::TERMINAL : BackendChoice::WINDOW;
            continue;
        }
        const char* value = nullptr;
        if (std::strcmp(a, "--seed") == 0) {
            if (i + 1 >= argc)
                return usage_error("'--seed' needs a number");
            // An empty value is let through here, as it is after "--seed=": parse_seed_text finds
            // no digit in it and the bad seed message answers.
            value = argv[++i];
        } else if (std::strncmp(a, "--seed=", 7) == 0) {
            value = a + 7;
        }
        if (value) {
            if (c.has_seed)
                return usage_error("'--seed' given twice");
            // One text fills two fields, the seed and the generator's state. A plain number leaves
            // the state at RNG_START_STATE, so "7" and "7:1" ask for the same game.
            if (!parse_seed_text(value, c.seed, c.seed_rng_state))
                return usage_error(std::string("bad seed '") + printable(value) +
                                   "': give a whole number from 0 to 4294967295, or N:STATE as the "
                                   "game prints it");
            c.has_seed = true;
            continue;
        }
        const char* replay = nullptr;
        if (std::strcmp(a, "--replay") == 0) {
            if (i + 1 >= argc || !argv[i + 1][0])
                return usage_error("'--replay' needs a file");
            replay = argv[++i];
        } else if (std::strncmp(a, "--replay=", 9) == 0) {
            replay = a + 9;
            if (!replay[0])
                return usage_error("'--replay' needs a file");
        }
        if (replay) {
            // The file name doubles as the sign that the option was given, which is why an empty
            // one has to be refused above.
            if (!c.replay_file.empty())
                return usage_error("'--replay' given twice");
            c.replay_file = replay;
            continue;
        }
        const char* speed = nullptr;
        if (std::strcmp(a, "--speed") == 0) {
            if (i + 1 >= argc)
                return usage_error("'--speed' needs a speed");
            speed = argv[++i];
        } else if (std::strncmp(a, "--speed=", 8) == 0) {
            speed = a + 8;
        }
        if (speed) {
            if (c.has_speed)
                return usage_error("'--speed' given twice");
            // Fills either speed_power or speed_max; has_speed is then set for both, so that a
            // repeat is noticed even after a speed of 1, whose power is 0.
            if (!parse_speed(speed, c.speed_power, c.speed_max))
                return usage_error(std::string("bad speed '") + printable(speed) +
                                   "': give 1/4, 1/2, 1, 2, 4, 8, 16, 32, 64 or max");
            c.has_speed = true;
            continue;
        }
        const char* palette = nullptr;
        if (std::strcmp(a, "--palette") == 0) {
            if (i + 1 >= argc)
                return usage_error("'--palette' needs a name");
            palette = argv[++i];
        } else if (std::strncmp(a, "--palette=", 10) == 0) {
            palette = a + 10;
        }
        if (palette) {
            if (c.has_palette)
                return usage_error("'--palette' given twice");
            if (!palette_by_name(palette, c.palette))
                return usage_error(std::string("unknown palette '") + printable(palette) +
                                   "': give one of " + palette_names());
            c.has_palette = true;
            continue;
        }
        // Above 0 the option was taken and i already stands on the last argument it used. Below 0
        // c has become the usage error and is returned as it is. At 0 the tests below have their
        // turn.
        if (const int taken = parse_export_option(argc, argv, i, c); taken != 0) {
            if (taken < 0)
                return c;
            continue;
        }
        if (std::strcmp(a, "--daily") == 0) {
            if (c.daily)
                return usage_error("'--daily' given twice");
            c.daily = true;
            continue;
        }
        if (is_verbose(a)) {
            // A line with --games before any "--" went to parse_games_options and never gets here,
            // so this -v has no list to go with and is refused after the loop.
            c.games_verbose = true;
            continue;
        }
        if (std::strcmp(a, "--follow") == 0) {
            if (c.follow)
                return usage_error("'--follow' given twice");
            c.follow = true;
            continue;
        }
        if (std::strcmp(a, "--settings-file") == 0) {
            // Counting the arguments catches a companion on either side, also one that the loop
            // has not reached yet.
            if (argc != 2)
                return usage_error("'--settings-file' takes no other options");
            c.action = CommandAction::SETTINGS_FILE;
            return c;
        }
        return usage_error(std::string("unknown option '") + printable(a) + "'");
    }
    if (c.games_verbose)
        return usage_error("'-v' goes with '--games'");
    // Also sets the action for --verify and --export. It lets neither through beside a seed,
    // --daily, a speed, a replay or --follow, so the checks below find nothing then and that
    // action stands.
    if (!export_options_fit(c))
        return c;
    // The day's cave is a seed of its own: another one asked for beside it is a mistake.
    if (c.daily && c.has_seed)
        return usage_error("'--daily' does not go with '--seed'");
    if (c.daily && !c.replay_file.empty())
        return usage_error("'--daily' does not go with '--replay'");
    if (c.has_speed && c.replay_file.empty())
        return usage_error("'--speed' goes with '--replay'");
    if (c.follow && c.replay_file.empty())
        return usage_error("'--follow' goes with '--replay'");
    if (!c.replay_file.empty()) {
        if (c.has_seed)
            return usage_error("'--seed' does not go with '--replay'");
        // Set only here, after the loop: until then the action is PLAY, and a replay file is what
        // turns the run into a watched one.
        c.action = CommandAction::REPLAY;
    }
    return c;
}

std::string usage_error_text(const CommandLine& c) {
    return "sparkbunnies: " + c.error + "\n" + MORE_HELP + "\n";
}

// Returns what can serve as an exit status: 0, or 1 once the reason is written to err. out is
// closed whether or not the writing worked, so the caller must not use it afterwards.
int write_and_close(std::FILE* out, const char* text, std::FILE* err) {
    bool failed = std::fputs(text, out) < 0;
    // Kept at once, because the fclose below may change errno.
    int error = failed ? errno : 0;
    // The text may sit in the buffer until the stream is closed, so only closing tells.
    if (std::fclose(out) != 0 && !failed) {
        // Only when fputs had worked: otherwise its error came first and is the one to tell.
        failed = true;
        error = errno;
    }
    if (!failed)
        return 0;
    std::fprintf(err, "sparkbunnies: cannot write to standard output: %s\n", std::strerror(error));
    return 1;
}

const char* usage_line() {
    return USAGE;
}

const char* help_text() {
    // Joined on the first call and kept until the program ends, so the pointer stays valid for the
    // caller and later calls return the same text.
    static const std::string text =
        std::string(USAGE) + "\n" + HELP_SCREENS + HELP_BODY + HELP_FILES;
    return text.c_str();
}
