#include "engine/key_release.h"

// Placeholder until the release synthesis lands.
void synth_reset(KeyReleaseSynth& s) {
    s = KeyReleaseSynth{};
}
void synth_feed(KeyReleaseSynth&, const DecodedInput&, uint32_t, std::vector<InputEvent>&) {}
void synth_tick(KeyReleaseSynth&, uint32_t, std::vector<InputEvent>&) {}
void synth_release_all(KeyReleaseSynth&, std::vector<InputEvent>&) {}
