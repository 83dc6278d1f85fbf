#pragma once
// Turns decoded keys into the press and release events the engine dispatches. Real presses and
// releases pass through; a legacy stroke becomes a press, and its release is synthesized when
// the terminal's auto-repeat of that key stops.
#include <cstdint>
#include <vector>

#include "engine/input_decoder.h"
#include "engine/input_event.h"
#include "engine/keycodes.h"

struct KeyReleaseSynth {
    uint32_t last_stroke[KEY_COUNT];  // when each held key's last stroke arrived
    bool held[KEY_COUNT];
    uint32_t repeat_delay_ms;         // adapted from what the terminal's auto-repeat shows
    uint32_t repeat_interval_ms;
    uint32_t first_stroke[KEY_COUNT];
    uint32_t strokes[KEY_COUNT];
};

void synth_reset(KeyReleaseSynth& s);
// Passes a decoded item on as engine events (keys through the synthesis, mouse as is).
void synth_feed(KeyReleaseSynth& s, const DecodedInput& in, uint32_t now_ms,
                std::vector<InputEvent>& out);
// Releases keys whose auto-repeat has stopped.
void synth_tick(KeyReleaseSynth& s, uint32_t now_ms, std::vector<InputEvent>& out);
// Releases every held key at once (the game is paused or the terminal was left).
void synth_release_all(KeyReleaseSynth& s, std::vector<InputEvent>& out);
