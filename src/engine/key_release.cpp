#include "engine/key_release.h"

#include <algorithm>

namespace {

// Slack on top of the expected gap before a held key counts as released: input is read once
// per 16 ms pass, and a terminal on a busy machine or a remote link is late now and then.
constexpr uint32_t REPEAT_MARGIN_MS = 40;
// The learned values stay within what keyboard settings offer.
constexpr uint32_t MIN_REPEAT_DELAY_MS = 150;
constexpr uint32_t MAX_REPEAT_DELAY_MS = 2000;
constexpr uint32_t MIN_REPEAT_INTERVAL_MS = 10;
constexpr uint32_t MAX_REPEAT_INTERVAL_MS = 200;

void press(KeyReleaseSynth& s, KeyCode code, std::vector<InputEvent>& out) {
    s.down[code] = true;
    out.push_back(key_event(code, 1));
}

void release(KeyReleaseSynth& s, KeyCode code, std::vector<InputEvent>& out) {
    s.down[code] = false;
    out.push_back(key_event(code, 0));
}

// The gap expected before the held key's next stroke: the delay before the first repeat,
// the interval after it.
uint32_t expected_gap(const KeyReleaseSynth& s) {
    return s.strokes == 1 ? s.repeat_delay_ms : s.repeat_interval_ms;
}

uint32_t release_timeout(const KeyReleaseSynth& s) {
    uint32_t gap = expected_gap(s);
    return gap + gap / 4 + REPEAT_MARGIN_MS;
}

// A longer gap than expected is believed at once, since an estimate that is too short releases
// keys that are still held; a shorter one pulls the estimate a quarter of the way down, so that
// a quick double tap cannot make it too short.
void adapt(uint32_t& estimate, uint32_t gap, uint32_t lo, uint32_t hi) {
    gap = std::clamp(gap, lo, hi);
    if (gap > estimate)
        estimate = gap;
    else
        estimate -= (estimate - gap) / 4;
}

// The gap since the held key's last stroke, which the terminal's auto-repeat made.
void learn(KeyReleaseSynth& s, uint32_t gap) {
    // A first gap shorter than any repeat delay means the hold began amid the repeats.
    if (s.strokes == 1 && gap >= MIN_REPEAT_DELAY_MS)
        adapt(s.repeat_delay_ms, gap, MIN_REPEAT_DELAY_MS, MAX_REPEAT_DELAY_MS);
    else
        adapt(s.repeat_interval_ms, gap, MIN_REPEAT_INTERVAL_MS, MAX_REPEAT_INTERVAL_MS);
}

void stroke(KeyReleaseSynth& s, KeyCode code, uint32_t now_ms, std::vector<InputEvent>& out) {
    if (s.holding && s.held_key == code) {
        if (s.unconfirmed_delay_ms) {
            // A quick repeat after the late stroke: it was the terminal's first repeat.
            adapt(s.repeat_delay_ms, s.unconfirmed_delay_ms, MIN_REPEAT_DELAY_MS,
                  MAX_REPEAT_DELAY_MS);
            s.unconfirmed_delay_ms = 0;
        }
        learn(s, now_ms - s.last_stroke);
        s.strokes++;
        s.last_stroke = now_ms;
        return;
    }
    // The same key soon after the timeout released it: either the repeat was slower than we
    // thought, or a second tap. The key goes down again and the hold goes on; a first repeat
    // later than expected is learned only once quick repeats follow it, so that taps at a steady
    // pace stay one press and one release each.
    if (s.timed_out && s.held_key == code && now_ms - s.released_at <= expected_gap(s)) {
        const uint32_t gap = now_ms - s.last_stroke;
        if (s.strokes == 1)
            s.unconfirmed_delay_ms = gap;
        else
            learn(s, gap);
        press(s, code, out);
        s.holding = true;
        s.timed_out = false;
        s.strokes++;
        s.last_stroke = now_ms;
        return;
    }
    s.unconfirmed_delay_ms = 0;
    // A stroke of another key: the terminal has stopped repeating the held one.
    if (s.holding)
        release(s, s.held_key, out);
    press(s, code, out);
    s.holding = true;
    s.timed_out = false;
    s.held_key = code;
    s.strokes = 1;
    s.last_stroke = now_ms;
}

// A real press or release of the key we hold by strokes: the terminal's report takes over.
void stop_synthesizing(KeyReleaseSynth& s, KeyCode code) {
    if (s.held_key == code) {
        s.holding = false;
        s.timed_out = false;
    }
}

} // namespace

void synth_reset(KeyReleaseSynth& s) {
    s = KeyReleaseSynth{};
    s.repeat_delay_ms = DEFAULT_REPEAT_DELAY_MS;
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
            press(s, in.code, out);
            return;
        case KeyAction::RELEASE:
            stop_synthesizing(s, in.code);
            release(s, in.code, out);
            return;
        case KeyAction::STROKE:
            stroke(s, in.code, now_ms, out);
            return;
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
    if (!s.holding || now_ms - s.last_stroke <= release_timeout(s))
        return;
    release(s, s.held_key, out);
    s.holding = false;
    s.timed_out = true;
    s.released_at = now_ms;
    s.unconfirmed_delay_ms = 0;
}

void synth_release_all(KeyReleaseSynth& s, std::vector<InputEvent>& out) {
    for (int k = 0; k < KEY_COUNT; k++)
        if (s.down[k])
            release(s, KeyCode(k), out);
    s.holding = false;
    s.timed_out = false;
}
