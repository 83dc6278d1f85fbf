#pragma once
// Turns decoded keys into the press and release events the engine dispatches. Real presses and
// releases pass through. A legacy terminal sends only strokes, so a stroke acts at once as a
// tap: a press, and its release a moment later. Auto-repeat turns it into a hold: when strokes
// of the same key come one repeat delay after the stroke and then at the machine-regular repeat
// interval, the key is pressed again and kept down until they stop.
#include <cstdint>
#include <vector>

#include "engine/input_event.h"
#include "engine/keycodes.h"
#include "engine/terminal/input_decoder.h"

// How long a tap stays down. A pass of the run loop lasts 16 ms and the frame tick fires at its
// start, so a press read anywhere in a pass has met the next pass's tick before its release is
// read; the rest is room for a late wake-up.
constexpr uint32_t TAP_MS = 20;

// Where the synthesis stands with the key struck last, the only one a terminal auto-repeats.
enum class StrokeRun : uint8_t {
    NONE,          // no stroke lately
    TAPPED,        // its last stroke was a tap
    FIRST_REPEAT,  // its last stroke came as the first repeat would: held, not yet confirmed
    SECOND_REPEAT, // a tap after a likely first repeat: held if the next keeps its interval
    REPEATING,     // its strokes come at the repeat pace: held
};

struct KeyReleaseSynth {
    bool down[KEY_COUNT];           // reported down and not yet up, whichever way it came
    bool ours[KEY_COUNT];           // down by strokes: its release is ours to make
    uint32_t pressed_at[KEY_COUNT]; // of a key that is ours
    uint32_t release_at[KEY_COUNT];
    uint8_t queued[KEY_COUNT]; // strokes that came together with the tap now down (a paste)
    StrokeRun run;
    KeyCode run_key;
    uint32_t last_stroke;      // of run_key
    uint32_t gap_before;       // between run_key's two strokes before the last one; 0 when unknown
    uint32_t first_repeat_gap; // before the stroke taken for the first repeat
    // The terminal's auto-repeat: its first-repeat delay and its interval between repeats, each
    // once a hold has shown it.
    bool delay_seen;
    bool interval_seen;
    uint32_t repeat_delay_ms;
    uint32_t repeat_interval_ms;
};

// Forgets every key and starts again from the common auto-repeat timings.
void synth_reset(KeyReleaseSynth& s);
// Passes a decoded item on as engine events (keys through the synthesis, mouse as is).
void synth_feed(KeyReleaseSynth& s, const DecodedInput& in, uint32_t now_ms,
                std::vector<InputEvent>& out);
// Makes the releases that are due: called each time the backend reads input, after feeding it,
// and at least once a pass.
void synth_tick(KeyReleaseSynth& s, uint32_t now_ms, std::vector<InputEvent>& out);
// How long a backend may wait for input before synth_tick has a release to make; UINT32_MAX
// when no key is down by strokes.
uint32_t synth_wait_ms(const KeyReleaseSynth& s, uint32_t now_ms);
// Releases every held key at once (the game is paused or the terminal was left).
void synth_release_all(KeyReleaseSynth& s, std::vector<InputEvent>& out);
