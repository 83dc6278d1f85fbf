#pragma once
// The list of games played, for --games: the recordings of finished games and the saved game in
// progress, newest first.
#include <cstdint>
#include <string>
#include <vector>

#include "session/recording.h"

struct GameEntry {
    std::string file;
    bool saved_game; // the game in progress, not one in the recordings folder
    bool readable;
    std::string error; // when not readable
    GameStart start;
    GameOutcome outcome;
    // An index into the level table; -1 when not known (a game in progress too long to replay
    // for a listing).
    int deepest_level;
    uint64_t ticks;
    uint64_t waited_ms; // the screens' standing still until a key
};

// How far a game in progress went, replayed headless on an engine of its own: its deepest level
// (-1 when it does not replay or is longer than a listing replays) and, in `outcome`, whether it
// was left on its won or lost screen. The game state is cleared after; the generator and what
// last_game_seed tells are as they were.
int replayed_deepest_level(const Recording& recording, GameOutcome& outcome);

// The recordings (.sbrec files) in the recordings folder, by name; none when there is no such
// folder.
std::vector<std::string> recording_files(const std::string& recordings_folder);
// The games in the recordings folder and the saved game (when there is one), newest first.
std::vector<GameEntry> list_games(const std::string& recordings_folder,
                                  const std::string& saved_game);
// A table with a header line: number (1 is the newest, as --replay N takes it), date in local
// time, seed, outcome, deepest level, time played; with `verbose`, each file's path on a line of
// its own under its game. "No games yet." when there are none.
std::string format_game_list(const std::vector<GameEntry>& games, bool verbose);
// A calendar time as "YYYY-MM-DD HH:MM" in local time (UTC, marked "Z", where the system cannot
// tell the local time).
std::string local_calendar_text(uint64_t seconds);
// The best game of each day's cave and of each other seed (with its generator state), as rows of
// format_game_list under their numbers there: a won game before any other, then the deepest
// level, then the fewest ticks. The game in progress is no result yet. The days come first,
// newest first, then the seeds, the one best played most lately first.
std::string format_best_games(const std::vector<GameEntry>& games, bool verbose);
// The summary of a listed game for people, as beside a finished recording; for the game in
// progress or one cut short, what its replay tells. False with the line that says why not.
bool listed_game_summary(const GameEntry& game, std::string& text, std::string& error);
// What --games --keep N removes: the folder's recordings after its newest `keep`, newest first;
// never the saved game, nor a file that cannot be read (a newer version's, or not the game's).
std::vector<std::string> recordings_beyond(const std::vector<GameEntry>& games, size_t keep);
// The summary of a finished game beside its recording: the recording's name with .txt for
// .sbrec.
std::string summary_path(const std::string& recording_file);
// The local time zone's name ("CET", "CEST", "UTC") at a calendar time, for the dates --games
// shows.
std::string local_zone_name(uint64_t at);
// Frame ticks as the time they take to play, with the wall time waited beside them, "h:mm:ss".
std::string played_time(uint64_t ticks, uint64_t waited_ms = 0);

// "latest" or a number (1 the newest, as --games lists them): a game --replay takes from the list
// instead of a path. A file of such a name is given as ./NAME.
bool is_game_reference(const std::string& which);
// The file of the listed game `which` names; false with the line that says why there is none.
bool pick_listed_game(const std::string& which, const std::vector<GameEntry>& games,
                      std::string& path, std::string& error);
