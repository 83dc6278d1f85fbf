// Watching a recording headless: whatever keys the viewer presses, the game plays out as it was
// recorded; the speed steps by doubling between a quarter and 64 times; the last screen stays
// until a key.
#include <gtest/gtest.h>

#include <string>

#include "autoplayer/autoplayer.h"
#include "game/state_hash.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/replay_viewer.h"
#include "support/test_support.h"

namespace {

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

TEST(ReplayViewer, NoKeyOfTheViewersChangesTheGame) {
    std::string bytes;
    uint64_t end_hash = 0;
    {
        HeadlessGame g;
        headless().record_frames = false;
        journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
        autoplayer_set_seed(42);
        autoplay(g.engine, 6'000);
        end_hash = game_state_hash();
        journal_stop();
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
    }
    Recording r;
    ASSERT_TRUE(
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r).ok);
    HeadlessGame g(false);
    headless().record_frames = false;
    start_viewer(g.engine, r, ViewerSpeed{6, false});
    const auto watching = [&g] { return !(g.engine->flags & STOP_ASKED); };
    const KeyCode keys[] = {KEY_SPACE, KEY_ENTER, KEY_H, KEY_UP, KEY_1, KEY_SPACE, KEY_A};
    for (int pass = 0; watching() && pass < 200'000; ++pass) {
        if (pass % 37 == 0 && pass < 2000) {
            const KeyCode k = keys[(pass / 37) % std::size(keys)];
            headless().input.push_back(key_event(k, 1));
            headless().input.push_back(key_event(k, 0));
        }
        headless_pass(g.engine);
        uint64_t at = 0;
        ASSERT_FALSE(viewer_diverged(at)) << "at tick " << at;
        if (pass == 3000) {
            EXPECT_TRUE(watching()) << "the last screen stays until a key";
            EXPECT_EQ(game_state_hash(), end_hash);
        }
        if (pass == 3001)
            headless().input.push_back(key_event(KEY_Q, 1));
    }
    EXPECT_FALSE(watching()) << "a key after the end leaves";
}

// A recording's version string and its file's name are anyone's bytes: a crafted one must not
// set the terminal's title, clear it or colour it when the out-of-step line is printed.
TEST(ReplayViewer, TheOutOfStepLinePrintsNoControlCharacterOfTheFile) {
    std::string bytes;
    {
        HeadlessGame g;
        headless().record_frames = false;
        journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
        autoplayer_set_seed(42);
        autoplay(g.engine, 3'000);
        journal_stop();
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
    }
    Recording r;
    ASSERT_TRUE(
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r).ok);
    r.program_version = "\x1b]0;owned\x07\x1b[2J\x1b[31m";
    r.start.seed ^= 1;
    HeadlessGame g(false);
    headless().record_frames = false;
    start_viewer(g.engine, r, ViewerSpeed{6, false});
    uint64_t at = 0;
    for (int pass = 0; !viewer_diverged(at) && pass < 200'000; ++pass)
        headless_pass(g.engine);
    const std::string line = viewer_out_of_step_line("game\x9b"
                                                     "1m.sbrec",
                                                     r);
    ASSERT_FALSE(line.empty());
    for (const char c : line)
        EXPECT_TRUE(uint8_t(c) >= 0x20 && uint8_t(c) < 0x7f) << line;
    EXPECT_NE(line.find("version \\x1b]0;owned\\x07\\x1b[2J\\x1b[31m)"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("game\\x9b1m.sbrec: ", 0), 0u) << line;
}

TEST(ReplayViewer, SpeedDoublesAndHalvesWithinItsBounds) {
    struct Case {
        ViewerSpeed speed;
        uint32_t ticks_per_frame, frames_per_tick;
        int8_t faster, slower;
    };
    const Case cases[] = {
        {{-2, false}, 1, 4, -1, -2}, {{-1, false}, 1, 2, 0, -2}, {{0, false}, 1, 1, 1, -1},
        {{3, false}, 8, 1, 4, 2},    {{6, false}, 64, 1, 6, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewer_ticks_per_frame(c.speed), c.ticks_per_frame) << int(c.speed.power);
        EXPECT_EQ(viewer_frames_per_tick(c.speed), c.frames_per_tick) << int(c.speed.power);
        EXPECT_EQ(faster(c.speed).power, c.faster) << int(c.speed.power);
        EXPECT_EQ(slower(c.speed).power, c.slower) << int(c.speed.power);
    }
    EXPECT_GT(viewer_ticks_per_frame({0, true}), 64u);
    EXPECT_FALSE(slower({0, true}).max);
    EXPECT_EQ(slower({0, true}).power, 6);
}

} // namespace
