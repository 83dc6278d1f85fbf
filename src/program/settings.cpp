/*
 * Turns a settings file's text into a Settings record. load_settings reads the file and hands its
 * text to parse_settings, which cuts it into lines and passes each to read_line together with the
 * one record they all build up, so a line works on what earlier lines left. read_line answers with
 * an empty string or the words of a problem, which parse_settings turns into a warning before
 * going on to the next line.
 */
#include "program/settings.h"

#include <cstdlib>

#include "engine/palette.h"
#include "session/printable.h"
#include "session/save_files.h"

namespace {

bool is_space(char c) {
    // The '\r' lets a file with CRLF line ends read the same as one with bare newlines.
    return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into the caller's text, good only as long as that text is.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string quoted(std::string_view s) {
    // Appended, not added: GCC 12's -Wrestrict misreads "'" + std::string at -O2.
    std::string out(1, '\'');
    out += printable(std::string(s));
    out += '\'';
    return out;
}

// What is wrong with one line, empty when it was read.
std::string read_line(std::string_view line, Settings& settings) {
    // Only the first '=' splits the line: "a = b = c" has the name "a" and the value "b = c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return "not a `name = value` line";
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (name == "keys") {
        if (!apply_key_set(settings.keys, value))
            return "no set of keys is called " + quoted(value) + " (there are " + key_set_names() +
                   ")";
        return {};
    }
    if (name == "palette") {
        if (value.empty() || value.size() > SETTINGS_MAX_NAME)
            return "a palette's name is 1 to " + std::to_string(SETTINGS_MAX_NAME) + " characters";
        PaletteId id;
        // The lookup takes a C string, and a view into the file's text has no terminator of its
        // own, hence the copy. The id only proves the name is known; the name is what is kept.
        if (!palette_by_name(std::string(value).c_str(), id))
            return "no palette is called " + quoted(value) + " (there are " + palette_names() + ")";
        settings.palette = std::string(value);
        return {};
    }
    GameKey game_key;
    if (!game_key_by_name(name, game_key))
        return "no setting is called " + quoted(name);
    // Every key of the line is checked before any is given, so a bad line changes nothing.
    KeyCode keys[KEY_COUNT];
    int count = 0;
    std::string_view rest = value;
    // Each pass takes one word off the front: "Space  x" gives "Space", then the rest is trimmed
    // to "x", then to nothing, which ends the loop.
    while (!(rest = trimmed(rest)).empty()) {
        size_t end = 0;
        while (end < rest.size() && !is_space(rest[end]))
            ++end;
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        KeyCode code;
        if (!keyboard_key_by_name(word, code))
            return quoted(word) +
                   " is no key that can be given (a letter, a digit, Left, Right, Up, Down, "
                   "Space, Enter, Tab or Backspace; P and Escape pause)";
        // Words beyond the array's room are still checked above, but not kept.
        if (count < KEY_COUNT)
            keys[count++] = code;
    }
    if (count == 0)
        return "no keys are named for " + quoted(name);
    for (int i = 0; i < count; ++i)
        bind_key(settings.keys, keys[i], game_key);
    return {};
}

} // namespace

Settings parse_settings(std::string_view text, std::vector<std::string>& warnings) {
    Settings settings;
    int number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view raw = text.substr(0, newline);
        // The last line may lack a newline. npos + 1 would wrap to 0, remove nothing and loop
        // forever, so the whole rest is taken instead.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Counted before blank lines and comments are skipped, so a warning's number matches the
        // line in an editor.
        ++number;
        const std::string_view line = trimmed(raw);
        // A '#' starts a comment only at the front of a line; further on it belongs to the value.
        if (line.empty() || line.front() == '#')
            continue;
        const std::string problem = read_line(line, settings);
        if (!problem.empty())
            warnings.push_back("settings line " + std::to_string(number) + " (" + quoted(line) +
                               "): " + problem + "; the default stands");
    }
    return settings;
}

std::string settings_path() {
#ifdef _WIN32
    const char* app_data = std::getenv("APPDATA");
    // A variable set to nothing counts as unset.
    if (app_data && *app_data)
        return std::string(app_data) + "\\sparkbunnies\\settings";
    return {};
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative path.
    if (config && config[0] == '/')
        return std::string(config) + "/sparkbunnies/settings";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/sparkbunnies/settings";
    return {};
#endif
}

Settings load_settings(const std::string& path, std::vector<std::string>& warnings) {
    // An empty path is settings_path's answer when no variable names a place, so it earns no
    // warning.
    if (path.empty())
        return Settings{};
    std::string text;
    ReadProblem problem = ReadProblem::NONE;
    std::string error;
    if (!read_whole_file(path, SETTINGS_MAX_BYTES, text, problem, error)) {
        if (problem != ReadProblem::MISSING)
            warnings.push_back("settings file " + printable(path) + ": " + printable(error) +
                               "; the defaults stand");
        return Settings{};
    }
    return parse_settings(text, warnings);
}
