#include "session/journal.h"

#include <ctime>
#include <vector>

#include "game/game_state.h"
#include "game/rng.h"
#include "game/state_hash.h"
#include "scenes/scene.h"

namespace {

enum class Mode : uint8_t { OFF, RECORD, VERIFY };

struct Journal {
    Mode mode;
    JournalSink sink;
    bool sink_set;
    bool in_game;
    GameStart start;
    uint64_t ticks;
    uint64_t pending_ticks;
    std::string pending; // records not yet written
    uint64_t ticks_at_flush;
    uint64_t ticks_at_sync;
    bool unsynced;
    bool every_tick;
    bool scene_switched;
    uint8_t deepest_level;
    // Verifying.
    std::vector<RecordStep> expected;
    size_t next_expected;
    bool diverged;
    uint64_t diverged_at;
};

Journal j{};

void take_pending_ticks() {
    if (!j.pending_ticks)
        return;
    j.pending += encode_ticks(j.pending_ticks);
    j.pending_ticks = 0;
}

void flush() {
    take_pending_ticks();
    j.ticks_at_flush = j.ticks;
    if (j.pending.empty())
        return;
    if (j.sink.write)
        j.sink.write(j.pending.data(), j.pending.size(), j.sink.user);
    j.pending.clear();
    j.unsynced = true;
}

// A sync the sink puts off stays owed, and is asked for again at the next chance.
void sync(bool must) {
    if (!j.unsynced)
        return;
    j.ticks_at_sync = j.ticks;
    if (!j.sink.sync || j.sink.sync(must, j.sink.user))
        j.unsynced = false;
}

bool recording_game() {
    return j.mode == Mode::RECORD && j.in_game;
}

void on_journal(const InputEvent* event, uint32_t flags, void*) {
    if (!recording_game())
        return;
    if (!event) {
        take_pending_ticks();
        j.pending += encode_close();
        flush();
        sync(true);
        return;
    }
    take_pending_ticks();
    j.pending += encode_event(*event, flags & KEYS_CANCELLING);
    flush();
}

void verify_hash(uint8_t scene, uint64_t hash) {
    if (j.diverged)
        return;
    while (j.next_expected < j.expected.size() && j.expected[j.next_expected].kind != RECORD_HASH)
        ++j.next_expected;
    if (j.next_expected >= j.expected.size()) {
        j.diverged = true;
        j.diverged_at = j.ticks;
        return;
    }
    const RecordStep& want = j.expected[j.next_expected++];
    if (want.tick != j.ticks || want.scene != scene || want.hash != hash) {
        j.diverged = true;
        j.diverged_at = j.ticks < want.tick ? j.ticks : want.tick;
    }
}

void end_game(GameOutcome outcome) {
    j.pending += encode_end(outcome, j.deepest_level);
    flush();
    sync(true);
    j.in_game = false;
    if (j.sink.finished)
        j.sink.finished(outcome, j.sink.user);
}

void note_depth() {
    if (game.current_level_index > j.deepest_level && game.current_level_index < LEVEL_COUNT)
        j.deepest_level = game.current_level_index;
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
    listen_to_scenes();
}

void journal_set_sink(const JournalSink& sink) {
    if (recording_game())
        flush();
    j.sink = sink;
    j.mode = sink.write ? Mode::RECORD : Mode::OFF;
    j.in_game = false;
}

void journal_continue(const GameStart& start, uint64_t ticks, uint8_t deepest_level) {
    j.mode = j.sink.write ? Mode::RECORD : Mode::OFF;
    j.in_game = true;
    j.start = start;
    j.ticks = ticks;
    j.pending_ticks = 0;
    j.pending.clear();
    j.ticks_at_flush = ticks;
    j.ticks_at_sync = ticks;
    j.unsynced = false;
    j.scene_switched = false;
    j.deepest_level = deepest_level;
}

void journal_write_every_tick(bool on) {
    j.every_tick = on;
}

void journal_stop() {
    if (recording_game()) {
        flush();
        sync(true);
    }
    j.mode = Mode::OFF;
    j.in_game = false;
    j.expected.clear();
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
    journal_continue(s, 0, 0);
    // Written at once: a game killed right after it began is still there to continue.
    if (j.mode == Mode::RECORD) {
        j.pending = encode_header(SPARKBUNNIES_VERSION, s);
        flush();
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
    if (j.mode != Mode::RECORD)
        return;
    ++j.pending_ticks;
    if (j.every_tick || j.ticks - j.ticks_at_flush >= JOURNAL_FLUSH_TICKS) {
        flush();
        if (j.ticks - j.ticks_at_sync >= JOURNAL_FLUSH_TICKS)
            sync(false);
    }
}

void journal_presented() {
    if (!recording_game())
        return;
    take_pending_ticks();
    j.pending += encode_present();
}

void journal_step_done() {
    if (!j.in_game || !j.scene_switched)
        return;
    j.scene_switched = false;
    note_depth();
    const uint8_t scene = game.current_scene.id;
    const uint64_t hash = game_state_hash();
    if (j.mode == Mode::VERIFY) {
        verify_hash(scene, hash);
        if (scene == SCENE_TITLE)
            j.in_game = false;
        return;
    }
    if (j.mode != Mode::RECORD)
        return;
    take_pending_ticks();
    j.pending += encode_hash(scene, hash);
    // The title comes back only when a game is over.
    if (scene == SCENE_TITLE)
        end_game(game.game_won ? OUTCOME_WON : OUTCOME_LOST);
}

void journal_going_idle() {
    if (!recording_game())
        return;
    flush();
    sync(false);
}

bool journal_recording() {
    return recording_game();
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
    journal_continue(recording.start, 0, 0);
    j.mode = Mode::VERIFY;
    j.expected = recording.steps;
    j.next_expected = 0;
    j.diverged = false;
    j.diverged_at = 0;
}

void journal_verify_end() {
    if (j.mode != Mode::VERIFY || j.diverged)
        return;
    for (size_t i = j.next_expected; i < j.expected.size(); ++i)
        if (j.expected[i].kind == RECORD_HASH) {
            j.diverged = true;
            j.diverged_at = j.expected[i].tick;
            return;
        }
}

bool journal_diverged(uint64_t& at_tick) {
    at_tick = j.diverged_at;
    return j.diverged;
}
