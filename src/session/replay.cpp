#include "session/replay.h"

#include <vector>

#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/scene.h"
#include "scenes/scene_table.h"
#include "session/journal.h"
#include "world/world.h"

namespace {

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
        deliver(c.engine, steps[c.next_step++]);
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

// Drawing is most of a replay's work, and only the last screen is wanted: a first run draws
// nothing and notes which scene each draw was of; a draw of a scene that covers the whole screen
// is needed only when no other such draw comes before a scene that draws over it, or the end.
std::vector<bool> draw_covers;
std::vector<bool> draw_needed;
size_t draw_count = 0;

bool note_draw() {
    draw_covers.push_back(scene_row(game.current_scene).draws_whole_screen);
    return false;
}

bool needed_draw() {
    const size_t k = draw_count++;
    return k >= draw_needed.size() || draw_needed[k];
}

void play_out(Engine* engine, const Recording& recording, ReplayCursor& c, bool growing) {
    replay_begin(engine, recording, c);
    c.growing = growing;
    while (replay_advance(c)) {
    }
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
    draw_covers.clear();
    set_draw_filter(note_draw);
    play_out(engine, recording, c, growing);
    if (c.diverged) {
        set_draw_filter(nullptr);
        return false;
    }
    draw_needed.assign(draw_covers.size(), true);
    bool covered = false;
    for (size_t k = draw_covers.size(); k-- > 0;) {
        draw_needed[k] = !draw_covers[k] || !covered;
        covered = draw_covers[k];
    }
    draw_count = 0;
    set_draw_filter(needed_draw);
    play_out(engine, recording, c, growing);
    set_draw_filter(nullptr);
    return !c.diverged;
}
