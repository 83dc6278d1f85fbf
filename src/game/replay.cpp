/*
 * Plays a recording back through the engine, with the replay in place of the frame timer.
 * replay_begin restores the keys, mouse and generator state the game started from and begins it;
 * each replay_advance then delivers the steps that are due and runs at most one frame tick. After
 * each of these, check asks the journal whether the game has diverged and keeps the first such
 * tick in the cursor, which ends the replay.
 */
#include "game/replay.h"

#include "creatures/rng.h"
#include "game/game_state.h"
#include "game/journal.h"
#include "scenes/scene.h"
#include "scenes/title.h"

namespace {

bool no_timer(Engine*, int) {
    return false;
}

// While a replay runs, the screen stays as it is and the frame timer's re-arming goes nowhere:
// the replay itself is the clock.
struct Quiet {
    Engine* engine;
    EngineBackend saved;
    Quiet(Engine* e, bool show) : engine(e), saved(e->ops) {
        if (!show)
            engine->ops.present = nullptr;
        engine->ops.arm_timer = no_timer;
    }
    // Runs on early returns too, so the engine has its own callbacks back whenever control leaves
    // this code.
    ~Quiet() {
        engine->ops.present = saved.present;
        engine->ops.arm_timer = saved.arm_timer;
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

void deliver(Engine* engine, const RecordStep& step) {
    switch (step.kind) {
    case RECORD_KEY:
        if (step.cancelling)
            engine->flags |= KEYS_CANCELLING;
        engine_dispatch(engine, step.event);
        // Cleared again at once, so that the flag holds for this one key only.
        engine->flags &= ~KEYS_CANCELLING;
        return;
    case RECORD_BUTTONS:
    case RECORD_MOVE:
        engine_dispatch(engine, step.event);
        return;
    case RECORD_PRESENT:
        present_if_asked(nullptr);
        return;
    default:
        return;
    }
}

void check(ReplayCursor& c) {
    uint64_t at = 0;
    if (!c.diverged && journal_diverged(at)) {
        c.diverged = true;
        c.diverged_at = at;
    }
}

} // namespace

void replay_begin(Engine* engine, const Recording& recording, ReplayCursor& c, bool show) {
    c = ReplayCursor{engine, &recording, 0, 0, false, 0, show};
    const Quiet quiet(engine, show);
    const GameStart& s = recording.start;
    engine->flags &= ~(RAW_KEYS | KEYS_CANCELLING);
    // Key k is bit k % 8 of byte k / 8: key 10 is bit 2 of byte 1.
    for (int k = 0; k < KEY_COUNT; ++k)
        engine->key_down[k] = (s.key_bits[k / 8] >> (k % 8)) & 1;
    engine->mouse_buttons = s.mouse_buttons & 3;
    engine->mouse_x = s.mouse_x;
    engine->mouse_y = s.mouse_y;
    rng.state = s.rng_state;
    journal_verify(recording);
    begin_game(s.seed);
    forget_scene_keys();
    journal_step_done();
    check(c);
}

bool replay_finished(const ReplayCursor& c) {
    return c.diverged || (c.tick >= c.recording->ticks && c.next_step >= c.recording->steps.size());
}

bool replay_advance(ReplayCursor& c) {
    if (replay_finished(c))
        return false;
    const Quiet quiet(c.engine, c.show);
    const std::vector<RecordStep>& steps = c.recording->steps;
    // Steps marked with tick t go in before the frame that takes the count from t to t + 1; those
    // at the last tick have no frame after them.
    while (c.next_step < steps.size() && steps[c.next_step].tick <= c.tick) {
        deliver(c.engine, steps[c.next_step++]);
        check(c);
        if (c.diverged)
            return false;
    }
    if (c.tick < c.recording->ticks) {
        frame_tick(nullptr);
        ++c.tick;
        check(c);
    }
    // Reached at most once, as later calls return at the top. A finish in step still returns true;
    // the next call returns false.
    if (!c.diverged && replay_finished(c)) {
        journal_verify_end();
        check(c);
    }
    return !c.diverged;
}

bool replay_all(Engine* engine, const Recording& recording, ReplayCursor& c, bool show) {
    replay_begin(engine, recording, c, show);
    while (replay_advance(c)) {
    }
    return !c.diverged;
}
