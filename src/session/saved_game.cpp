#include "session/saved_game.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/replay.h"
#include "session/save_files.h"

namespace fs = std::filesystem;

namespace {

constexpr char SAVE_NAME[] = "saved-game.sbrec";

struct Saving {
    Engine* engine;
    std::string folder;
    std::string save_path;
    bool can_save;
    SaveFile* file;
    bool write_failed;
    std::string problems; // lines for stderr after leaving
    Recording saved;
    uint64_t saved_size;
};

Saving s{};

void tell(const std::string& line) {
    s.problems += "sparkbunnies: " + line + "\n";
}

bool write_save(const char* data, size_t size, void*) {
    if (s.write_failed)
        return false;
    std::string error;
    if (!s.file)
        s.file = open_for_append(s.save_path, 0, error);
    if (!s.file || !append_to(s.file, data, size, error)) {
        // Reported once; the game plays on unsaved rather than with a save full of holes.
        s.write_failed = true;
        tell("the game cannot be saved (" + error + "); it goes on unsaved");
        close_file(s.file);
        s.file = nullptr;
        return false;
    }
    return true;
}

bool sync_save(bool must, void*) {
    if (!s.file)
        return true;
    if (!must && !sync_due(s.file))
        return false;
    std::string error;
    if (!sync_file(s.file, error) && !s.write_failed) {
        s.write_failed = true;
        tell("the game cannot be saved (" + error + "); it goes on unsaved");
    }
    return true;
}

// Moves a file where it cannot be lost, across file systems if need be.
bool move_file(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec)
        return false;
    fs::remove(from, ec);
    return true;
}

// A name in the folder that is not taken yet: base, then base.2, base.3, ...
std::string free_name(const std::string& base) {
    std::error_code ec;
    if (!fs::exists(base, ec))
        return base;
    for (int n = 2;; ++n) {
        const std::string name = base + "." + std::to_string(n);
        if (!fs::exists(name, ec))
            return name;
    }
}

void keep_as_recording(const GameStart& start) {
    const std::string folder = recordings_folder();
    std::string error;
    if (folder.empty() || !make_private_folder(folder, error)) {
        tell("cannot keep the game's recording: " + (folder.empty() ? "no home folder" : error));
        return;
    }
    const std::string to = free_name((fs::path(folder) / recording_file_name(start)).string());
    if (!move_file(s.save_path, to))
        tell("cannot move " + s.save_path + " to " + to);
}

void game_finished(GameOutcome, void*) {
    close_file(s.file);
    s.file = nullptr;
    if (!s.write_failed)
        keep_as_recording(journal_start());
    // The next game starts a save of its own, which may well succeed where this one failed.
    s.write_failed = false;
}

void set_aside(const std::string& why) {
    const std::string to = free_name(s.save_path + ".damaged");
    std::error_code ec;
    fs::rename(s.save_path, to, ec);
    if (ec)
        tell(s.save_path + ": " + why + "; it could not be set aside: " + ec.message());
    else
        tell(s.save_path + ": " + why + "; it was set aside as " + to);
    set_title_save({"The saved game was damaged and", "has been set aside.", nullptr});
}

bool resume(bool show) {
    Engine* engine = s.engine;
    const uint32_t rng_before = rng.state;
    ReplayCursor c;
    if (!replay_all(engine, s.saved, c)) {
        journal_stop();
        journal_set_sink({write_save, sync_save, game_finished, nullptr});
        reset_game();
        rng.state = rng_before;
        set_aside("it does not replay (it goes astray at frame tick " +
                  std::to_string(c.diverged_at) + ")");
        return false;
    }
    std::string error;
    s.file = open_for_append(s.save_path, s.saved_size, error);
    if (!s.file) {
        s.write_failed = true;
        tell("the game cannot be saved (" + error + "); it goes on unsaved");
    }
    journal_continue(s.saved.start, s.saved.ticks, journal_deepest_level());
    // Keys held when the game was left count as let go.
    engine_cancel_keys(engine);
    if (show)
        engine_present(engine);
    return true;
}

void look_at_save() {
    std::error_code ec;
    if (!fs::exists(s.save_path, ec))
        return;
    std::string error;
    Recording r;
    std::ifstream in(s.save_path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    if (!in && !in.eof()) {
        tell("cannot read " + s.save_path);
        s.can_save = false;
        return;
    }
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(data.data()), data.size(), r);
    if (!d.ok && !d.truncated_tail) {
        set_aside(d.error);
        return;
    }
    if (r.outcome != OUTCOME_NONE) {
        // Over, but not yet moved when the program ended.
        keep_as_recording(r.start);
        return;
    }
    s.saved = std::move(r);
    s.saved_size = d.whole_size;
    set_title_save({"A game is saved. Enter continues,", "N then Y starts a new game.", resume});
}

} // namespace

void saving_begin(Engine* engine) {
    s = Saving{};
    s.engine = engine;
    s.folder = state_folder();
    std::string error;
    if (s.folder.empty()) {
        tell("no home folder: games are not saved");
        return;
    }
    if (!make_private_folder(s.folder, error)) {
        tell(error + ": games are not saved");
        return;
    }
    bool in_use = false;
    if (!lock_folder(s.folder, in_use, error)) {
        if (in_use) {
            tell("another copy of the game was running: this one did not save");
            set_title_save(
                {"Another copy of the game runs:", "this one plays without saving.", nullptr});
        } else {
            tell(error + ": games are not saved");
        }
        return;
    }
    s.save_path = (fs::path(s.folder) / SAVE_NAME).string();
    s.can_save = true;
    look_at_save();
    if (s.can_save) {
        journal_set_sink({write_save, sync_save, game_finished, nullptr});
        journal_write_every_tick(save_every_tick());
    }
}

std::string saved_game_path() {
    const std::string folder = state_folder();
    return folder.empty() ? folder : (fs::path(folder) / SAVE_NAME).string();
}

std::string saving_farewell() {
    const bool in_progress = journal_recording();
    journal_stop();
    close_file(s.file);
    s.file = nullptr;
    std::string out = s.problems;
    if (s.can_save && !s.write_failed && in_progress)
        out += "sparkbunnies: your game is saved in " + s.save_path +
               "\nsparkbunnies: run sparkbunnies again and press Enter to continue it\n";
    return out;
}

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

struct Civil {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

Civil civil(uint64_t seconds) {
    Civil c{};
    civil_from_days(int64_t(seconds / 86400), c.year, c.month, c.day);
    const uint64_t t = seconds % 86400;
    c.hour = unsigned(t / 3600);
    c.minute = unsigned(t / 60 % 60);
    c.second = unsigned(t % 60);
    return c;
}

} // namespace

std::string recording_file_name(const GameStart& start) {
    const Civil c = civil(start.started_at);
    char name[80];
    std::snprintf(name, sizeof name, "%04lld-%02u-%02u-%02u%02u%02u-seed-%lu.sbrec",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second,
                  static_cast<unsigned long>(start.seed));
    return name;
}

std::string calendar_text(uint64_t seconds) {
    const Civil c = civil(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u", static_cast<long long>(c.year),
                  c.month, c.day, c.hour, c.minute);
    return text;
}

bool load_recording(const std::string& path, Recording& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open it";
        return false;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
    if (!d.ok && !d.truncated_tail) {
        error = d.error;
        return false;
    }
    return true;
}
