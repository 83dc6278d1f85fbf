#include "session/game_list.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/headless_backend.h"
#include "game/game_state.h"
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

// A game in progress has no END that tells how deep it went: replaying it says, and whether it
// was left on its last screen, won or lost, before the title could end it.
void replay_for_listing(const Recording& r, GameEntry& e) {
    Engine* engine = create_engine(headless_backend());
    if (!engine)
        return;
    headless().record_frames = false;
    journal_attach(engine);
    start_game(engine);
    ReplayCursor c;
    if (replay_all(engine, r, c)) {
        e.deepest_level = journal_deepest_level();
        if (game.current_scene.id == SCENE_LOST)
            e.outcome = OUTCOME_LOST;
        else if (game.current_scene.id == SCENE_WON)
            e.outcome = OUTCOME_WON;
    }
    journal_stop();
    destroy_engine(engine);
}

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
        replay_for_listing(r, e);
    return e;
}

} // namespace

std::vector<std::string> recording_files(const std::string& recordings) {
    // A .partial file is a copy a crash cut short; the game it was copied from is still where it
    // came from. A .damaged one was set aside: neither is listed.
    bool more = false;
    return files_in_folder(recordings, RECORDING_EXTENSION, MAX_LISTED_RECORDINGS, more);
}

std::vector<GameEntry> list_games(const std::string& recordings, const std::string& saved) {
    std::vector<GameEntry> games;
    if (!saved.empty() && is_regular_file(saved))
        games.push_back(entry_of(saved, true));
    for (const std::string& f : recording_files(recordings))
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

std::string local_calendar_text(uint64_t seconds) {
    std::tm tm{};
    char text[40];
    if (!local_civil(seconds, tm) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm))
        return calendar_text(seconds) + "Z";
    return text;
}

// What the outcome column says. A recording in the folder without an end was cut short (a crash,
// a power cut, a disk that filled): only the saved game is still in progress.
const char* listed_outcome(const GameEntry& g) {
    if (g.outcome == OUTCOME_NONE && !g.saved_game)
        return "cut short";
    return outcome_name(g.outcome);
}

} // namespace

std::string local_zone_name(uint64_t at) {
    std::tm tm{};
    char zone[64];
    if (!local_civil(at, tm) || !std::strftime(zone, sizeof zone, "%Z", &tm))
        return "local time";
    return zone;
}

std::string format_game_list(const std::vector<GameEntry>& games, bool verbose) {
    if (games.empty())
        return "No games yet.\n";
    std::string out;
    char line[512];
    // The zone's name as it was when the newest game began (summer time or not).
    const std::string date = "date (" + printable(local_zone_name(games[0].start.started_at)) + ")";
    std::snprintf(line, sizeof line, "%3s  %-16s  %10s  %-11s  %-13s  %8s\n", "#", date.c_str(),
                  "seed", "outcome", "deepest level", "played");
    out += line;
    for (size_t i = 0; i < games.size(); ++i) {
        const GameEntry& g = games[i];
        std::snprintf(line, sizeof line, "%3zu  ", i + 1);
        out += line;
        if (!g.readable) {
            out += "(unreadable: " + printable(g.error) + ")\n";
        } else {
            const char* level = g.deepest_level >= 0 && g.deepest_level < LEVEL_COUNT
                                    ? level_table[g.deepest_level].name
                                    : "?";
            std::snprintf(line, sizeof line, "%-16s  %10s  %-11s  %-13s  %8s\n",
                          local_calendar_text(g.start.started_at).c_str(),
                          seed_text(g.start.seed, g.start.rng_state).c_str(), listed_outcome(g),
                          level, played_time(g.ticks, g.waited_ms).c_str());
            out += line;
        }
        // A path is as long as the folders above it: on a line of its own, it never pushes the
        // table past the terminal's width.
        if (verbose || !g.readable)
            out += "     " + printable(g.file) + "\n";
    }
    return out;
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
    const size_t n = which == "latest" ? 1 : size_t(std::stoul(which));
    if (n < 1 || n > games.size()) {
        error = "there is no game " + which + ": sparkbunnies --games lists " +
                std::to_string(games.size());
        return false;
    }
    path = games[n - 1].file;
    return true;
}
