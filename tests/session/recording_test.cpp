// The recording's bytes, in both formats: what is encoded decodes to the same steps and ticks,
// every kind of bad file is told apart in one line, and whatever a crash leaves after the last
// whole record or frame is dropped, the whole ones before it kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/recording.h"

namespace {

GameStart sample_start() {
    GameStart s{};
    s.started_at = 1'800'000'000;
    s.seed = 4'000'000'001u;
    s.rng_state = 0x12345678;
    s.key_bits[0] = 0x81;
    s.key_bits[KEY_BITS_SIZE - 1] = 0x04;
    s.mouse_buttons = 2;
    s.mouse_x = -3;
    s.mouse_y = 79;
    return s;
}

DecodeResult decode(const std::string& b, Recording& r) {
    return decode_recording(reinterpret_cast<const uint8_t*>(b.data()), b.size(), r);
}

// The sample's records as the journal writes them: format 1 records alone, format 2 in frames,
// one for each write (here each event with what waited before it).
std::string in_format(uint8_t format, const std::string& version,
                      const std::vector<std::string>& writes) {
    std::string b = encode_header(version, sample_start(), format);
    for (const std::string& w : writes)
        b += format == RECORDING_FORMAT_UNFRAMED ? w : encode_frame(w);
    return b;
}

std::vector<std::string> sample_writes() {
    return {
        encode_hash(3, 0x0102030405060708ull) + encode_event(key_event(KEY_RIGHT, 1), false),
        encode_ticks(5) + encode_present() + encode_event(key_event(KEY_RIGHT, 0), true),
        encode_event(mouse_move_event(-70000, 24), false),
        encode_ticks(300) + encode_event(mouse_buttons_event(3), false) + encode_present(),
        encode_close(),
        encode_ticks(1),
    };
}

std::string sample_bytes(uint8_t format = RECORDING_FORMAT_UNFRAMED) {
    return in_format(format, "1.2.3", sample_writes());
}

TEST(RecordingFormat, WhatIsEncodedDecodesToTheSameStepsAndTicks) {
    for (const uint8_t format : {RECORDING_FORMAT_UNFRAMED, RECORDING_FORMAT}) {
        Recording r;
        const DecodeResult d = decode(sample_bytes(format), r);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(r.format, format);
        EXPECT_EQ(r.program_version, "1.2.3");
        const GameStart want = sample_start();
        EXPECT_EQ(r.start.started_at, want.started_at);
        EXPECT_EQ(r.start.seed, want.seed);
        EXPECT_EQ(r.start.rng_state, want.rng_state);
        EXPECT_EQ(r.start.key_bits[0], 0x81);
        EXPECT_EQ(r.start.key_bits[KEY_BITS_SIZE - 1], 0x04);
        EXPECT_EQ(r.start.mouse_buttons, 2);
        EXPECT_EQ(r.start.mouse_x, -3);
        EXPECT_EQ(r.start.mouse_y, 79);
        EXPECT_EQ(r.ticks, 306u);
        EXPECT_EQ(r.outcome, OUTCOME_NONE);
        struct Want {
            RecordKind kind;
            uint64_t tick;
            InputEvent event;
            bool cancelling;
        };
        const Want steps[] = {
            {RECORD_HASH, 0, {}, false},
            {RECORD_KEY, 0, key_event(KEY_RIGHT, 1), false},
            {RECORD_PRESENT, 5, {}, false},
            {RECORD_KEY, 5, key_event(KEY_RIGHT, 0), true},
            {RECORD_MOVE, 5, mouse_move_event(-70000, 24), false},
            {RECORD_BUTTONS, 305, mouse_buttons_event(3), false},
            {RECORD_PRESENT, 305, {}, false},
            {RECORD_CLOSE, 305, {}, false},
        };
        ASSERT_EQ(r.steps.size(), std::size(steps));
        for (size_t i = 0; i < r.steps.size(); ++i) {
            EXPECT_EQ(r.steps[i].kind, steps[i].kind) << i;
            EXPECT_EQ(r.steps[i].tick, steps[i].tick) << i;
            EXPECT_EQ(r.steps[i].cancelling, steps[i].cancelling) << i;
            if (steps[i].kind == RECORD_KEY || steps[i].kind == RECORD_MOVE ||
                steps[i].kind == RECORD_BUTTONS) {
                EXPECT_EQ(r.steps[i].event, steps[i].event) << i;
            }
        }
        EXPECT_EQ(r.steps[0].scene, 3);
        EXPECT_EQ(r.steps[0].hash, 0x0102030405060708ull);
    }
}

// A frame's checksum is zlib's CRC-32 of its length and records, little-endian after them: the
// saves and recordings earlier versions wrote must still check. Lengths around the eight bytes
// the checksum takes at a time.
TEST(RecordingFormat, AFramesChecksumIsTheCrc32OfItsLengthAndRecords) {
    struct Case {
        std::string records;
        uint32_t crc;
    };
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(char(i));
    const Case cases[] = {
        {"", 0xd202ef8du},
        {"123456789", 0x32626e34u},
        {forty, 0x125d7f1bu},
    };
    for (const Case& c : cases) {
        const std::string frame = encode_frame(c.records);
        ASSERT_EQ(frame.size(), 1 + c.records.size() + 4) << c.records.size();
        EXPECT_EQ(frame.substr(1, c.records.size()), c.records);
        uint32_t crc = 0;
        for (int i = 0; i < 4; ++i)
            crc |= uint32_t(uint8_t(frame[frame.size() - 4 + size_t(i)])) << (8 * i);
        EXPECT_EQ(crc, c.crc) << c.records.size() << " bytes of records";
    }
}

TEST(RecordingFormat, AnEndedGameKeepsItsOutcomeAndDepth) {
    for (const uint8_t format : {RECORDING_FORMAT_UNFRAMED, RECORDING_FORMAT}) {
        std::string b = in_format(format, "1", {encode_ticks(9) + encode_end(OUTCOME_LOST, 4)});
        Recording r;
        ASSERT_TRUE(decode(b, r).ok) << int(format);
        EXPECT_EQ(r.outcome, OUTCOME_LOST);
        EXPECT_EQ(r.deepest_level, 4);
        EXPECT_EQ(r.ticks, 9u);
        b +=
            format == RECORDING_FORMAT_UNFRAMED ? encode_present() : encode_frame(encode_present());
        const DecodeResult d = decode(b, r);
        EXPECT_FALSE(d.ok);
        EXPECT_NE(d.error.find("after the end"), std::string::npos) << d.error;
    }
}

TEST(RecordingFormat, EveryBadFileIsToldApartInOneLine) {
    const std::string good = sample_bytes();
    std::string future = good;
    future[RECORDING_MAGIC_SIZE] = char(RECORDING_FORMAT + 1);
    std::string unknown = good;
    unknown += 'Z';
    const std::string v1 = encode_header("1", sample_start(), RECORDING_FORMAT_UNFRAMED);
    const std::string v2 = encode_header("1", sample_start());
    std::string bad_key = v1 + "K" + char(KEY_COUNT) + '\1';
    std::string bad_ticks = v1 + "T" + '\0';
    std::string long_varint = v1 + "T" + std::string(11, '\xff') + '\1';
    std::string bad_header_sum = sample_bytes(RECORDING_FORMAT);
    bad_header_sum[RECORDING_MAGIC_SIZE + 3] ^= 1;
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
        bool no_game;
        bool newer;
    };
    const Case cases[] = {
        {"empty", "", "the file is empty", true, false},
        {"foreign", "#!/bin/sh\necho hello\n", "not a sparkbunnies recording", false, false},
        {"short magic", "SPKB", "truncated in its header", true, false},
        {"zeros", std::string(4096, '\0'), "only zeros", true, false},
        {"future", future, "newer version", false, true},
        {"format zero", std::string(RECORDING_MAGIC, RECORDING_MAGIC_SIZE) + '\0' + "x", "format 0",
         false, false},
        {"header cut", good.substr(0, 20), "truncated in its header", true, false},
        {"header cut before its checksum", v2.substr(0, v2.size() - 1), "truncated in its header",
         true, false},
        {"header checksum", bad_header_sum, "header fails its checksum", false, false},
        // Each prefix of the header's write with zeros where the rest was: a torn header.
        {"magic torn to zeros", std::string("SPK") + std::string(60, '\0'),
         "truncated in its header", true, false},
        {"format torn to zeros",
         std::string(RECORDING_MAGIC, RECORDING_MAGIC_SIZE) + std::string(60, '\0'),
         "truncated in its header", true, false},
        {"header torn to zeros", v2.substr(0, 20) + std::string(60, '\0'),
         "truncated in its header", true, false},
        {"unknown record", unknown, "unknown record", false, false},
        {"key out of range", bad_key, "bad key", false, false},
        {"no ticks", bad_ticks, "bad tick count", false, false},
        {"endless varint", long_varint, "bad tick count", false, false},
        {"longer than any game", v1 + encode_ticks(MAX_RECORDING_TICKS) + encode_ticks(1),
         "bad tick count", false, false},
        {"a claim of 2^32 ticks", v1 + encode_ticks(uint64_t(1) << 32), "bad tick count", false,
         false},
        // A frame whose checksum holds was written so: its records are the game's, or damage.
        {"a bad key in a whole frame", v2 + encode_frame(std::string("K") + char(KEY_COUNT) + '\1'),
         "bad key", false, false},
        {"a record cut inside a whole frame", v2 + encode_frame(encode_hash(1, 2).substr(0, 3)),
         "cut short inside its frame", false, false},
    };
    for (const Case& c : cases) {
        Recording r;
        const DecodeResult d = decode(c.bytes, r);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_NE(d.error.find(c.error), std::string::npos) << c.what << ": " << d.error;
        EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.what;
        EXPECT_FALSE(d.truncated_tail) << c.what;
        EXPECT_EQ(d.no_game, c.no_game) << c.what;
        EXPECT_EQ(d.newer, c.newer) << c.what;
    }
}

// A torn last write (a power cut) leaves the whole records before it usable for a save.
TEST(RecordingFormat, ACutRecordKeepsTheWholeOnesBeforeIt) {
    const std::string head = encode_header("1", sample_start(), RECORDING_FORMAT_UNFRAMED) +
                             encode_ticks(200) + encode_event(key_event(KEY_UP, 1), false);
    for (const std::string& torn :
         {encode_hash(2, 99).substr(0, 4), encode_ticks(300).substr(0, 2),
          encode_event(mouse_move_event(500, 2), false).substr(0, 2), std::string(700, '\0')}) {
        Recording r;
        const DecodeResult d = decode(head + torn, r);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.truncated_tail);
        EXPECT_EQ(d.whole_size, head.size());
        EXPECT_EQ(d.dropped, torn.size());
        EXPECT_EQ(r.ticks, 200u);
        ASSERT_EQ(r.steps.size(), 1u);
        EXPECT_EQ(r.steps[0].event, key_event(KEY_UP, 1));
    }
}

// Every prefix of a framed file, and every prefix followed by what a power cut leaves (zeros,
// garbage, a flipped bit of the last write), decodes to the whole frames before the cut.
TEST(RecordingFormat, EveryPrefixOfAFramedFileKeepsItsWholeFramesWhateverFollows) {
    const std::vector<std::string> writes = sample_writes();
    const std::string header = encode_header("1.2.3", sample_start());
    std::vector<size_t> frame_ends = {header.size()};
    std::vector<size_t> steps_at = {0};
    std::string file = header;
    Recording whole;
    ASSERT_TRUE(decode(sample_bytes(RECORDING_FORMAT), whole).ok);
    for (const std::string& w : writes) {
        file += encode_frame(w);
        frame_ends.push_back(file.size());
        Recording so_far;
        ASSERT_TRUE(decode(file, so_far).ok);
        steps_at.push_back(so_far.steps.size());
    }
    const std::string tails[] = {"", std::string(300, '\0'), "\x05garbage\xff\x80",
                                 std::string(70000, '\xff')};
    for (size_t cut = header.size(); cut <= file.size(); ++cut) {
        size_t k = 0;
        while (k + 1 < frame_ends.size() && frame_ends[k + 1] <= cut)
            ++k;
        for (const std::string& tail : tails) {
            const std::string bytes = file.substr(0, cut) + tail;
            Recording r;
            const DecodeResult d = decode(bytes, r);
            ASSERT_TRUE(d.ok || d.truncated_tail) << cut << ": " << d.error;
            EXPECT_EQ(d.ok, cut == frame_ends[k] && tail.empty()) << cut;
            EXPECT_EQ(d.whole_size, frame_ends[k]) << cut;
            EXPECT_EQ(d.dropped, bytes.size() - frame_ends[k]) << cut;
            ASSERT_EQ(r.steps.size(), steps_at[k]) << cut;
            for (size_t i = 0; i < r.steps.size(); ++i)
                EXPECT_EQ(r.steps[i].tick, whole.steps[i].tick) << cut << " step " << i;
        }
    }
    // A bit flipped anywhere in the last frame drops that frame alone.
    for (size_t at = frame_ends[frame_ends.size() - 2]; at < file.size(); ++at) {
        std::string bytes = file;
        bytes[at] = char(bytes[at] ^ 0x10);
        Recording r;
        const DecodeResult d = decode(bytes, r);
        EXPECT_TRUE(d.truncated_tail) << at;
        EXPECT_EQ(d.whole_size, frame_ends[frame_ends.size() - 2]) << at;
    }
}

// Read as a stream, a file never costs more than its game: a source that never ends (as
// /dev/zero or /dev/urandom do) is read only as far as the first thing wrong, and a file
// that claims more than a game is refused without being replayed.
size_t endless(uint8_t* to, size_t size, void* user) {
    auto* left = static_cast<std::string*>(user);
    for (size_t i = 0; i < size; ++i) {
        if (!left->empty()) {
            to[i] = uint8_t(left->front());
            left->erase(0, 1);
        } else {
            to[i] = uint8_t(i * 131 + 7);
        }
    }
    return size;
}

TEST(RecordingFormat, AnEndlessSourceIsReadOnlyAsFarAsItsFirstFault) {
    const std::string starts[] = {"", "SPKBUNNY",
                                  encode_header("1", sample_start(), RECORDING_FORMAT_UNFRAMED),
                                  encode_header("1", sample_start())};
    for (const std::string& start : starts) {
        std::string left = start;
        const ByteSource source{endless, &left, UINT64_MAX};
        Recording r;
        const DecodeResult d = decode_recording(source, r);
        EXPECT_FALSE(d.ok) << start.size();
        EXPECT_TRUE(r.steps.empty()) << start.size();
    }
}

} // namespace

namespace {

void expect_same_steps(const Recording& got, const Recording& want, const std::string& what) {
    EXPECT_EQ(got.format, want.format) << what;
    EXPECT_EQ(got.program_version, want.program_version) << what;
    EXPECT_EQ(got.start.seed, want.start.seed) << what;
    EXPECT_EQ(got.ticks, want.ticks) << what;
    EXPECT_EQ(got.waited_ms, want.waited_ms) << what;
    ASSERT_EQ(got.steps.size(), want.steps.size()) << what;
    for (size_t i = 0; i < got.steps.size(); ++i) {
        EXPECT_EQ(got.steps[i].kind, want.steps[i].kind) << what << " step " << i;
        EXPECT_EQ(got.steps[i].tick, want.steps[i].tick) << what << " step " << i;
        EXPECT_EQ(got.steps[i].wait_ms, want.steps[i].wait_ms) << what << " step " << i;
    }
}

} // namespace

// A file read while it is written comes in pieces of any size: only what is whole is taken, and
// once all of it has come it is the recording the whole file decodes to, in both formats.
TEST(GrowingRecording, PiecesOfAnySizeMakeTheRecordingTheWholeFileIs) {
    std::vector<std::string> writes = sample_writes();
    writes.insert(writes.begin() + 2, encode_wait(700) + encode_event(key_event(KEY_UP, 1), false));
    writes.push_back(encode_end(OUTCOME_LOST, 2));
    for (const uint8_t format : {RECORDING_FORMAT_UNFRAMED, RECORDING_FORMAT}) {
        std::vector<std::string> kept = writes;
        if (format == RECORDING_FORMAT_UNFRAMED)
            kept.erase(kept.begin() + 2); // no waits in format 1
        const std::string file = in_format(format, "1.2.3", kept);
        Recording whole;
        ASSERT_TRUE(decode(file, whole).ok);
        for (const size_t piece : {size_t(1), size_t(7), size_t(64), file.size()}) {
            const std::string what =
                "format " + std::to_string(format) + ", pieces of " + std::to_string(piece);
            GrowingRecording g;
            uint64_t most_steps = 0;
            for (size_t at = 0; at < file.size(); at += piece) {
                std::string error;
                ASSERT_TRUE(
                    grow_recording(g, file.data() + at, std::min(piece, file.size() - at), error))
                    << what << " at " << at << ": " << error;
                // Never more than the bytes given hold whole.
                Recording so_far;
                const DecodeResult d =
                    decode(file.substr(0, std::min(file.size(), at + piece)), so_far);
                if (g.has_header) {
                    EXPECT_EQ(g.taken, d.whole_size) << what << " at " << at;
                }
                most_steps = std::max<uint64_t>(most_steps, g.recording.steps.size());
            }
            EXPECT_TRUE(g.has_header) << what;
            EXPECT_TRUE(g.pending.empty()) << what;
            EXPECT_EQ(g.taken, file.size()) << what;
            EXPECT_EQ(g.recording.outcome, OUTCOME_LOST) << what;
            expect_same_steps(g.recording, whole, what);
            EXPECT_GT(most_steps, 0u) << what;
        }
    }
}

// What is not a recording, or is damaged where the game wrote whole frames, stops the reading
// with decode_recording's words; a header or frame not yet whole only waits.
TEST(GrowingRecording, DamageStopsItAndWhatIsNotWholeYetWaits) {
    const std::string header = encode_header("1", sample_start());
    const std::string frame = encode_frame(encode_ticks(3) + encode_present());
    std::string flipped = header + frame;
    flipped[header.size() + 2] ^= 0x01;
    std::string future = header;
    future[RECORDING_MAGIC_SIZE] = char(RECORDING_FORMAT + 1);
    struct Case {
        const char* what;
        std::string bytes;
        const char* error; // null: it waits for more
    };
    const Case cases[] = {
        {"foreign", "#!/bin/sh\n", "not a sparkbunnies recording"},
        {"the start of the magic", "SPKB", nullptr},
        {"a header cut short", header.substr(0, header.size() - 1), nullptr},
        {"a newer format", future, "newer version"},
        {"a header that fails its checksum",
         header.substr(0, header.size() - 1) + char(header.back() ^ 1), "header"},
        {"a frame cut short", header + frame.substr(0, frame.size() - 1), nullptr},
        {"a flipped bit in a whole frame", flipped, "fails its checksum"},
        {"a frame length of 0", header + std::string(1, '\0'), "bad frame length"},
        {"a bad key in a whole frame",
         header + encode_frame(std::string("K") + char(KEY_COUNT) + '\1'), "bad key"},
        {"data after the end", header + encode_frame(encode_end(OUTCOME_WON, 0)) + frame,
         "after the end"},
    };
    for (const Case& c : cases) {
        GrowingRecording g;
        std::string error;
        const bool ok = grow_recording(g, c.bytes.data(), c.bytes.size(), error);
        EXPECT_EQ(ok, c.error == nullptr) << c.what << ": " << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
    // The frame cut short is taken once its last byte comes.
    GrowingRecording g;
    std::string error;
    const std::string bytes = header + frame;
    ASSERT_TRUE(grow_recording(g, bytes.data(), bytes.size() - 1, error)) << error;
    EXPECT_EQ(g.recording.ticks, 0u);
    ASSERT_TRUE(grow_recording(g, bytes.data() + bytes.size() - 1, 1, error)) << error;
    EXPECT_EQ(g.recording.ticks, 3u);
    EXPECT_EQ(g.recording.steps.size(), 1u);
}
