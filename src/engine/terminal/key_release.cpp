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
// A hand taps the same key 100 ms apart at the quickest, so the pace taken for auto-repeat
// (an interval and a half and the slack) must stay below that, which bounds the intervals a
// hold can follow: 20 repeats a second or more, which every desktop's default is.
constexpr uint32_t MAX_REPEAT_INTERVAL_MS = 50;
constexpr uint32_t PACE_SLACK_MS = 15;
// A stroke taken for the first repeat is let go this soon after one interval if no second
// repeat follows, since it may have been a tap.
constexpr uint32_t GUESS_SLACK_MS = 12;
// Strokes of one key that arrive while its tap is still down, played one after another.
constexpr uint8_t MAX_QUEUED = 8;

uint32_t later(uint32_t a, uint32_t b) {
    return clock_reached(a, b) ? a : b;
}

// The longest gap between strokes that still counts as auto-repeat; a held key is let go once
// this long has passed without a stroke.
uint32_t repeat_pace(const KeyReleaseSynth& s) {
    const uint32_t i = s.repeat_interval_ms;
    return i + i / 2 + PACE_SLACK_MS;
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

// A longer interval is believed at once, since one too short lets go of keys still held; a
// shorter one pulls the estimate a quarter of the way down, so a late repeat is soon forgotten.
void learn_interval(KeyReleaseSynth& s, uint32_t gap) {
    gap = std::clamp(gap, MIN_REPEAT_INTERVAL_MS, MAX_REPEAT_INTERVAL_MS);
    uint32_t& estimate = s.repeat_interval_ms;
    if (gap > estimate)
        estimate = gap;
    else
        estimate -= (estimate - gap + 3) / 4;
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
// it went down so lately that no frame has seen it yet; then the stroke waits its turn.
void tap(KeyReleaseSynth& s, KeyCode code, uint32_t now, std::vector<InputEvent>& out) {
    if (held_by_strokes(s, code)) {
        if (now - s.pressed_at[code] < TAP_MS) {
            s.queued[code] = uint8_t(std::min<int>(s.queued[code] + 1, MAX_QUEUED));
            return;
        }
        release(s, code, out);
    }
    press(s, code, now, out);
    s.release_at[code] = now + TAP_MS;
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
        tap(s, code, now, out);
        return;
    }
    const uint32_t before = s.gap_before;
    s.gap_before = gap;
    s.last_stroke = now;
    const bool together = gap < MIN_REPEAT_INTERVAL_MS;
    if (gap <= repeat_pace(s) && !(together && s.run == StrokeRun::TAPPED)) {
        // Sooner than a hand strikes again: auto-repeat. A stroke before it that was not yet
        // taken for a repeat was the first one, and the gap before that is the terminal's delay.
        if (s.run != StrokeRun::REPEATING && before >= MIN_REPEAT_DELAY_MS) {
            s.repeat_delay_ms = before;
            s.delay_seen = true;
        }
        if (!together)
            learn_interval(s, gap);
        s.run = StrokeRun::REPEATING;
        hold(s, code, now, repeat_pace(s), out);
        return;
    }
    if (s.run != StrokeRun::REPEATING && may_be_first_repeat(s, gap)) {
        // Held from here if it is the first repeat; if it was a tap after all, it is let go
        // when no repeat follows, a little later than a tap would be.
        s.run = StrokeRun::FIRST_REPEAT;
        hold(s, code, now, s.repeat_interval_ms + GUESS_SLACK_MS, out);
        return;
    }
    s.run = StrokeRun::TAPPED;
    tap(s, code, now, out);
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
