// libFuzzer target: the recording loader, the bytes read as the game reads a recording or save:
// from a file, as a stream, in pieces of any size, with the claims of a file (tick counts among
// them) bounded. Read whole or in pieces, the same bytes decode the same, and so they do when
// read as a followed file is, while it grows. Whatever decodes is replayed headless (a short one
// whole), which must end, diverged or not, without a fault, a leak or a hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "autoplayer/autoplayer.h"
#include "engine/headless_backend.h"
#include "session/journal.h"
#include "session/recording.h"
#include "session/replay.h"
#include "session/saved_game.h"

namespace {
// Long enough for a battle or two, short enough for thousands of inputs a second.
constexpr uint64_t MAX_REPLAYED_TICKS = 20000;

// The input in pieces whose sizes its first byte sets: a stream's reads come as they come.
struct Pieces {
    const uint8_t* data;
    size_t size;
    size_t at;
    size_t piece;
};

size_t read_pieces(uint8_t* to, size_t size, void* user) {
    auto* p = static_cast<Pieces*>(user);
    size_t n = p->size - p->at;
    n = n < p->piece ? n : p->piece;
    n = n < size ? n : size;
    for (size_t i = 0; i < n; ++i)
        to[i] = p->data[p->at + i];
    p->at += n;
    return n;
}

const std::string& scratch_file() {
    static const std::string path = [] {
        char name[] = "/tmp/recording-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

void same(const DecodeResult& a, const Recording& ra, const DecodeResult& b, const Recording& rb) {
    if (a.ok != b.ok || a.truncated_tail != b.truncated_tail || a.whole_size != b.whole_size ||
        a.no_game != b.no_game || a.newer != b.newer || ra.ticks != rb.ticks ||
        ra.steps.size() != rb.steps.size() || ra.outcome != rb.outcome)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Recording whole;
    const DecodeResult d = decode_recording(data, size, whole);

    Pieces pieces{data, size, 0, size ? size_t(data[0] % 61) + 1 : 1};
    Recording streamed;
    same(d, whole, decode_recording(ByteSource{read_pieces, &pieces, size}, streamed), streamed);

    // Read as a followed file is, while it is written: in pieces, only what is whole taken. What
    // it takes without a fault is what the whole file holds up to its last whole frame.
    GrowingRecording growing;
    bool grew = true;
    std::string error;
    for (size_t at = 0; grew && at < size; at += pieces.piece)
        grew = grow_recording(growing, reinterpret_cast<const char*>(data) + at,
                              size - at < pieces.piece ? size - at : pieces.piece, error);
    if (grew && growing.has_header && (d.ok || d.truncated_tail) &&
        (growing.taken != d.whole_size || growing.recording.ticks != whole.ticks ||
         growing.recording.steps.size() != whole.steps.size() ||
         growing.recording.outcome != whole.outcome))
        std::abort();

    Recording r;
    const std::string& path = scratch_file();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ReadProblem problem{};
    const DecodeResult from_file = read_recording(path, r, true, problem);
    if (problem != ReadProblem::NONE)
        return 0;
    same(d, whole, from_file, r);
    if (!from_file.ok && !from_file.truncated_tail)
        return 0;
    if (r.ticks > MAX_REPLAYED_TICKS || r.ticks > MAX_RECORDING_TICKS)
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
