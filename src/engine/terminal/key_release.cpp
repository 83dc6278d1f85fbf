#include "engine/terminal/key_release.h"

#include <algorithm>

#include "engine/engine.h"

namespace {

// The common first-repeat delays (GNOME and Windows, plain X): until a hold has shown this
// terminal's own, a stroke near either may be the first repeat.
constexpr uint32_t COMMON_DELAY_SHORT_MS = 500;
constexpr uint32_t COMMON_DELAY_LONG_MS = 660;
// How far the first repeat may stray from the delay as the game reads it: the terminal, the
// pseudo-terminal and a busy machine each add a little. Kept narrow, since a tap that happens
// to come this long after the one before is held a little longer than a tap.
constexpr uint32_t DELAY_SLACK_MS = 20;
// Keyboard settings offer delays in this range; a gap outside it was no first repeat.
constexpr uint32_t MIN_REPEAT_DELAY_MS = 150;
constexpr uint32_t MAX_REPEAT_DELAY_MS = 2000;
constexpr uint32_t DEFAULT_REPEAT_INTERVAL_MS = 40;
// Strokes closer than this came in one read (a paste, or repeats bunched by a stall): they say
// nothing about the repeat rate.
constexpr uint32_t MIN_REPEAT_INTERVAL_MS = 8;
// The slowest auto-repeat keyboard settings offer, five a second.
constexpr uint32_t MAX_REPEAT_INTERVAL_MS = 200;
// A hand strikes one key again 100 ms later at the quickest: a stroke sooner than this after
// the last one is the terminal repeating it, whatever the rate.
constexpr uint32_t QUICKER_THAN_A_HAND_MS = 75;
constexpr uint32_t PACE_SLACK_MS = 15;
// A stroke read this late is still on time: the wake-up after a release falls due may be late.
constexpr uint32_t LATE_READ_MS = 10;
// Strokes of one key that arrive while its tap is still down, played one after another.
constexpr uint8_t MAX_QUEUED = 8;

uint32_t later(uint32_t a, uint32_t b) {
    return clock_reached(a, b) ? a : b;
}

// Auto-repeat comes from a timer: its strokes keep their interval within a few milliseconds as
// the game reads them, where a hand tapping in rhythm strays by more.
uint32_t regular_within(uint32_t interval) {
    return 6 + interval / 16;
}

bool regular(uint32_t gap, uint32_t interval) {
    return gap + regular_within(interval) >= interval && gap <= interval + regular_within(interval);
}

// The longest gap between repeats of a held key: a repeat the game reads late (a busy machine,
// a slow link) must not let the key go, or the battle's walk starts over and the cave steps.
uint32_t repeat_pace(uint32_t interval) {
    return interval + interval / 2 + PACE_SLACK_MS;
}

// The second repeat: sooner than a hand strikes, or at the learned interval.
bool second_repeat_due(const KeyReleaseSynth& s, uint32_t gap) {
    return gap < QUICKER_THAN_A_HAND_MS || (s.interval_seen && regular(gap, s.repeat_interval_ms));
}

// A repeat of a key already held: as the second, or late by up to half an interval, or early
// after a late one (the two together keep the interval).
bool next_repeat(const KeyReleaseSynth& s, uint32_t gap, uint32_t before) {
    if (second_repeat_due(s, gap))
        return true;
    const uint32_t i = s.repeat_interval_ms;
    return s.interval_seen && ((gap >= i && gap <= repeat_pace(i)) || regular(gap + before, 2 * i));
}

// How long a held key stays down after a stroke for the next repeat to come: until the interval
// is known, as long as a repeat may surely come.
uint32_t repeat_wait(const KeyReleaseSynth& s) {
    return s.interval_seen ? repeat_pace(s.repeat_interval_ms)
                           : QUICKER_THAN_A_HAND_MS + LATE_READ_MS;
}

bool near_delay(uint32_t gap, uint32_t delay) {
    const uint32_t slack = DELAY_SLACK_MS + delay / 32;
    return gap + slack >= delay && gap <= delay + slack;
}

// A stroke this long after the one before may be its first repeat. Later ones cannot be, and
// neither can earlier ones: those are new taps.
bool may_be_first_repeat(const KeyReleaseSynth& s, uint32_t gap) {
    if (s.delay_seen)
        return near_delay(gap, s.repeat_delay_ms);
    return near_delay(gap, COMMON_DELAY_SHORT_MS) || near_delay(gap, COMMON_DELAY_LONG_MS);
}

// The first interval of a hold is believed whole; later regular ones pull the estimate a quarter
// of the way, so one late repeat is soon forgotten. Repeats bunched by a stall teach nothing.
void learn_interval(KeyReleaseSynth& s, uint32_t gap) {
    if (gap < MIN_REPEAT_INTERVAL_MS)
        return;
    gap = std::min(gap, MAX_REPEAT_INTERVAL_MS);
    uint32_t& estimate = s.repeat_interval_ms;
    const bool both_quick = gap < QUICKER_THAN_A_HAND_MS && estimate < QUICKER_THAN_A_HAND_MS;
    if (!s.interval_seen)
        estimate = gap;
    else if (!both_quick && !regular(gap, estimate))
        return;
    else if (gap > estimate)
        estimate += (gap - estimate + 3) / 4;
    else
        estimate -= (estimate - gap + 3) / 4;
    s.interval_seen = true;
}

void learn_delay(KeyReleaseSynth& s, uint32_t gap) {
    if (gap < MIN_REPEAT_DELAY_MS || gap > MAX_REPEAT_DELAY_MS)
        return;
    s.repeat_delay_ms = gap;
    s.delay_seen = true;
}

void press(KeyReleaseSynth& s, KeyCode code, uint32_t now, std::vector<InputEvent>& out) {
    s.down[code] = true;
    s.ours[code] = true;
    s.pressed_at[code] = now;
    out.push_back(key_event(code, 1));
}

void release(KeyReleaseSynth& s, KeyCode code, std::vector<InputEvent>& out) {
    s.down[code] = false;
    s.ours[code] = false;
    out.push_back(key_event(code, 0));
}

bool held_by_strokes(const KeyReleaseSynth& s, KeyCode code) {
    return s.ours[code] && s.down[code];
}

// Every stroke that is no repeat must act: a key still down is let go and pressed again, unless
// it went down so lately that no frame has seen it yet; then the stroke waits its turn. It stays
// down for `wait`.
void tap(KeyReleaseSynth& s, KeyCode code, uint32_t now, uint32_t wait,
         std::vector<InputEvent>& out) {
    if (held_by_strokes(s, code)) {
        if (now - s.pressed_at[code] < TAP_MS) {
            s.queued[code] = uint8_t(std::min<int>(s.queued[code] + 1, MAX_QUEUED));
            return;
        }
        release(s, code, out);
    }
    press(s, code, now, out);
    s.release_at[code] = now + wait;
}

// Auto-repeat: the key goes down again if it is up, and stays down for `wait` unless the next
// stroke comes.
void hold(KeyReleaseSynth& s, KeyCode code, uint32_t now, uint32_t wait,
          std::vector<InputEvent>& out) {
    if (!s.down[code])
        press(s, code, now, out);
    s.ours[code] = true;
    s.release_at[code] = later(now + wait, s.pressed_at[code] + TAP_MS);
}

// The terminal has stopped repeating the key: it goes up as soon as a frame has seen it down.
void let_go(KeyReleaseSynth& s, KeyCode code, uint32_t now, std::vector<InputEvent>& out) {
    if (!held_by_strokes(s, code))
        return;
    if (now - s.pressed_at[code] >= TAP_MS)
        release(s, code, out);
    else
        s.release_at[code] = s.pressed_at[code] + TAP_MS;
}

// The key is held: from here on its strokes keep it down.
void start_repeating(KeyReleaseSynth& s, KeyCode code, uint32_t now, std::vector<InputEvent>& out) {
    s.run = StrokeRun::REPEATING;
    hold(s, code, now, repeat_wait(s), out);
}

// A repeat interval follows a longer delay, and keyboards offer none slower than five a second.
// Strokes as far apart as the one before are a steady run of taps, not a delay and its repeats.
bool may_be_second_repeat(uint32_t gap, uint32_t first_repeat_gap) {
    return gap <= MAX_REPEAT_INTERVAL_MS + regular_within(MAX_REPEAT_INTERVAL_MS) &&
           gap + regular_within(gap) < first_repeat_gap && first_repeat_gap >= MIN_REPEAT_DELAY_MS;
}

// Acts as a tap, and stays down until the next stroke would keep the same interval.
void second_repeat(KeyReleaseSynth& s, KeyCode code, uint32_t now, uint32_t gap,
                   std::vector<InputEvent>& out) {
    s.run = StrokeRun::SECOND_REPEAT;
    tap(s, code, now, gap + regular_within(gap) + LATE_READ_MS, out);
}

// A stroke of the key struck last, `gap` after its stroke before. Only a stroke that follows a
// likely first repeat, or comes sooner than a hand could strike, is taken for a repeat; any
// other acts as a tap, so no tap is lost however the strokes fall.
void next_stroke(KeyReleaseSynth& s, KeyCode code, uint32_t now, uint32_t gap,
                 std::vector<InputEvent>& out) {
    const uint32_t before = s.gap_before;
    s.gap_before = gap;
    s.last_stroke = now;
    switch (s.run) {
    case StrokeRun::REPEATING:
        if (next_repeat(s, gap, before)) {
            learn_interval(s, gap);
            start_repeating(s, code, now, out);
            return;
        }
        break;
    case StrokeRun::FIRST_REPEAT:
        if (second_repeat_due(s, gap)) {
            learn_delay(s, s.first_repeat_gap);
            learn_interval(s, gap);
            start_repeating(s, code, now, out);
            return;
        }
        if (may_be_second_repeat(gap, s.first_repeat_gap)) {
            // A second repeat at an interval not seen yet, or a tap: a tap until the next
            // stroke keeps the same interval.
            second_repeat(s, code, now, gap, out);
            return;
        }
        break;
    case StrokeRun::SECOND_REPEAT:
        if (gap < QUICKER_THAN_A_HAND_MS || regular(gap, before)) {
            learn_delay(s, s.first_repeat_gap);
            s.interval_seen = false; // a new rate: taken whole
            learn_interval(s, gap);
            start_repeating(s, code, now, out);
            return;
        }
        break;
    case StrokeRun::TAPPED:
        if (gap < QUICKER_THAN_A_HAND_MS && gap >= MIN_REPEAT_INTERVAL_MS) {
            // Sooner than a hand strikes again: auto-repeat, and the stroke before was its first
            // repeat, the gap before that the terminal's delay.
            learn_delay(s, before);
            learn_interval(s, gap);
            start_repeating(s, code, now, out);
            return;
        }
        if (!s.delay_seen && may_be_second_repeat(gap, before)) {
            // Until a hold has shown the delay, the stroke before may have been a first repeat
            // at a delay of the player's own.
            s.first_repeat_gap = before;
            second_repeat(s, code, now, gap, out);
            return;
        }
        break;
    case StrokeRun::NONE:
        break;
    }
    if (may_be_first_repeat(s, gap) && s.run != StrokeRun::REPEATING) {
        // Held from here if it is the first repeat; if it was a tap after all, it is let go
        // when no repeat follows, a little later than a tap would be.
        s.run = StrokeRun::FIRST_REPEAT;
        s.first_repeat_gap = gap;
        hold(s, code, now, repeat_wait(s), out);
        return;
    }
    s.run = StrokeRun::TAPPED;
    tap(s, code, now, TAP_MS, out);
}

void stroke(KeyReleaseSynth& s, KeyCode code, uint32_t now, std::vector<InputEvent>& out) {
    if (s.run != StrokeRun::NONE && s.run_key != code) {
        // Terminals repeat only the last key struck: the other one's repeats are over.
        let_go(s, s.run_key, now, out);
        s.run = StrokeRun::NONE;
    }
    const uint32_t gap = now - s.last_stroke;
    if (s.run == StrokeRun::NONE || gap > MAX_REPEAT_DELAY_MS) {
        s.run = StrokeRun::TAPPED;
        s.run_key = code;
        s.last_stroke = now;
        s.gap_before = 0;
        tap(s, code, now, TAP_MS, out);
        return;
    }
    next_stroke(s, code, now, gap, out);
}

// A real press or release of a key: the terminal's report takes over from the strokes.
void stop_synthesizing(KeyReleaseSynth& s, KeyCode code) {
    s.ours[code] = false;
    s.queued[code] = 0;
    if (s.run_key == code)
        s.run = StrokeRun::NONE;
}

} // namespace

void synth_reset(KeyReleaseSynth& s) {
    s = KeyReleaseSynth{};
    s.repeat_delay_ms = COMMON_DELAY_SHORT_MS;
    s.repeat_interval_ms = DEFAULT_REPEAT_INTERVAL_MS;
}

void synth_feed(KeyReleaseSynth& s, const DecodedInput& in, uint32_t now_ms,
                std::vector<InputEvent>& out) {
    switch (in.kind) {
    case DecodedKind::KEY:
        if (in.code >= KEY_COUNT)
            return;
        switch (in.action) {
        case KeyAction::PRESS:
        case KeyAction::REPEAT:
            stop_synthesizing(s, in.code);
            s.down[in.code] = true;
            out.push_back(key_event(in.code, 1));
            break;
        case KeyAction::RELEASE:
            stop_synthesizing(s, in.code);
            s.down[in.code] = false;
            out.push_back(key_event(in.code, 0));
            break;
        case KeyAction::STROKE:
            stroke(s, in.code, now_ms, out);
            break;
        }
        return;
    case DecodedKind::MOUSE_BUTTONS:
        out.push_back(mouse_buttons_event(in.buttons));
        return;
    case DecodedKind::MOUSE_MOVE:
        out.push_back(mouse_move_event(in.x, in.y));
        return;
    default:
        return; // interrupt, suspend and query replies are the backend's business
    }
}

void synth_tick(KeyReleaseSynth& s, uint32_t now_ms, std::vector<InputEvent>& out) {
    for (int k = 0; k < KEY_COUNT; ++k) {
        const KeyCode code = KeyCode(k);
        if (!held_by_strokes(s, code) || !clock_reached(now_ms, s.release_at[code]))
            continue;
        release(s, code, out);
        if (s.queued[code]) {
            --s.queued[code];
            press(s, code, now_ms, out);
            s.release_at[code] = now_ms + TAP_MS;
        }
    }
}

uint32_t synth_wait_ms(const KeyReleaseSynth& s, uint32_t now_ms) {
    uint32_t wait = UINT32_MAX;
    for (int k = 0; k < KEY_COUNT; ++k) {
        const KeyCode code = KeyCode(k);
        if (!held_by_strokes(s, code))
            continue;
        const uint32_t due = s.release_at[code];
        wait = std::min(wait, clock_reached(now_ms, due) ? 0 : due - now_ms);
    }
    return wait;
}

void synth_release_all(KeyReleaseSynth& s, std::vector<InputEvent>& out) {
    for (int k = 0; k < KEY_COUNT; k++)
        if (s.down[k])
            release(s, KeyCode(k), out);
    std::fill(std::begin(s.queued), std::end(s.queued), uint8_t(0));
    s.run = StrokeRun::NONE;
}
