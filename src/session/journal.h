#pragma once
// The journal of the game in progress: what the engine delivers, stamped by the frame ticks run
// since the game began, and the seed and a state hash at every scene change. Recording writes it
// through a sink; verifying replays a recording and checks its hashes as they come.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "session/recording.h"

// Where recorded bytes go. `write` gets the header, then whole records, one frame (format 2)
// for each event with whatever was waiting before it and the hash after it; `sync` asks for
// them to reach the disk, which it may put off unless `must` (true when it did sync; the
// journal asks with `must` once a second has gone by since the last); `finished` is told once
// the game is over (its END record written). Any may be null.
struct JournalSink {
    bool (*write)(const char* data, size_t size, void* user);
    bool (*sync)(bool must, void* user);
    void (*finished)(GameOutcome outcome, void* user);
    void* user;
};

// Under a second of play (60 passes of 16 ms, 0.96 s): how often the frame ticks between events
// are written (what a kill may lose, and how far a watcher trails), and how often a sink without
// a clock is synced.
constexpr uint64_t JOURNAL_FLUSH_TICKS = 60;
// The sync bound, by the engine's clock: no more than a second of play is ever off the disk
// (what a power cut may lose), whatever the player does, and no sync comes sooner after the
// last. An idle game is woken once for the sync that falls due, and not again.
constexpr uint32_t JOURNAL_SYNC_MS = 1000;

// Installs the engine's journal hook and the scenes' hooks; before start_game, so that the
// journal hears the game from its title on.
void journal_attach(Engine* engine);
// Records every new game from now on into the sink; a null write stops recording.
void journal_set_sink(const JournalSink& sink);
// Starts recording a game that was saved: carries on after `ticks` frame ticks and `steps`
// steps of the game `start` began, in the save's format. A hash its replay made past the end
// of a torn save is written first.
void journal_continue(const GameStart& start, uint64_t ticks, uint8_t deepest_level,
                      uint8_t format = RECORDING_FORMAT, uint64_t steps = 0);
// Writes the records of every frame tick as it ends, instead of about a second's worth at a
// time (a sync still waits for its second): for a platform that may end the game without notice.
void journal_write_every_tick(bool on);
// Stops recording and verifying; what was recorded stays written.
void journal_stop();

// What the scenes' hooks call (journal_attach installs them).
void journal_new_game(uint32_t seed, uint64_t calendar_seconds);
void journal_scene_switched();
void journal_frame_ticked();
void journal_presented();
// After an event's handlers or a frame tick: a hash if the scene changed, the END if the title
// came back after a game.
void journal_step_done();
// The run loop is about to sleep: what waits is written, and synced if a sync is due.
void journal_going_idle();
// While idle: how long until the sync that is owed falls due (WAIT_FOREVER: none is owed).
uint32_t journal_idle_wake_ms();

bool journal_recording();
// True once the game outgrew what a recording may hold (MAX_RECORDING_TICKS, ..._STEPS): the
// save holds the game up to then, and nothing more is written.
bool journal_full();
uint64_t journal_ticks();
const GameStart& journal_start();
uint8_t journal_deepest_level();

// Verifying: replays compare the hashes they make with the recording's, in order. It installs
// the scenes' hooks too, for a viewer's engine has no journal hook.
void journal_verify(const Recording& recording);
// The recording being verified grew (a game watched as it is played): its steps from `from`
// on are new. A hash owed at the old end must be the first of them.
void journal_verify_grown(const Recording& recording, size_t from);
// The replay tells whether the step or tick it delivers next is the recording's last: a hash
// made there, past the recorded ones, is what a torn save lacks, not a divergence.
void journal_verify_last(bool last);
// At the end of a replay: a recorded hash never made is a divergence too.
void journal_verify_end();
// True once a hash differed or came where none was recorded; the tick where it happened.
bool journal_diverged(uint64_t& at_tick);
