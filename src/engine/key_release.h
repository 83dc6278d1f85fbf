#pragma once
// Turns decoded keys into the press and release events the engine dispatches. Real presses and
// releases pass through; a legacy stroke becomes a press, and its release is synthesized when
// the terminal's auto-repeat of that key stops.
#include <cstdint>
#include <vector>

#include "engine/input_decoder.h"
#include "engine/input_event.h"
#include "engine/keycodes.h"

// The terminal's auto-repeat before we have seen it: a common first-repeat delay and rate.
constexpr uint32_t DEFAULT_REPEAT_DELAY_MS = 500;
constexpr uint32_t DEFAULT_REPEAT_INTERVAL_MS = 33;

// Terminals repeat only the last key held, so at most one key at a time is held by strokes.
struct KeyReleaseSynth {
    bool down[KEY_COUNT]; // reported down and not yet up, whichever way it came
    bool holding;         // held_key went down by a stroke: its release is ours to make
    bool timed_out;       // held_key was released by the timeout and a late stroke may resume it
    KeyCode held_key;
    uint32_t strokes;     // strokes of the current hold
    uint32_t last_stroke; // when the last of them arrived
    uint32_t released_at; // when the timeout released held_key
    // A first-repeat delay seen in a late stroke, believed only once a quick repeat follows: a
    // second tap a little later looks the same until then.
    uint32_t unconfirmed_delay_ms;
    uint32_t repeat_delay_ms; // adapted from what the terminal's auto-repeat shows
    uint32_t repeat_interval_ms;
};

// Forgets every key and starts again from the default auto-repeat timing.
void synth_reset(KeyReleaseSynth& s);
// Passes a decoded item on as engine events (keys through the synthesis, mouse as is).
void synth_feed(KeyReleaseSynth& s, const DecodedInput& in, uint32_t now_ms,
                std::vector<InputEvent>& out);
// Releases keys whose auto-repeat has stopped: called on every pass of the loop, after the
// pass's input has been fed.
void synth_tick(KeyReleaseSynth& s, uint32_t now_ms, std::vector<InputEvent>& out);
// Releases every held key at once (the game is paused or the terminal was left).
void synth_release_all(KeyReleaseSynth& s, std::vector<InputEvent>& out);
