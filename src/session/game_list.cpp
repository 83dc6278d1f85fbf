#include "session/game_list.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/headless_backend.h"
#include "game/daily.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/scene.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/replay.h"
#include "session/save_files.h"
#include "session/saved_game.h"
#include "session/verify.h"
#include "world/level.h"

namespace {

// The most a listing replays to find how deep a game in progress went: an hour of play, a
// fifth of a second. A longer one is listed without its depth.
constexpr uint64_t MAX_LISTED_REPLAY_TICKS = 3600ull * 1000 / SLEEP_MS;

// Only the game's own files are games: anything else a user keeps there is not listed.
constexpr char RECORDING_EXTENSION[] = ".sbrec";
// The most recordings a listing holds, the newest by name (names begin with the date): more
// than anyone plays, and few enough that a folder filled with names cannot exhaust the memory.
constexpr size_t MAX_LISTED_RECORDINGS = 100000;

} // namespace

// A game in progress has no END that tells how deep it went: replaying it says, and whether it
// was left on its last screen, won or lost, before the title could end it.
int replayed_deepest_level(const Recording& r, GameOutcome& outcome) {
    if (r.ticks > MAX_LISTED_REPLAY_TICKS)
        return -1;
    const uint32_t rng_before = rng.state;
    uint32_t last_seed = 0, last_state = 0;
    const bool began = last_game_seed(last_seed, last_state);
    Engine* const engine_before = game.engine;
    Engine* engine = create_engine(headless_backend());
    if (!engine)
        return -1;
    const bool recording_frames = headless().record_frames;
    headless().record_frames = false;
    journal_attach(engine);
    start_game(engine);
    ReplayCursor c;
    int deepest = -1;
    if (replay_all(engine, r, c)) {
        deepest = journal_deepest_level();
        if (game.current_scene.id == SCENE_LOST)
            outcome = OUTCOME_LOST;
        else if (game.current_scene.id == SCENE_WON)
            outcome = OUTCOME_WON;
    }
    journal_stop();
    destroy_engine(engine);
    headless().record_frames = recording_frames;
    game.engine = engine_before;
    reset_game();
    rng.state = rng_before;
    set_last_game_seed(began, last_seed, last_state);
    return deepest;
}

namespace {

GameEntry entry_of(const std::string& file, bool saved_game) {
    GameEntry e{};
    e.file = file;
    e.saved_game = saved_game;
    e.deepest_level = -1;
    // The steps are read only for a game in progress, whose depth its replay tells.
    Recording r;
    ReadProblem problem{};
    DecodeResult d = read_recording(file, r, false, problem);
    const bool replayed = (d.ok || d.truncated_tail) && r.outcome == OUTCOME_NONE &&
                          r.ticks <= MAX_LISTED_REPLAY_TICKS;
    if (replayed)
        d = read_recording(file, r, true, problem);
    e.readable = d.ok || d.truncated_tail;
    e.error = d.error;
    if (!e.readable)
        return e;
    e.start = r.start;
    e.outcome = r.outcome;
    e.ticks = r.ticks;
    e.waited_ms = r.waited_ms;
    if (r.outcome != OUTCOME_NONE)
        e.deepest_level = r.deepest_level;
    else if (replayed)
        e.deepest_level = replayed_deepest_level(r, e.outcome);
    return e;
}

} // namespace

std::vector<std::string> recording_files(const std::string& recordings) {
    // A .partial file is a copy a crash cut short; the game it was copied from is still where it
    // came from. A .damaged one was set aside: neither is listed.
    bool more = false;
    return files_in_folder(recordings, RECORDING_EXTENSION, MAX_LISTED_RECORDINGS, more);
}

namespace {

struct OddNames {
    const std::string* folder;
    std::vector<std::string> paths;
};

void ignore_name(const std::string&, void*) {}

// A recording's name on something that is neither a file nor a folder: a pipe, a device, a
// link to one or to nothing.
void take_odd_name(const std::string& name, void* context) {
    OddNames& odd = *static_cast<OddNames*>(context);
    const size_t n = sizeof RECORDING_EXTENSION - 1;
    if (name.size() <= n || name.compare(name.size() - n, n, RECORDING_EXTENSION) != 0 ||
        odd.paths.size() >= MAX_LISTED_RECORDINGS)
        return;
    const std::string path = path_in(*odd.folder, name);
    if (!is_regular_file(path) && !each_name_in_folder(path, ignore_name, nullptr))
        odd.paths.push_back(path);
}

} // namespace

std::vector<GameEntry> list_games(const std::string& recordings, const std::string& saved) {
    std::vector<GameEntry> games;
    if (!saved.empty() && is_regular_file(saved))
        games.push_back(entry_of(saved, true));
    for (const std::string& f : recording_files(recordings))
        games.push_back(entry_of(f, false));
    // Listed as what cannot be read, so that a player sees it, and never waited on: reading
    // refuses anything but a regular file before it reads a byte.
    OddNames odd{&recordings, {}};
    if (!recordings.empty())
        each_name_in_folder(recordings, take_odd_name, &odd);
    std::sort(odd.paths.begin(), odd.paths.end());
    for (const std::string& f : odd.paths)
        games.push_back(entry_of(f, false));
    // Newest first; unreadable files last, by name.
    std::stable_sort(games.begin(), games.end(), [](const GameEntry& a, const GameEntry& b) {
        if (a.readable != b.readable)
            return a.readable;
        return a.readable && a.start.started_at > b.start.started_at;
    });
    return games;
}

std::string played_time(uint64_t ticks, uint64_t waited_ms) {
    // A frame tick every pass of the run loop, and the waits on screens that stood still.
    const uint64_t seconds = (ticks * SLEEP_MS + waited_ms) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02u:%02u",
                  static_cast<unsigned long long>(seconds / 3600), unsigned(seconds / 60 % 60),
                  unsigned(seconds % 60));
    return text;
}

namespace {

// Local time, as other programs give it, with the zone's name to say which.
bool local_civil(uint64_t seconds, std::tm& out) {
    const std::time_t t = std::time_t(seconds);
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// What the outcome column says. A recording in the folder without an end was cut short (a crash,
// a power cut, a disk that filled): only the saved game is still in progress.
const char* listed_outcome(const GameEntry& g) {
    if (g.outcome == OUTCOME_NONE && !g.saved_game)
        return "cut short";
    return outcome_name(g.outcome);
}

} // namespace

std::string local_calendar_text(uint64_t seconds) {
    std::tm tm{};
    char text[40];
    if (!local_civil(seconds, tm) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm))
        return calendar_text(seconds) + "Z";
    return text;
}

std::string local_zone_name(uint64_t at) {
    std::tm tm{};
    char zone[64];
    if (!local_civil(at, tm) || !std::strftime(zone, sizeof zone, "%Z", &tm))
        return "local time";
    return zone;
}

namespace {

std::string list_header(const std::vector<GameEntry>& games) {
    char line[512];
    // The zone's name as it was when the newest game began (summer time or not).
    const std::string date = "date (" + printable(local_zone_name(games[0].start.started_at)) + ")";
    std::snprintf(line, sizeof line, "%3s  %-16s  %10s  %-11s  %-13s  %8s  %s\n", "#", date.c_str(),
                  "seed", "outcome", "deepest level", "played", "cave");
    return line;
}

bool is_daily(const GameStart& start) {
    CivilDate day{};
    return daily_date(start.seed, start.rng_state, day);
}

std::string list_row(const GameEntry& g, size_t number, bool verbose) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%3zu  ", number);
    out += line;
    if (!g.readable) {
        out += "(unreadable: " + printable(g.error) + ")\n";
    } else {
        const char* level = g.deepest_level >= 0 && g.deepest_level < LEVEL_COUNT
                                ? level_table[g.deepest_level].name
                                : "?";
        std::snprintf(line, sizeof line, "%-16s  %10s  %-11s  %-13s  %8s%s\n",
                      local_calendar_text(g.start.started_at).c_str(),
                      seed_text(g.start.seed, g.start.rng_state).c_str(), listed_outcome(g), level,
                      played_time(g.ticks, g.waited_ms).c_str(),
                      is_daily(g.start) ? "  daily" : "");
        out += line;
    }
    // A path is as long as the folders above it: on a line of its own, it never pushes the
    // table past the terminal's width.
    if (verbose || !g.readable)
        out += "     " + printable(g.file) + "\n";
    return out;
}

// Won before anything else, then the deepest level, then the fewest ticks.
bool better_result(const GameEntry& a, const GameEntry& b) {
    const bool a_won = a.outcome == OUTCOME_WON;
    const bool b_won = b.outcome == OUTCOME_WON;
    if (a_won != b_won)
        return a_won;
    if (a.deepest_level != b.deepest_level)
        return a.deepest_level > b.deepest_level;
    return a.ticks < b.ticks;
}

} // namespace

std::string format_game_list(const std::vector<GameEntry>& games, bool verbose) {
    if (games.empty())
        return "No games yet.\n";
    std::string out = list_header(games);
    for (size_t i = 0; i < games.size(); ++i)
        out += list_row(games[i], i + 1, verbose);
    return out;
}

std::string format_best_games(const std::vector<GameEntry>& games, bool verbose) {
    // The index of the best game of each cave, in the order the list has them (newest first).
    std::vector<size_t> best;
    for (size_t i = 0; i < games.size(); ++i) {
        const GameEntry& g = games[i];
        if (!g.readable || g.saved_game)
            continue;
        auto same = std::find_if(best.begin(), best.end(), [&](size_t b) {
            return games[b].start.seed == g.start.seed &&
                   games[b].start.rng_state == g.start.rng_state;
        });
        if (same == best.end())
            best.push_back(i);
        else if (better_result(g, games[*same]))
            *same = i;
    }
    if (best.empty())
        return games.empty() ? "No games yet.\n" : "No finished games yet.\n";
    // Days by their date, newest first (a daily seed grows with its date); then the seeds.
    std::stable_sort(best.begin(), best.end(), [&](size_t a, size_t b) {
        const bool a_daily = is_daily(games[a].start);
        const bool b_daily = is_daily(games[b].start);
        if (a_daily != b_daily)
            return a_daily;
        if (a_daily)
            return games[a].start.seed > games[b].start.seed;
        return a < b;
    });
    std::string out = list_header(games);
    for (const size_t i : best)
        out += list_row(games[i], i + 1, verbose);
    return out;
}

bool listed_game_summary(const GameEntry& g, std::string& text, std::string& error) {
    if (!g.readable) {
        error = g.error;
        return false;
    }
    Recording recording;
    if (!load_recording(g.file, recording, error))
        return false;
    const uint32_t rng_before = rng.state;
    text = game_summary(recording, verify_recording(recording),
                        recording.outcome == OUTCOME_NONE && !g.saved_game);
    rng.state = rng_before;
    return true;
}

std::vector<std::string> recordings_beyond(const std::vector<GameEntry>& games, size_t keep) {
    std::vector<std::string> files;
    size_t kept = 0;
    for (const GameEntry& g : games) {
        if (g.saved_game || !g.readable)
            continue;
        if (kept < keep)
            ++kept;
        else
            files.push_back(g.file);
    }
    return files;
}

std::string summary_path(const std::string& file) {
    const size_t n = sizeof RECORDING_EXTENSION - 1;
    std::string path = file;
    if (path.size() > n && path.compare(path.size() - n, n, RECORDING_EXTENSION) == 0)
        path.resize(path.size() - n);
    return path + SUMMARY_EXTENSION;
}

bool is_game_reference(const std::string& which) {
    if (which == "latest")
        return true;
    // Few digits: no list is that long, and a long number is a file's name after all.
    constexpr size_t MAX_REFERENCE_DIGITS = 6;
    return !which.empty() && which.size() <= MAX_REFERENCE_DIGITS &&
           std::all_of(which.begin(), which.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool pick_listed_game(const std::string& which, const std::vector<GameEntry>& games,
                      std::string& path, std::string& error) {
    if (games.empty()) {
        error = "no games yet";
        return false;
    }
    // Read here without exceptions, which the page's build has none of.
    size_t n = 0;
    if (which == "latest")
        n = 1;
    else if (is_game_reference(which))
        for (const char c : which)
            n = n * 10 + size_t(c - '0');
    if (n < 1 || n > games.size()) {
        error = "there is no game " + which + ": sparkbunnies --games lists " +
                std::to_string(games.size());
        return false;
    }
    path = games[n - 1].file;
    return true;
}
