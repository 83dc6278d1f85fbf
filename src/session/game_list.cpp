#include "session/game_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "scenes/scene.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/replay.h"
#include "session/saved_game.h"
#include "session/verify.h"
#include "world/level.h"

namespace fs = std::filesystem;

namespace {

// The most a listing replays to find how deep a game in progress went: an hour of play, a
// fifth of a second. A longer one is listed without its depth.
constexpr uint64_t MAX_LISTED_REPLAY_TICKS = 3600ull * 1000 / SLEEP_MS;

// A game in progress has no END that tells how deep it went: replaying it says.
int deepest_by_replay(const Recording& r) {
    Engine* engine = create_engine(headless_backend());
    if (!engine)
        return -1;
    headless().record_frames = false;
    journal_attach(engine);
    start_game(engine);
    ReplayCursor c;
    const bool ok = replay_all(engine, r, c);
    const int deepest = ok ? journal_deepest_level() : -1;
    journal_stop();
    destroy_engine(engine);
    return deepest;
}

GameEntry entry_of(const std::string& file) {
    GameEntry e{};
    e.file = file;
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
        e.deepest_level = deepest_by_replay(r);
    return e;
}

} // namespace

std::vector<std::string> recording_files(const std::string& recordings) {
    std::vector<std::string> files;
    std::error_code ec;
    if (recordings.empty() || !fs::is_directory(recordings, ec))
        return files;
    // A .partial file is a copy a crash cut short; the game it was copied from is still where it
    // came from.
    for (const auto& f : fs::directory_iterator(recordings, ec))
        if (f.is_regular_file(ec) && f.path().extension() != ".partial" &&
            f.path().extension() != SUMMARY_EXTENSION)
            files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<GameEntry> list_games(const std::string& recordings, const std::string& saved) {
    std::vector<GameEntry> games;
    std::error_code ec;
    if (!saved.empty() && fs::is_regular_file(saved, ec))
        games.push_back(entry_of(saved));
    for (const std::string& f : recording_files(recordings))
        games.push_back(entry_of(f));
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

std::string format_game_list(const std::vector<GameEntry>& games) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-16s  %10s  %-11s  %-16s  %8s  %s\n", "date", "seed",
                  "outcome", "deepest level", "played", "file");
    out += line;
    for (const GameEntry& g : games) {
        if (!g.readable) {
            out += "(unreadable: " + printable(g.error) + ")  " + printable(g.file) + "\n";
            continue;
        }
        const char* level = g.deepest_level >= 0 && g.deepest_level < LEVEL_COUNT
                                ? level_table[g.deepest_level].name
                                : "?";
        std::snprintf(line, sizeof line, "%-16s  %10s  %-11s  %-16s  %8s  ",
                      calendar_text(g.start.started_at).c_str(),
                      seed_text(g.start.seed, g.start.rng_state).c_str(), outcome_name(g.outcome),
                      level, played_time(g.ticks, g.waited_ms).c_str());
        out += line + printable(g.file) + "\n";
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
