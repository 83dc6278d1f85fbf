// libFuzzer target: the recording loader, the bytes read as a recording or save; whatever
// decodes is replayed headless (a short one whole), which must end, diverged or not, without a
// fault, a leak or a hang.
#include <cstddef>
#include <cstdint>

#include "autoplayer/autoplayer.h"
#include "engine/headless_backend.h"
#include "session/journal.h"
#include "session/recording.h"
#include "session/replay.h"

namespace {
// Long enough for a battle or two, short enough for thousands of inputs a second.
constexpr uint64_t MAX_REPLAYED_TICKS = 20000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Recording r;
    const DecodeResult d = decode_recording(data, size, r);
    if (!d.ok && !d.truncated_tail)
        return 0;
    if (r.ticks > MAX_REPLAYED_TICKS)
        return 0;
    Engine* engine = start_headless_game();
    if (!engine)
        return 0;
    headless().record_frames = false;
    ReplayCursor c;
    replay_all(engine, r, c);
    journal_stop();
    end_headless_game(engine);
    return 0;
}
