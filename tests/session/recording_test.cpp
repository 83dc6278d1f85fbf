// The recording's bytes: what is encoded decodes to the same steps and ticks, and every kind of
// bad file is told apart in one line, with the whole records before a torn one kept.
#include <gtest/gtest.h>

#include <string>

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

std::string sample_bytes() {
    std::string b = encode_header("1.2.3", sample_start());
    b += encode_hash(3, 0x0102030405060708ull);
    b += encode_event(key_event(KEY_RIGHT, 1), false);
    b += encode_ticks(5);
    b += encode_present();
    b += encode_event(key_event(KEY_RIGHT, 0), true);
    b += encode_event(mouse_move_event(-70000, 24), false);
    b += encode_ticks(300);
    b += encode_event(mouse_buttons_event(3), false);
    b += encode_close();
    b += encode_ticks(1);
    return b;
}

DecodeResult decode(const std::string& b, Recording& r) {
    return decode_recording(reinterpret_cast<const uint8_t*>(b.data()), b.size(), r);
}

TEST(RecordingFormat, WhatIsEncodedDecodesToTheSameStepsAndTicks) {
    Recording r;
    const DecodeResult d = decode(sample_bytes(), r);
    ASSERT_TRUE(d.ok) << d.error;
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

TEST(RecordingFormat, AnEndedGameKeepsItsOutcomeAndDepth) {
    std::string b =
        encode_header("1", sample_start()) + encode_ticks(9) + encode_end(OUTCOME_LOST, 4);
    Recording r;
    ASSERT_TRUE(decode(b, r).ok);
    EXPECT_EQ(r.outcome, OUTCOME_LOST);
    EXPECT_EQ(r.deepest_level, 4);
    EXPECT_EQ(r.ticks, 9u);
    b += encode_present();
    const DecodeResult d = decode(b, r);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find("after the end"), std::string::npos) << d.error;
}

TEST(RecordingFormat, EveryBadFileIsToldApartInOneLine) {
    const std::string good = sample_bytes();
    std::string future = good;
    future[RECORDING_MAGIC_SIZE] = char(RECORDING_FORMAT + 1);
    std::string unknown = good;
    unknown += 'Z';
    std::string bad_key = encode_header("1", sample_start()) + "K" + char(KEY_COUNT) + '\1';
    std::string bad_ticks = encode_header("1", sample_start()) + "T" + '\0';
    std::string long_varint =
        encode_header("1", sample_start()) + "T" + std::string(11, '\xff') + '\1';
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"foreign", "#!/bin/sh\necho hello\n", "not a sparkbunnies recording"},
        {"short magic", "SPKB", "not a sparkbunnies recording"},
        {"future", future, "newer version"},
        {"format zero", std::string(RECORDING_MAGIC, RECORDING_MAGIC_SIZE) + '\0', "format 0"},
        {"header cut", good.substr(0, 20), "truncated in its header"},
        {"unknown record", unknown, "unknown record"},
        {"key out of range", bad_key, "bad key"},
        {"no ticks", bad_ticks, "bad tick count"},
        {"endless varint", long_varint, "bad tick count"},
        {"longer than any game",
         encode_header("1", sample_start()) + encode_ticks(MAX_RECORDING_TICKS) + encode_ticks(1),
         "bad tick count"},
    };
    for (const Case& c : cases) {
        Recording r;
        const DecodeResult d = decode(c.bytes, r);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_NE(d.error.find(c.error), std::string::npos) << c.what << ": " << d.error;
        EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.what;
        EXPECT_FALSE(d.truncated_tail) << c.what;
    }
}

// A torn last write (a power cut) leaves the whole records before it usable for a save.
TEST(RecordingFormat, ACutRecordKeepsTheWholeOnesBeforeIt) {
    const std::string head = encode_header("1", sample_start()) + encode_ticks(200) +
                             encode_event(key_event(KEY_UP, 1), false);
    for (const std::string& torn : {encode_hash(2, 99).substr(0, 4), encode_ticks(300).substr(0, 2),
                                    encode_event(mouse_move_event(500, 2), false).substr(0, 2)}) {
        Recording r;
        const DecodeResult d = decode(head + torn, r);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.truncated_tail);
        EXPECT_EQ(d.whole_size, head.size());
        EXPECT_EQ(r.ticks, 200u);
        ASSERT_EQ(r.steps.size(), 1u);
        EXPECT_EQ(r.steps[0].event, key_event(KEY_UP, 1));
    }
}

} // namespace
