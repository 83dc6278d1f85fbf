// libFuzzer target: the input decoder and the release synthesis on arbitrary terminal bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/terminal/input_decoder.h"
#include "engine/terminal/key_release.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputDecoder decoder;
    decoder_reset(decoder);
    KeyReleaseSynth synth;
    synth_reset(synth);
    std::vector<DecodedInput> items;
    std::vector<InputEvent> events;
    uint32_t now = 0;
    // The first byte of each chunk says how long the chunk is and how much time passes after it,
    // so splits and timeouts fall everywhere.
    size_t i = 0;
    while (i < size) {
        const size_t len = size_t(data[i] & 0x1f) + 1;
        const uint32_t pause = uint32_t(data[i] >> 5) * 40;
        ++i;
        const size_t n = len < size - i ? len : size - i;
        items.clear();
        decoder_feed(decoder, data + i, n, now, items);
        i += n;
        now += pause;
        decoder_idle(decoder, now, items);
        for (const DecodedInput& item : items) {
            if (item.kind == DecodedKind::KEY && item.code >= KEY_COUNT)
                std::abort();
            if (item.kind == DecodedKind::MOUSE_BUTTONS && (item.buttons & ~3u))
                std::abort();
            synth_feed(synth, item, now, events);
        }
        synth_tick(synth, now, events);
        for (const InputEvent& e : events)
            if (e.kind == InputKind::KEY && (e.code >= KEY_COUNT || e.down > 1))
                std::abort();
        events.clear();
    }
    synth_release_all(synth, events);
    return 0;
}
