#include "session/replay.h"

#include <vector>

#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/scene.h"
#include "scenes/scene_table.h"
#include "session/journal.h"
#include "world/world.h"

namespace {

// Drawing is most of a replay's work, and a replay run unseen is wanted for its last screen
// alone. A scene that covers the whole screen hides whatever was drawn before it, and one that
// draws its own box hides its draw just before: such presents are left out, planned from the
// recording (the scene of a present is that of the hash before it, as every scene change is
// followed by one). The present after one left out is drawn even where it drew nothing in the
// game (the screen stood as it was, as when a game was continued): it showed the same.
enum PresentPlan : uint8_t { PRESENT_NOT_STEP, PRESENT_DRAWN, PRESENT_LEFT_OUT, PRESENT_FORCED };
const ReplayCursor* unseen = nullptr;
std::vector<uint8_t> plan; // for each step of the recording
size_t draw_after = 0;     // draws outside a present step, from this step on
uint8_t delivering = PRESENT_NOT_STEP;

// While a replay runs, the screen stays as it is and the frame timer's re-arming goes nowhere:
// the replay itself is the clock.
struct Quiet {
    Engine* engine;
    uint32_t before;
    Quiet(Engine* e, bool show) : engine(e), before(e->flags & QUIET) {
        engine->flags |= show ? uint32_t(TIMERS_REFUSED) : uint32_t(QUIET);
    }
    ~Quiet() {
        engine->flags = (engine->flags & ~uint32_t(QUIET)) | before;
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
    c = ReplayCursor{engine, &recording, 0, 0, false, 0, show, false, 0, false};
    const Quiet quiet(engine, show);
    const GameStart& s = recording.start;
    engine->flags &= ~(RAW_KEYS | KEYS_CANCELLING);
    InputState& in = engine->input;
    for (int k = 0; k < KEY_COUNT; ++k)
        in.key_down[k] = (s.key_bits[k / 8] >> (k % 8)) & 1;
    in.mouse_buttons = s.mouse_buttons & 3;
    in.mouse_x = s.mouse_x;
    in.mouse_y = s.mouse_y;
    rng.state = s.rng_state;
    journal_verify(recording);
    journal_verify_last(recording.steps.empty() && recording.ticks == 0);
    // As the title's Enter begins it.
    new_game(s.seed);
    switch_scene(world_scene);
    forget_scene_keys();
    journal_step_done();
    check(c);
}

bool replay_caught_up(const ReplayCursor& c) {
    return c.tick >= c.recording->ticks && c.next_step >= c.recording->steps.size();
}

bool replay_finished(const ReplayCursor& c) {
    return c.diverged || (!c.growing && replay_caught_up(c));
}

uint32_t replay_wait_due(const ReplayCursor& c) {
    const std::vector<RecordStep>& steps = c.recording->steps;
    if (!c.holds_waits || c.next_step >= steps.size() || c.served > c.next_step ||
        steps[c.next_step].tick > c.tick)
        return 0;
    return steps[c.next_step].wait_ms;
}

void replay_wait_served(ReplayCursor& c) {
    c.served = c.next_step + 1;
}

namespace {

void finish(ReplayCursor& c) {
    journal_verify_end();
    check(c);
    // The run loop draws what the last input asked for at once, after the recording of a
    // finished game has closed: so does the replay.
    if (!c.diverged)
        present_if_asked(nullptr);
}

} // namespace

void replay_grown(ReplayCursor& c, size_t from, bool ended) {
    const Quiet quiet(c.engine, c.show);
    journal_verify_grown(*c.recording, from);
    check(c);
    if (ended && c.growing) {
        c.growing = false;
        if (!c.diverged && replay_caught_up(c))
            finish(c);
    }
}

bool replay_advance(ReplayCursor& c) {
    if (c.diverged || replay_caught_up(c))
        return false;
    const Quiet quiet(c.engine, c.show);
    const std::vector<RecordStep>& steps = c.recording->steps;
    while (c.next_step < steps.size() && steps[c.next_step].tick <= c.tick) {
        if (replay_wait_due(c))
            return true;
        journal_verify_last(c.next_step + 1 == steps.size() && c.tick >= c.recording->ticks);
        if (&c == unseen) {
            delivering = plan[c.next_step];
            if (delivering == PRESENT_FORCED)
                game.redraw_flag = 1;
        }
        deliver(c.engine, steps[c.next_step++]);
        delivering = PRESENT_NOT_STEP;
        check(c);
        if (c.diverged)
            return false;
    }
    if (c.tick < c.recording->ticks) {
        journal_verify_last(c.tick + 1 == c.recording->ticks && c.next_step >= steps.size());
        frame_tick(nullptr);
        ++c.tick;
        check(c);
    }
    if (!c.diverged && replay_finished(c))
        finish(c);
    return !c.diverged;
}

namespace {

void plan_draws(const Recording& recording) {
    const std::vector<RecordStep>& steps = recording.steps;
    plan.assign(steps.size(), PRESENT_NOT_STEP);
    uint8_t scene = SCENE_NONE;
    size_t last = steps.size(); // the last present of a whole-screen scene
    size_t previous = steps.size();
    uint8_t previous_scene = SCENE_NONE;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == RECORD_HASH)
            scene = steps[i].scene;
        if (steps[i].kind != RECORD_PRESENT)
            continue;
        plan[i] = PRESENT_DRAWN;
        const SceneRow& row = scene_row(SceneId(scene));
        if (row.draws_whole_screen) {
            last = i;
        } else if (previous < steps.size() && previous_scene == scene && row.draws_own_box) {
            plan[previous] = PRESENT_LEFT_OUT;
            plan[i] = PRESENT_FORCED;
        }
        previous = i;
        previous_scene = scene;
    }
    draw_after = 0;
    if (last == steps.size())
        return;
    for (size_t i = 0; i < last; ++i)
        if (plan[i] != PRESENT_NOT_STEP)
            plan[i] = PRESENT_LEFT_OUT;
    plan[last] = PRESENT_FORCED;
    draw_after = last + 1;
}

bool seen_draw() {
    if (!unseen)
        return true;
    if (delivering != PRESENT_NOT_STEP)
        return delivering != PRESENT_LEFT_OUT;
    return unseen->next_step >= draw_after;
}

} // namespace

bool replay_all(Engine* engine, const Recording& recording, ReplayCursor& c, bool show,
                bool growing) {
    if (show) {
        replay_begin(engine, recording, c, true);
        c.growing = growing;
        while (replay_advance(c)) {
        }
        return !c.diverged;
    }
    unseen = &c;
    plan_draws(recording);
    set_draw_filter(seen_draw);
    replay_begin(engine, recording, c);
    c.growing = growing;
    while (replay_advance(c)) {
    }
    set_draw_filter(nullptr);
    unseen = nullptr;
    plan.clear();
    return !c.diverged;
}
