#pragma once
// The game in progress kept on disk as its recording, appended to as it is played, so that no
// way of leaving loses it; continued from the title; and finished games kept as recordings.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "session/recording.h"
#include "session/save_files.h"

// Before the title is first shown: finds the folders, takes the lock against a second copy,
// looks at the saved game and tells the title and the journal. Saving that cannot be had is
// told on the title and after leaving; the game then plays without it.
void saving_begin(Engine* engine);
// After the engine is gone: the lines for stderr, the last ones saying whether and how the game
// goes on.
std::string saving_farewell();
// The recordings the games finished in this run went to.
std::vector<std::string> recordings_kept();

// While the game plays: what keeps it from being saved now, as a short line ("not saved: no
// space left on device"), or empty when it is saved. A refused save is tried again once a
// second, and the whole game is written once the disk takes it again.
const std::string& saving_status();
// Who is told each time the status changes (null: nobody); set before saving_begin.
void saving_watch_status(void (*changed)(const std::string& status));

// The most a save or a recording may hold before it is read: far beyond any game played.
constexpr uint64_t MAX_GAME_FILE_BYTES = uint64_t(256) << 20;

// Where the saved game in progress is kept; empty when there is no home folder.
std::string saved_game_path();

// The recording's file name in the recordings folder: its start time (UTC) and seed.
std::string recording_file_name(const GameStart& start);
// A calendar time as "YYYY-MM-DD HH:MM" (UTC).
std::string calendar_text(uint64_t seconds);

// Reads and decodes a recording or save as a stream (see decode_recording), opened as
// open_for_reading does; `problem` says why a file could not be opened or read, the result's
// error then saying so.
DecodeResult read_recording(const std::string& path, Recording& out, bool keep_steps,
                            ReadProblem& problem);
// The same, for a file to replay: false with a line saying what is wrong with it; a torn tail
// is dropped. `whole_size`, when given, gets the bytes of whole records read.
bool load_recording(const std::string& path, Recording& out, std::string& error,
                    uint64_t* whole_size = nullptr);
