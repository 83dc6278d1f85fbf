#pragma once
// Replaying a recording into the game: its start made again, then for each frame tick the
// events stamped with it delivered through the engine, then the tick. The journal checks the
// state hashes on the way, so a replay that goes astray stops at the tick where it did.
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "session/recording.h"

// Watching at real speed, a screen the player looked at for longer than this is shown for this
// long: a game left alone for a minute is not a minute of a still picture. Exports time it so too.
constexpr uint32_t LONGEST_SHOWN_WAIT_MS = 3000;
// How long a recorded wait is shown at real speed.
constexpr uint32_t shown_wait_ms(uint32_t wait_ms) {
    return wait_ms < LONGEST_SHOWN_WAIT_MS ? wait_ms : LONGEST_SHOWN_WAIT_MS;
}

struct ReplayCursor {
    Engine* engine;
    const Recording* recording;
    size_t next_step;
    uint64_t tick; // frame ticks replayed
    bool diverged;
    uint64_t diverged_at;
    bool show; // present what is drawn, as the game did
    // Watching: the replay stops before a step that the player waited for (its wait_ms) until
    // replay_wait_served, so that the wait can be shown.
    bool holds_waits;
    size_t served; // one past the step whose wait was served
    // Following a game as it is played: the recording may grow, and its end is not the game's
    // until replay_grown says so.
    bool growing;
};

// Makes the recording's game anew on the engine's game state (the engine's handlers must be the
// game's, as start_game leaves them). Nothing is shown and no timer is armed while replaying;
// what is drawn goes to the engine's screen, and with `show` is presented as the game did.
void replay_begin(Engine* engine, const Recording& recording, ReplayCursor& cursor,
                  bool show = false);
// Replays the steps of the next tick and the tick itself; at the last tick only its steps.
// False once the recording is played out or has diverged.
bool replay_advance(ReplayCursor& cursor);
bool replay_finished(const ReplayCursor& cursor);
// True when every step and tick there is has been replayed (while growing, more may come).
bool replay_caught_up(const ReplayCursor& cursor);
// The growing recording's steps from `from` on are new, or (with `ended`) it grows no more:
// what is left is replayed as the end of a recording is.
void replay_grown(ReplayCursor& cursor, size_t from, bool ended);
// With holds_waits: the wall time the next step waits for, 0 when it may be delivered now.
uint32_t replay_wait_due(const ReplayCursor& cursor);
void replay_wait_served(ReplayCursor& cursor);
// Plays the whole recording; false when it diverged (cursor.diverged_at says where). With
// `growing`, what is there of a recording that grows, its end not the game's.
bool replay_all(Engine* engine, const Recording& recording, ReplayCursor& cursor, bool show = false,
                bool growing = false);
