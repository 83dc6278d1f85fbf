#include "session/journal.h"

#include <ctime>
#include <vector>

#include "game/game_state.h"
#include "game/rng.h"
#include "game/state_hash.h"
#include "scenes/scene.h"

namespace {

enum class Mode : uint8_t { OFF, RECORD, VERIFY };

struct ExpectedHash {
    uint64_t tick;
    uint8_t scene;
    uint64_t hash;
};

struct Journal {
    Mode mode;
    JournalSink sink;
    bool sink_set;
    bool in_game;
    uint8_t format;
    GameStart start;
    uint64_t ticks;
    uint64_t steps; // records other than tick runs and the end, written or waiting
    uint64_t pending_ticks;
    std::string pending; // records not yet written
    bool must_write;     // an event or a hash waits: written once its step is done
    uint64_t ticks_at_flush;
    uint64_t ticks_at_sync;
    uint32_t synced_at; // the engine's clock at the last sync, or when the file was taken up
    bool unsynced;
    bool every_tick;
    bool scene_switched;
    bool hash_due;       // format 2: HASH_EVERY_TICKS ran since the last periodic hash
    bool idle;           // the run loop went to sleep, a still screen waiting for a key
    uint32_t idle_since; // by the engine's clock
    bool full;           // the game outgrew what a recording may hold: nothing more is written
    uint8_t deepest_level;
    // Verifying: the recording's hashes alone, a few for each scene change.
    std::vector<ExpectedHash> expected;
    size_t next_expected;
    bool open_end;       // the recording ends without its game's end or a close: it may be torn
    bool replaying_last; // the replay is at the recording's last step or tick
    bool owed;           // a hash made past the end of a torn recording, owed to its file
    uint8_t owed_scene;
    uint64_t owed_hash;
    uint64_t owed_tick;
    bool diverged;
    uint64_t diverged_at;
};

Journal j{};

bool has_clock() {
    return game.engine && game.engine->ops.loop.clock;
}

uint32_t clock_now() {
    return has_clock() ? game.engine->ops.loop.clock() : 0;
}

void take_pending_ticks() {
    if (!j.pending_ticks)
        return;
    j.pending += encode_ticks(j.pending_ticks);
    j.pending_ticks = 0;
}

void flush() {
    take_pending_ticks();
    j.ticks_at_flush = j.ticks;
    j.must_write = false;
    if (j.pending.empty())
        return;
    // The file stays one a later version can read back: what would take it past the bounds is
    // never written.
    if (j.ticks > MAX_RECORDING_TICKS || j.steps > MAX_RECORDING_STEPS)
        j.full = true;
    if (j.sink.write && !j.full) {
        const std::string bytes =
            j.format == RECORDING_FORMAT_UNFRAMED ? j.pending : encode_frame(j.pending);
        j.sink.write(bytes.data(), bytes.size(), j.sink.user);
        j.unsynced = true;
    }
    j.pending.clear();
}

void add_step(const std::string& record) {
    // A frame holds at most MAX_FRAME_SIZE bytes; no step's waiting comes near it.
    if (j.pending.size() + record.size() > MAX_FRAME_SIZE)
        flush();
    j.pending += record;
    ++j.steps;
}

void sync() {
    if (!j.unsynced)
        return;
    j.ticks_at_sync = j.ticks;
    j.synced_at = clock_now();
    if (!j.sink.sync || j.sink.sync(true, j.sink.user))
        j.unsynced = false;
}

// A second since the last sync, by the engine's clock (by frame ticks without one).
bool sync_due() {
    if (!has_clock())
        return j.ticks - j.ticks_at_sync >= JOURNAL_FLUSH_TICKS;
    return clock_now() - j.synced_at >= JOURNAL_SYNC_MS;
}

// Play not yet on the disk, written or not.
bool owes_sync() {
    return j.sink.sync && (j.unsynced || !j.pending.empty() || j.pending_ticks);
}

bool recording_game() {
    return j.mode == Mode::RECORD && j.in_game;
}

// A screen that stood still until now: the wall time is written before what woke it, for
// watching and for the time played, never for the game.
void note_wait() {
    if (!j.idle)
        return;
    j.idle = false;
    const uint32_t waited = clock_now() - j.idle_since;
    if (j.format == RECORDING_FORMAT_UNFRAMED || !has_clock() || waited < RECORDED_WAIT_MIN_MS)
        return;
    take_pending_ticks();
    j.pending += encode_wait(waited);
}

// An event is written once its handlers are done (journal_step_done), with the hash of the
// scene it changed to, if any, in the same write: a crash cannot part them.
void on_journal(const InputEvent* event, uint32_t flags, void*) {
    if (!recording_game())
        return;
    take_pending_ticks();
    if (!event) {
        add_step(encode_close());
        flush();
        sync();
        return;
    }
    note_wait();
    add_step(encode_event(*event, flags & KEYS_CANCELLING));
    j.must_write = true;
}

uint32_t idle_wake(void*) {
    return journal_idle_wake_ms();
}

void verify_hash(uint8_t scene, uint64_t hash) {
    if (j.diverged)
        return;
    if (j.next_expected >= j.expected.size()) {
        // A recording torn before the hash its last step made is no divergence: the hash is
        // owed to its file, and written first when the game goes on.
        if (j.open_end && j.replaying_last && !j.owed) {
            j.owed = true;
            j.owed_scene = scene;
            j.owed_hash = hash;
            j.owed_tick = j.ticks;
            return;
        }
        j.diverged = true;
        j.diverged_at = j.ticks;
        return;
    }
    const ExpectedHash& want = j.expected[j.next_expected++];
    if (want.tick != j.ticks || want.scene != scene || want.hash != hash) {
        j.diverged = true;
        j.diverged_at = j.ticks < want.tick ? j.ticks : want.tick;
    }
}

void end_game(GameOutcome outcome) {
    take_pending_ticks();
    j.pending += encode_end(outcome, j.deepest_level);
    flush();
    sync();
    j.in_game = false;
    if (j.sink.finished)
        j.sink.finished(outcome, j.sink.user);
}

void note_depth() {
    if (game.current_level_index > j.deepest_level && game.current_level_index < LEVEL_COUNT)
        j.deepest_level = game.current_level_index;
}

void record_hash(uint8_t scene, uint64_t hash) {
    take_pending_ticks();
    add_step(encode_hash(scene, hash));
    // Written at once, as the key that changed the scene is: a file that ends before its hash
    // continues, but one that has it is whole.
    flush();
    // The title comes back only when a game is over.
    if (scene == SCENE_TITLE)
        end_game(game.game_won ? OUTCOME_WON : OUTCOME_LOST);
}

// The start time only names the recording; the game never sees it.
void on_new_game(uint32_t seed) {
    journal_new_game(seed, uint64_t(std::time(nullptr)));
}

void listen_to_scenes() {
    set_scene_hooks({journal_scene_switched, journal_presented, journal_frame_ticked,
                     journal_step_done, journal_going_idle, on_new_game});
}

} // namespace

void journal_attach(Engine* engine) {
    engine->journal = on_journal;
    engine->journal_user = nullptr;
    engine->idle_wake = idle_wake;
    engine->idle_wake_user = nullptr;
    listen_to_scenes();
}

void journal_set_sink(const JournalSink& sink) {
    if (recording_game())
        flush();
    j.sink = sink;
    j.mode = sink.write ? Mode::RECORD : Mode::OFF;
    j.in_game = false;
}

void journal_continue(const GameStart& start, uint64_t ticks, uint8_t deepest_level, uint8_t format,
                      uint64_t steps) {
    j.mode = j.sink.write ? Mode::RECORD : Mode::OFF;
    j.in_game = true;
    j.format = format;
    j.start = start;
    j.ticks = ticks;
    j.steps = steps;
    j.pending_ticks = 0;
    j.pending.clear();
    j.must_write = false;
    j.ticks_at_flush = ticks;
    j.ticks_at_sync = ticks;
    j.synced_at = clock_now();
    j.unsynced = false;
    j.scene_switched = false;
    j.hash_due = false;
    j.idle = false;
    j.full = false;
    j.deepest_level = deepest_level;
    j.expected.clear();
    if (j.owed && j.mode == Mode::RECORD) {
        j.owed = false;
        record_hash(j.owed_scene, j.owed_hash);
    }
    j.owed = false;
}

void journal_write_every_tick(bool on) {
    j.every_tick = on;
}

void journal_stop() {
    if (recording_game()) {
        flush();
        sync();
    }
    j.mode = Mode::OFF;
    j.in_game = false;
    j.expected.clear();
    j.owed = false;
}

void journal_new_game(uint32_t seed, uint64_t calendar_seconds) {
    if (j.mode == Mode::OFF)
        return;
    if (recording_game())
        end_game(OUTCOME_ABANDONED);
    GameStart s{};
    s.started_at = calendar_seconds;
    s.seed = seed;
    s.rng_state = rng.state;
    if (game.engine) {
        for (int k = 0; k < KEY_COUNT; ++k)
            if (game.engine->input.key_down[k])
                s.key_bits[k / 8] = uint8_t(s.key_bits[k / 8] | (1 << (k % 8)));
        s.mouse_buttons = game.engine->input.mouse_buttons;
        s.mouse_x = game.engine->input.mouse_x;
        s.mouse_y = game.engine->input.mouse_y;
    }
    j.owed = false;
    journal_continue(s, 0, 0);
    // Written at once: a game killed right after it began is still there to continue.
    if (j.mode == Mode::RECORD && j.sink.write) {
        const std::string header = encode_header(SPARKBUNNIES_VERSION, s, j.format);
        j.sink.write(header.data(), header.size(), j.sink.user);
        j.unsynced = true;
    }
}

void journal_scene_switched() {
    j.scene_switched = true;
}

void journal_frame_ticked() {
    if (!j.in_game)
        return;
    ++j.ticks;
    note_depth();
    if (j.format != RECORDING_FORMAT_UNFRAMED && j.ticks % HASH_EVERY_TICKS == 0)
        j.hash_due = true;
    if (j.mode != Mode::RECORD)
        return;
    note_wait();
    ++j.pending_ticks;
    if (j.every_tick || j.ticks - j.ticks_at_flush >= JOURNAL_FLUSH_TICKS)
        flush();
    // The bound is time: whatever the player does, no second of play stays off the disk.
    if (owes_sync() && sync_due()) {
        flush();
        sync();
    }
}

void journal_presented() {
    if (!recording_game())
        return;
    take_pending_ticks();
    add_step(encode_present());
}

void journal_step_done() {
    if (!j.in_game)
        return;
    if (j.scene_switched || j.hash_due) {
        j.scene_switched = false;
        j.hash_due = false;
        note_depth();
        const uint8_t scene = game.current_scene.id;
        const uint64_t hash = game_state_hash();
        if (j.mode == Mode::VERIFY) {
            verify_hash(scene, hash);
            if (scene == SCENE_TITLE)
                j.in_game = false;
            return;
        }
        if (j.mode == Mode::RECORD) {
            record_hash(scene, hash);
            return;
        }
    }
    if (recording_game() && j.must_write)
        flush();
}

void journal_going_idle() {
    if (!recording_game())
        return;
    if (!j.idle) {
        j.idle = true;
        j.idle_since = clock_now();
    }
    flush();
    if (sync_due())
        sync();
}

uint32_t journal_idle_wake_ms() {
    if (!recording_game() || !j.unsynced || !j.sink.sync || !has_clock())
        return WAIT_FOREVER;
    const uint32_t since = clock_now() - j.synced_at;
    return since >= JOURNAL_SYNC_MS ? 1 : JOURNAL_SYNC_MS - since;
}

bool journal_recording() {
    return recording_game();
}

bool journal_full() {
    return j.full;
}

uint64_t journal_ticks() {
    return j.ticks;
}

const GameStart& journal_start() {
    return j.start;
}

uint8_t journal_deepest_level() {
    return j.deepest_level;
}

void journal_verify(const Recording& recording) {
    listen_to_scenes();
    j.owed = false;
    journal_continue(recording.start, 0, 0, recording.format);
    j.mode = Mode::VERIFY;
    for (const RecordStep& step : recording.steps)
        if (step.kind == RECORD_HASH)
            j.expected.push_back({step.tick, step.scene, step.hash});
    j.next_expected = 0;
    j.open_end = recording.outcome == OUTCOME_NONE &&
                 (recording.steps.empty() || recording.steps.back().kind != RECORD_CLOSE);
    j.replaying_last = false;
    j.diverged = false;
    j.diverged_at = 0;
}

void journal_verify_grown(const Recording& recording, size_t from) {
    if (j.mode != Mode::VERIFY)
        return;
    const size_t before = j.expected.size();
    for (size_t i = from; i < recording.steps.size(); ++i)
        if (recording.steps[i].kind == RECORD_HASH)
            j.expected.push_back(
                {recording.steps[i].tick, recording.steps[i].scene, recording.steps[i].hash});
    j.open_end = recording.outcome == OUTCOME_NONE &&
                 (recording.steps.empty() || recording.steps.back().kind != RECORD_CLOSE);
    if (!j.owed || j.diverged)
        return;
    // The hash made at the old end came in a write of its own, right after the ticks before it.
    const bool stepped = from < recording.steps.size();
    if (stepped && recording.steps[from].kind == RECORD_HASH && before < j.expected.size()) {
        const ExpectedHash& want = j.expected[before];
        j.owed = false;
        if (want.tick == j.owed_tick && want.scene == j.owed_scene && want.hash == j.owed_hash) {
            ++j.next_expected;
            return;
        }
    } else if (!stepped && recording.ticks <= j.owed_tick) {
        return;
    }
    j.owed = false;
    j.diverged = true;
    j.diverged_at = j.owed_tick;
}

void journal_verify_last(bool last) {
    j.replaying_last = last;
}

void journal_verify_end() {
    if (j.mode != Mode::VERIFY || j.diverged)
        return;
    if (j.next_expected < j.expected.size()) {
        j.diverged = true;
        j.diverged_at = j.expected[j.next_expected].tick;
    }
}

bool journal_diverged(uint64_t& at_tick) {
    at_tick = j.diverged_at;
    return j.diverged;
}
