#pragma once
// Watching a recording: the game replayed at a speed the viewer chooses, its keys never reaching
// the game. Space pauses, Right or Up doubles the speed, Left or Down halves it (the engine has no
// codes for + and -), B or Backspace jumps back JUMP_BACK_SECONDS, q or Escape stops watching. The
// line of status (the engine's, outside the game's screen) says that it is a replay, at what
// speed, paused or not, the time played so far and in all, and the seed. At the end the last
// screen stays, its bottom line saying so, until a key is pressed.
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "session/recording.h"
#include "session/save_files.h"

struct ViewerSpeed {
    int8_t power; // 2^power times real speed
    bool max;     // as fast as the screen allows
};

// The speeds a viewer plays at, below "max": a quarter of real speed up to 64 times.
constexpr int8_t MIN_SPEED_POWER = -2;
constexpr int8_t MAX_SPEED_POWER = 6;

// How far B or Backspace goes back: the game replayed unseen from its start to there, which
// takes milliseconds.
constexpr uint32_t JUMP_BACK_SECONDS = 10;

// What the viewer tells beside the game.
struct ViewerNotes {
    // The version of the game that made the recording, when it is not this one ("" when it is).
    std::string recorded_by;
    // Where a recording that was cut short (no end, and not the saved game) stops, in bytes;
    // 0 when it was not.
    uint64_t cut_at = 0;
};

// The notes for a recording read from `file` (its whole records `whole_size` bytes long): the
// version when another made it, and where it stops when it has no end and is not the saved game
// in progress (`saved_game`), which goes on when continued.
ViewerNotes viewer_notes(const Recording& recording, const std::string& file,
                         const std::string& saved_game, uint64_t whole_size);

// Installs the viewer's handlers and timer on the engine; the recording must outlive the run.
void start_viewer(Engine* engine, const Recording& recording, ViewerSpeed speed,
                  const ViewerNotes& notes = {});

// Where a followed game's bytes come from: a file that its game appends to as it is played.
struct FollowSource {
    // Appends what was written since the last call (a bounded amount at a time); false with
    // the system's words when reading failed.
    bool (*read)(std::string& into, std::string& error, void* user);
    // True when the file may have changed since the last call; the notices are taken.
    bool (*noticed)(void* user);
    // What became of the file, of which `bytes_read` bytes were read.
    WatchedFile (*state)(uint64_t bytes_read, void* user);
    // Becomes readable when the file may have changed, for the run loop's wait; -1 for none,
    // and the viewer then looks every WATCH_POLL_MS.
    int descriptor;
    void* user;
};

// How a followed game's watch ended, beside the viewer's own end.
enum class FollowEnd : uint8_t {
    GOING_ON, // not ended by the file (the viewer left, or the game is still played)
    GAME_OVER,
    CLOSED,    // the player left the game, which a later run may continue
    CUT_SHORT, // the file became shorter than what was read
    REPLACED,  // the file was moved away or replaced before its game ended in it
    DAMAGED,   // what was written is not a recording's (follow_error says what)
    UNREADABLE,
};

// Watches a game while it is played: what `growing` holds so far (the bytes of the file up to
// now, given to it already) is replayed unseen at once, and then what is written, as it comes,
// at the speed chosen, until the game ends or is closed. Its waits that passed while the viewer
// waited for them are not waited again. Both must outlive the run.
void start_following(Engine* engine, GrowingRecording& growing, ViewerSpeed speed,
                     const ViewerNotes& notes, const FollowSource& source);
FollowEnd follow_end();
// With DAMAGED or UNREADABLE: what is wrong, as decode_recording or the system says it.
const std::string& follow_error();
// After the run: "" unless the file let the watch down, else the line that says how,
// "FILE: cut short while it was watched", say.
std::string follow_end_line(const std::string& file);
// The line of status as it reads now, and the bottom line of the last screen.
std::string viewer_status();
std::string viewer_end_line();
// After the run: true when the replay went out of step with the game; the tick where it did.
bool viewer_diverged(uint64_t& at_tick);
// True once the recording is played out (or went astray): its last screen stays until a key.
bool viewer_finished();
// After the run: "" when the replay kept in step, else the line that says so,
// "FILE: out of step with the game at frame tick N (it was recorded by version V)".
std::string viewer_out_of_step_line(const std::string& file, const Recording& recording);

// Frame ticks a viewer's frame replays at the speed, and how many frames pass between two
// replayed ticks below real speed.
uint32_t viewer_ticks_per_frame(ViewerSpeed speed);
uint32_t viewer_frames_per_tick(ViewerSpeed speed);
ViewerSpeed faster(ViewerSpeed speed);
ViewerSpeed slower(ViewerSpeed speed);
