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
