/*
 * Drives an engine on the headless backend and checks what reaches its handlers, its timers and
 * its run loop. The fixture builds a new engine for each of its tests and points the three input
 * handlers at functions that append to one shared record, so a test sends events and then compares
 * that record. Timer tests set the headless clock by hand or run passes, and look at which slots
 * are taken and when callbacks fire. The last two tests create their own engine, because they
 * cover a failed start and a run that ends the engine itself.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/headless_backend.h"
#include "scenes/scene.h"

namespace {

struct Recorded {
    // kind is 0 for a key, 1 for a mouse button and 2 for a move. One list holds all three, so the
    // order between handlers can be checked too.
    std::vector<std::vector<int>> calls; // {kind, a, b}
};
Recorded rec;

void key_h(KeyCode code, uint8_t down, void*) {
    rec.calls.push_back({0, code, down});
}
void button_h(uint8_t b, uint8_t down, void*) {
    rec.calls.push_back({1, b, down});
}
void move_h(int32_t x, int32_t y, void*) {
    rec.calls.push_back({2, x, y});
}

struct EngineFixture : ::testing::Test {
    Engine* engine = nullptr;
    void SetUp() override {
        headless_reset();
        rec = {};
        engine = create_engine(headless_backend());
        // A fatal failure here skips the test body but not TearDown, which then passes null to
        // destroy_engine.
        ASSERT_NE(engine, nullptr);
        engine->key_handler = key_h;
        engine->mouse_button_handler = button_h;
        engine->mouse_move_handler = move_h;
    }
    void TearDown() override {
        destroy_engine(engine);
    }
    void send(InputEvent e) {
        engine_dispatch(engine, e);
    }
};

TEST_F(EngineFixture, StartsFromTheTemplate) {
    EXPECT_EQ(engine->default_cell, 0x70020u);
    EXPECT_EQ(engine->flags, RAW_KEYS);
    EXPECT_EQ(engine->screen.width, 80);
    EXPECT_EQ(engine->screen.height, 25);
    EXPECT_EQ(engine->screen.stride, 80);
    EXPECT_TRUE(engine->screen.owned);
}

TEST_F(EngineFixture, HeldKeyGivesOnePressAndOneRelease) {
    // The engine starts with RAW_KEYS set, so the flag must be cleared before repeats are
    // filtered.
    engine->flags &= ~RAW_KEYS;
    send(key_event(KEY_UP, 1));
    send(key_event(KEY_UP, 1));
    send(key_event(KEY_UP, 1));
    send(key_event(KEY_UP, 0));
    send(key_event(KEY_UP, 0));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], (std::vector<int>{0, KEY_UP, 1}));
    EXPECT_EQ(rec.calls[1], (std::vector<int>{0, KEY_UP, 0}));
}

TEST_F(EngineFixture, ReleaseWithoutPressIsDropped) {
    engine->flags &= ~RAW_KEYS;
    send(key_event(KEY_A, 0));
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(EngineFixture, RawKeysDeliversEveryRepeat) {
    send(key_event(KEY_A, 1));
    send(key_event(KEY_A, 1));
    send(key_event(KEY_A, 0));
    send(key_event(KEY_A, 0));
    EXPECT_EQ(rec.calls.size(), 4u);
}

TEST_F(EngineFixture, KeyStateIsKeptWithoutAHandler) {
    engine->key_handler = nullptr;
    send(key_event(KEY_SPACE, 1));
    EXPECT_EQ(engine->key_down[KEY_SPACE], 1);
    send(key_event(KEY_SPACE, 0));
    EXPECT_EQ(engine->key_down[KEY_SPACE], 0);
}

TEST_F(EngineFixture, OutOfTableKeyCodesAreIgnored) {
    // KEY_COUNT is the first code past the table. RAW_KEYS is still set, so it is the range that
    // drops these events, not the repeat filter.
    send(key_event(KeyCode(KEY_COUNT), 1));
    send(key_event(KeyCode(255), 1));
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(EngineFixture, MouseButtonsLeftBeforeRightAndMovesOnlyWhenChanged) {
    // Mask 3 presses buttons 1 and 2, the same mask again changes nothing, and 0 releases both.
    // The move to (0, 0) matches the starting position, so it is not delivered.
    send(mouse_buttons_event(3));
    send(mouse_buttons_event(3));
    send(mouse_buttons_event(0));
    send(mouse_move_event(0, 0));
    send(mouse_move_event(4, 5));
    send(mouse_move_event(4, 5));
    const std::vector<std::vector<int>> want = {
        {1, 1, 1}, {1, 2, 1}, {1, 1, 0}, {1, 2, 0}, {2, 4, 5}};
    EXPECT_EQ(rec.calls, want);
    EXPECT_EQ(engine->mouse_x, 4);
}

int fired = 0;
void count_fire(void*) {
    ++fired;
}

TEST_F(EngineFixture, AllSlotsTakenRefusesTheFrameTimer) {
    for (int i = 0; i < TIMER_COUNT; ++i)
        EXPECT_EQ(engine_arm(engine, 1000, count_fire, nullptr), i);
    EXPECT_EQ(arm_frame_timer(engine), -1);
}

TEST_F(EngineFixture, TimerFiresWhenTheClockReachesItsDueTime) {
    fired = 0;
    // Armed at 100 for 15 ms, the timer is due at 115: a pass at 114 leaves it waiting, one at 115
    // fires it.
    headless().clock_ms = 100;
    engine_arm(engine, 15, count_fire, nullptr);
    EXPECT_EQ(engine->timers[0].due, 115u);
    headless().clock_ms = 114;
    headless_pass(engine, 0);
    EXPECT_EQ(fired, 0);
    headless().clock_ms = 115;
    headless_pass(engine, 0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(engine->timers[0].callback, nullptr);
}

int rearm_slots[4];
int rearm_count = 0;
Engine* rearm_engine = nullptr;
void rearm(void*) {
    // The limit ends the chain of timers and keeps the index inside rearm_slots.
    if (rearm_count < 4)
        rearm_slots[rearm_count++] = engine_arm(rearm_engine, 15, rearm, nullptr);
}

TEST_F(EngineFixture, SelfRearmingTimerAlternatesSlots) {
    rearm_engine = engine;
    rearm_count = 0;
    // This takes slot 0, which is still occupied while its callback runs, so the first rearm gets
    // slot 1. By the time that one fires slot 0 is free again, giving 1, 0, 1, 0.
    engine_arm(engine, 15, rearm, nullptr);
    headless_run_passes(engine, 8);
    ASSERT_EQ(rearm_count, 4);
    EXPECT_EQ(rearm_slots[0], 1);
    EXPECT_EQ(rearm_slots[1], 0);
    EXPECT_EQ(rearm_slots[2], 1);
    EXPECT_EQ(rearm_slots[3], 0);
}

TEST(CreateEngine, FailingBackendGivesNull) {
    headless_reset();
    headless().fail_init = true;
    EXPECT_EQ(create_engine(headless_backend()), nullptr);
    headless_reset();
    destroy_engine(nullptr);
}

int closes = 0;
void count_close(void*) {
    ++closes;
}

TEST(RunLoop, StopEndsTheLoopAndDestroysTheEngine) {
    headless_reset();
    Engine* engine = create_engine(headless_backend());
    closes = 0;
    engine->close_handler = count_close;
    engine_arm(
        engine, 30, [](void*) { headless_backend().stop(nullptr); }, nullptr);
    // Bounds the run, so a stop that fails to work ends in a failed check and not a hang.
    headless().run_pass_limit = 1000;
    // The engine must not be used after this returns, so the checks read only closes and the
    // headless clock.
    engine->ops.run(engine);
    EXPECT_EQ(closes, 1);
    EXPECT_LT(headless().clock_ms, 100u);
    headless_reset();
}

} // namespace
