#pragma once
// The player's settings file: one `name = value` a line, read once as the program starts. It
// belongs to the platforms around the game (keys, colours), never to the game's rules, and the
// game never writes it. What it holds is handed on as named fields; a line that cannot be read
// gets one warning naming it, and the defaults stand for what it would have set.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key_map.h"

// A settings file longer than this is refused whole: a player's file is a few lines.
constexpr uint64_t SETTINGS_MAX_BYTES = 16 * 1024;
// The longest value kept of a setting that names something (a palette).
constexpr size_t SETTINGS_MAX_NAME = 32;

struct Settings {
    KeyMap keys = default_key_map();
    // The palette's name (`palette = NAME`), one palette_by_name knows; empty when the file
    // names none.
    std::string palette;
};

// The settings of a file's text; one warning per line that could not be read, each a line of
// its own without a newline and with nothing of the file's text printed raw.
Settings parse_settings(std::string_view text, std::vector<std::string>& warnings);

// Where the settings file is: $XDG_CONFIG_HOME/sparkbunnies/settings, else
// ~/.config/sparkbunnies/settings (%APPDATA%\sparkbunnies\settings on Windows); empty when no
// variable says where.
std::string settings_path();

// The settings of the file at path: the defaults, with no warning, when there is no file; the
// defaults and one warning when it cannot be read (a folder, a device, too long).
Settings load_settings(const std::string& path, std::vector<std::string>& warnings);
