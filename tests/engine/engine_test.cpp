/*
 * Drives the engine on the headless backend, whose clock, input and failures the tests set by
 * hand. Input is either passed straight to engine_dispatch and seen by recording handlers, or
 * queued for the run loop to pick up. Timers are tested alone, through single headless passes, and
 * in whole runs that last until a set end time, a stop or an idle wait with nothing to come.
 * Handlers and callbacks are plain functions or lambdas without captures, so what they record
 * lives in globals or statics that a test must reset first. The headless state is global as well
 * and has to be reset before an engine is created on it.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/headless_backend.h"
#include "scenes/scene.h"

namespace {

// The first number tells the handler: 0 for a key, 1 for a mouse button, 2 for a mouse move. One
// shared list keeps the order between kinds as well.
struct Recorded {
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

// Handlers are stored straight into the engine, without engine_set_handlers. Tests that call run
// must not use this fixture, since run destroys the engine and TearDown would destroy it a second
// time.
struct EngineFixture : ::testing::Test {
    Engine* engine = nullptr;
    void SetUp() override {
        headless_reset();
        rec = {};
        engine = create_engine(headless_backend());
        ASSERT_NE(engine, nullptr);
        engine->handlers.key = key_h;
        engine->handlers.mouse_button = button_h;
        engine->handlers.mouse_move = move_h;
    }
    void TearDown() override {
        destroy_engine(engine);
    }
    // Goes directly to the dispatcher, so the event takes effect at once, without a pass or a
    // queue.
    void send(InputEvent e) {
        engine_dispatch(engine, e);
    }
};

TEST_F(EngineFixture, StartsFromTheTemplate) {
    // Character 0x20, a space, in the low byte, background 0 above it and foreground 7 on top.
    EXPECT_EQ(engine->default_cell, 0x70020u);
    // RAW_KEYS is set from the start, so the tests of filtered keys below clear it first.
    EXPECT_EQ(engine->flags, RAW_KEYS);
    EXPECT_EQ(engine->screen.width, 80);
    EXPECT_EQ(engine->screen.height, 25);
    EXPECT_EQ(engine->screen.stride, 80);
    EXPECT_TRUE(engine->screen.owned);
}

// Without RAW_KEYS a key event reaches the handler only if it changes the stored state of that
// key. The two repeated presses and the second release change nothing.
TEST_F(EngineFixture, HeldKeyGivesOnePressAndOneRelease) {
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

// The state has to be kept even when nobody listens. Otherwise a handler set later would start
// from a wrong picture of which keys are down.
TEST_F(EngineFixture, KeyStateIsKeptWithoutAHandler) {
    engine->handlers.key = nullptr;
    send(key_event(KEY_SPACE, 1));
    EXPECT_EQ(engine->input.key_down[KEY_SPACE], 1);
    send(key_event(KEY_SPACE, 0));
    EXPECT_EQ(engine->input.key_down[KEY_SPACE], 0);
}

TEST_F(EngineFixture, OutOfTableKeyCodesAreIgnored) {
    // KEY_COUNT is the first code past the end of the key table. The handler must not be called
    // for it, even though RAW_KEYS is set.
    send(key_event(KeyCode(KEY_COUNT), 1));
    send(key_event(KeyCode(255), 1));
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(EngineFixture, MouseButtonsLeftBeforeRightAndMovesOnlyWhenChanged) {
    // The value is a mask of the buttons held: 3 is button 1 and button 2 together. One event can
    // therefore give two calls, and sending the same mask again gives none.
    send(mouse_buttons_event(3));
    send(mouse_buttons_event(3));
    send(mouse_buttons_event(0));
    // The mouse position starts at 0, 0, so this is no change and gives no call.
    send(mouse_move_event(0, 0));
    send(mouse_move_event(4, 5));
    send(mouse_move_event(4, 5));
    const std::vector<std::vector<int>> want = {
        {1, 1, 1}, {1, 2, 1}, {1, 1, 0}, {1, 2, 0}, {2, 4, 5}};
    EXPECT_EQ(rec.calls, want);
    EXPECT_EQ(engine->input.mouse_x, 4);
}

int fired = 0;
void count_fire(void*) {
    ++fired;
}

// engine_arm returns the slot it took, starting from the lowest, so filling the table gives 0, 1,
// 2 and so on. With no slot free the result is -1.
TEST_F(EngineFixture, AllSlotsTakenRefusesTheFrameTimer) {
    for (int i = 0; i < TIMER_COUNT; ++i)
        EXPECT_EQ(engine_arm(engine, 1000, count_fire, nullptr), i);
    EXPECT_EQ(arm_frame_timer(engine), -1);
}

TEST_F(EngineFixture, TimerFiresWhenTheClockReachesItsDueTime) {
    fired = 0;
    headless().clock_ms = 100;
    engine_arm(engine, 15, count_fire, nullptr);
    EXPECT_EQ(engine->timers[0].due, 115u);
    headless().clock_ms = 114; // timers fire at the start of a pass only
    headless_pass(engine);
    EXPECT_EQ(fired, 0);
    // Sets the clock back as well as on: the pass above moved it from 114 to 130, and this pass is
    // to start exactly at the due time of 100 + 15.
    headless().clock_ms = 115;
    headless_pass(engine);
    EXPECT_EQ(fired, 1);
    // A fired timer gives its slot back, and a null callback is what marks a slot as free.
    EXPECT_EQ(engine->timers[0].callback, nullptr);
}

// The difference is taken in 32 bits and read as signed. With now 5 and due UINT32_MAX - 9 it is
// 15, so the time is reached although 5 is the smaller number. With now UINT32_MAX and due 0 it is
// -1, so it is not.
TEST(ClockReached, ComparesBySignedDifference) {
    struct Case {
        uint32_t now, due;
        bool reached;
    };
    const Case cases[] = {
        {100, 100, true},          {99, 100, false},           {101, 100, true},
        {5, UINT32_MAX - 9, true}, {UINT32_MAX - 9, 5, false}, {0, UINT32_MAX, true},
        {UINT32_MAX, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clock_reached(c.now, c.due), c.reached) << c.now << " " << c.due;
}

// The wait is 16 less the time already spent in the pass, and not below 0. The unsigned
// subtraction also holds across the wrap: from UINT32_MAX - 5 to 2 is 8 ms, which leaves 8. The
// armed timer, due in 3 ms, must not shorten the wait.
TEST_F(EngineFixture, APassWaitsOutItsOwnSixteenMilliseconds) {
    struct Case {
        uint32_t pass_start, now, wait;
    };
    const Case cases[] = {
        {1000, 1000, 16},
        {1000, 1005, 11}, // input woke the pass: it sleeps only what is left
        {1000, 1015, 1},
        {1000, 1016, 0},
        {1000, 1040, 0}, // a late wake-up never waits again
        {UINT32_MAX - 5, UINT32_MAX - 5, 16},
        {UINT32_MAX - 5, 2, 8},
        {UINT32_MAX - 5, 10, 0},
    };
    engine_arm(engine, 3, count_fire, nullptr); // timers fire at pass starts only
    for (const Case& c : cases)
        EXPECT_EQ(engine_wait_ms(engine, c.pass_start, c.now), c.wait)
            << c.pass_start << " " << c.now;
}

TEST_F(EngineFixture, CancelledKeysAreReleasedWithTheCancellingFlag) {
    engine->flags &= ~RAW_KEYS;
    // The lambda cannot capture, so what it sees goes into statics. These outlive the test, which
    // is why n is set to 0 by hand.
    static uint32_t flags_seen[2];
    static int n;
    n = 0;
    engine->handlers.key = [](KeyCode code, uint8_t down, void* user) {
        rec.calls.push_back({0, code, down});
        if (n < 2)
            flags_seen[n++] = static_cast<Engine*>(user)->flags;
    };
    engine->handlers.user = engine;
    send(key_event(KEY_LEFT, 1));
    send(key_event(KEY_SPACE, 1));
    // Drops the two presses, so that only the releases made by engine_cancel_keys are compared.
    // LEFT was pressed first but SPACE is released first, so the order is not that of the presses.
    rec = {};
    n = 0;
    engine_cancel_keys(engine);
    EXPECT_EQ(rec.calls, (std::vector<std::vector<int>>{{0, KEY_SPACE, 0}, {0, KEY_LEFT, 0}}));
    EXPECT_TRUE(flags_seen[0] & KEYS_CANCELLING);
    EXPECT_TRUE(flags_seen[1] & KEYS_CANCELLING);
    // The flag is up only while the releases are delivered. A handler can use it to tell them from
    // keys the player let go.
    EXPECT_FALSE(engine->flags & KEYS_CANCELLING);
    EXPECT_EQ(engine->input.key_down[KEY_LEFT], 0);
    EXPECT_EQ(engine->input.key_down[KEY_SPACE], 0);
    // The real release that follows later is dropped: the key is already up.
    rec = {};
    send(key_event(KEY_LEFT, 0));
    EXPECT_TRUE(rec.calls.empty());
}

int rearm_slots[4];
int rearm_count = 0;
Engine* rearm_engine = nullptr;
// Arms itself again from inside its own callback, at most four times, and notes the slot it got.
void rearm(void*) {
    if (rearm_count < 4)
        rearm_slots[rearm_count++] = engine_arm(rearm_engine, 15, rearm, nullptr);
}

TEST_F(EngineFixture, SelfRearmingTimerAlternatesSlots) {
    rearm_engine = engine;
    rearm_count = 0;
    engine_arm(engine, 15, rearm, nullptr);
    headless_run_passes(engine, 8);
    ASSERT_EQ(rearm_count, 4);
    // Slot 0 is still taken while its callback runs, so the new timer goes to slot 1. By the time
    // that one fires, slot 0 is free again.
    EXPECT_EQ(rearm_slots[0], 1);
    EXPECT_EQ(rearm_slots[1], 0);
    EXPECT_EQ(rearm_slots[2], 1);
    EXPECT_EQ(rearm_slots[3], 0);
}

TEST(CreateEngine, FailingBackendGivesNull) {
    headless_reset();
    headless().fail_init = true;
    EXPECT_EQ(create_engine(headless_backend()), nullptr);
    // Clears fail_init, which would otherwise make create_engine fail in the tests that follow.
    headless_reset();
    // Destroying a null engine must be harmless, so a caller need not check after a failed
    // creation.
    destroy_engine(nullptr);
}

int closes = 0;
void count_close(void*) {
    ++closes;
}

Engine* stopping_engine = nullptr;

// Passes start at 0, 16 and 32, and the timer of 30 ms fires in the third. The run then closes,
// with the clock still at 32 because the wait of that pass is skipped. The engine is gone after
// run, so nothing below may touch it.
TEST(RunLoop, StopEndsTheLoopAndDestroysTheEngine) {
    headless_reset();
    Engine* engine = create_engine(headless_backend());
    ASSERT_NE(engine, nullptr);
    stopping_engine = engine;
    closes = 0;
    engine->handlers.close = count_close;
    engine_arm(
        engine, 30, [](void*) { stopping_engine->ops.stop(stopping_engine); }, nullptr);
    headless().end_ms = 1000; // should stop not work, the run still ends
    engine->ops.run(engine);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(headless().clock_ms, 32u) << "the pass that stopped goes no further";
    headless_reset();
}

// The game is idle, no input is queued and no end time is set, so the headless wait could not end
// by itself. It is counted once, and the run closes without moving the clock.
TEST(RunLoop, AnIdleRunWithNothingToComeEndsInsteadOfSleepingForever) {
    headless_reset();
    Engine* engine = create_engine(headless_backend());
    ASSERT_NE(engine, nullptr);
    closes = 0;
    engine->handlers.close = count_close;
    engine->handlers.idle = [](void*) { return true; };
    engine->ops.run(engine);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(headless().forever_waits, 1u);
    EXPECT_EQ(headless().clock_ms, 0u);
    headless_reset();
}

// create_engine fills the operations that a backend leaves null, so callers can use engine->ops
// without checking. The status operation is removed from a copy, and showing a status on that
// engine must still work.
TEST(Backend, LeftOutOperationsGetTheEnginesDefaults) {
    headless_reset();
    const EngineBackend& bare = headless_backend();
    ASSERT_EQ(bare.run, nullptr);
    ASSERT_EQ(bare.stop, nullptr);
    Engine* engine = create_engine(bare);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ops.run, engine_run);
    EXPECT_EQ(engine->ops.stop, engine_stop);
    ASSERT_NE(engine->ops.arm_timer, nullptr);
    EXPECT_TRUE(engine->ops.arm_timer(engine, 0));
    ASSERT_NE(engine->ops.handler_set, nullptr);
    engine->ops.handler_set(engine, EVENT_KEY);
    EngineBackend silent = bare;
    silent.show_status = nullptr;
    Engine* other = create_engine(silent);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->ops.show_status, nullptr);
    engine_show_status(other, "Sparkbunnies - replay");
    destroy_engine(other);
    EXPECT_EQ(backend_exit_status(bare), 0);
    EXPECT_EQ(backend_failure_status(bare), 1);
    destroy_engine(engine);
    headless_reset();
}

// A replay drives the game itself: with the quiet flags its frame timer goes nowhere, and what
// it draws is shown only when someone watches.
TEST_F(EngineFixture, TheQuietFlagsRefuseTimersAndSkipPresents) {
    struct Case {
        uint32_t flags;
        bool armed;
        bool presented;
    };
    const Case cases[] = {{0, true, true},
                          {TIMERS_REFUSED, false, true},
                          {PRESENTS_SKIPPED, true, false},
                          {QUIET, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Empties the slots, since a timer armed by the previous case would spoil the count of
        // taken slots.
        for (Timer& t : engine->timers)
            t.callback = nullptr;
        headless().present_count = 0;
        // Clears both quiet flags before adding those of the case, and leaves the other flags as
        // they were.
        engine->flags = (engine->flags & ~uint32_t(QUIET)) | c.flags;
        EXPECT_EQ(engine_arm(
                      engine, 15, [](void*) {}, nullptr) >= 0,
                  c.armed);
        EXPECT_EQ(std::count_if(std::begin(engine->timers), std::end(engine->timers),
                                [](const Timer& t) { return t.callback != nullptr; }),
                  c.armed ? 1 : 0)
            << "a refused timer takes no slot";
        engine_present(engine);
        EXPECT_EQ(headless().present_count, c.presented ? 1u : 0u);
    }
    // A null engine is accepted and nothing is presented.
    engine_present(nullptr);
}

// The line of status reaches the backend even while presents are skipped: a replay run unseen
// still tells where it is.
TEST_F(EngineFixture, TheStatusLineReachesTheBackendUnquieted) {
    engine->flags |= QUIET;
    engine_show_status(engine, "Sparkbunnies - replay 1x");
    EXPECT_EQ(headless().status, "Sparkbunnies - replay 1x");
    // A null text reaches the backend as an empty string, and it counts as a status of its own,
    // which makes two.
    engine_show_status(engine, nullptr);
    EXPECT_EQ(headless().status, "");
    EXPECT_EQ(headless().status_count, 2u);
    engine_show_status(nullptr, "ignored");
}

std::vector<EventType> notices;

// Told of each kind of event that got a handler, and of no other.
TEST(Backend, SettingTheHandlersTellsTheBackendOfEachKindThatHasOne) {
    headless_reset();
    EngineBackend b = headless_backend();
    b.handler_set = [](Engine*, EventType type) { notices.push_back(type); };
    Engine* engine = create_engine(b);
    ASSERT_NE(engine, nullptr);
    // Drops anything noted while the engine was created, so that only the notices from
    // engine_set_handlers are compared.
    notices.clear();
    int user = 0;
    // The handlers left null are the ones the backend must not hear of. The last entry is the user
    // pointer, which is no handler and gives no notice either.
    const EngineHandlers h = {key_h,   nullptr, move_h,  count_close,
                              nullptr, nullptr, nullptr, &user};
    engine_set_handlers(engine, h);
    EXPECT_EQ(notices, (std::vector<EventType>{EVENT_KEY, EVENT_MOUSE_MOVE, EVENT_CLOSE}));
    EXPECT_EQ(engine->handlers.key, key_h);
    EXPECT_EQ(engine->handlers.mouse_button, nullptr);
    EXPECT_EQ(engine->handlers.user, &user);
    // Takes out the handlers and the pointer to the local variable before the engine is destroyed.
    engine_set_handlers(engine, EngineHandlers{});
    destroy_engine(engine);
    headless_reset();
}

// Returns a number that is neither 0 nor 1, the statuses expected from the headless backend, so
// the test can tell that the table's function was asked.
int status_seven() {
    return 7;
}

TEST(Backend, StatusesComeFromTheTableWhereItHasThem) {
    EngineBackend b{};
    b.exit_status = status_seven;
    b.failure_status = status_seven;
    EXPECT_EQ(backend_exit_status(b), 7);
    EXPECT_EQ(backend_failure_status(b), 7);
}

// Each case starts from a fresh copy of the complete headless table and takes out one operation,
// so the refusal can be due to that one alone.
TEST(Backend, ATableWithoutARequiredOperationIsRefused) {
    struct Case {
        const char* what;
        void (*remove)(EngineBackend& b);
    };
    const Case cases[] = {
        {"init", [](EngineBackend& b) { b.init = nullptr; }},
        {"present", [](EngineBackend& b) { b.present = nullptr; }},
        {"clock", [](EngineBackend& b) { b.loop.clock = nullptr; }},
        {"wait", [](EngineBackend& b) { b.loop.wait = nullptr; }},
        {"pump", [](EngineBackend& b) { b.loop.pump = nullptr; }},
    };
    headless_reset();
    for (const Case& c : cases) {
        EngineBackend b = headless_backend();
        c.remove(b);
        EXPECT_EQ(create_engine(b), nullptr) << c.what;
    }
}

int ticks = 0;
std::vector<uint32_t> tick_times;
Engine* ticking_engine = nullptr;
// The 15 ms are one less than a pass of 16, so the timer armed in one pass is due by the start of
// the next and there is one tick per pass.
void frame(void*) {
    ++ticks;
    tick_times.push_back(headless().clock_ms);
    engine_arm(ticking_engine, 15, frame, nullptr);
}

// A fresh headless engine with the frame timer re-arming itself from the start.
Engine* ticking(uint32_t clock_start = 0) {
    headless_reset();
    headless().clock_ms = clock_start;
    Engine* engine = create_engine(headless_backend());
    ticking_engine = engine;
    ticks = 0;
    tick_times.clear();
    engine_arm(engine, 15, frame, nullptr);
    return engine;
}

TEST_F(EngineFixture, TimersKeepFiringAcrossTheClockWrap) {
    // The frame timer re-arming itself, from 100 ms before the 32-bit clock wraps to 100 ms
    // after: no tick may be lost at the wrap.
    ticking_engine = engine;
    ticks = 0;
    headless().clock_ms = UINT32_MAX - 99;
    engine_arm(engine, 15, frame, nullptr);
    headless_run_passes(engine, 13);
    EXPECT_LT(headless().clock_ms, 200u);
    // The first of the 13 passes comes before the timer is due. The passes take 13 * 16 = 208 ms,
    // which carries the clock from 100 ms before the wrap to about 108 after it.
    EXPECT_EQ(ticks, 12);
}

int after_inputs = 0;

TEST(RunLoop, InputAtAnyRateLeavesTheTickRateAlone) {
    // The intervals lie on both sides of the 16 ms pass, from several strokes within one pass to
    // passes without any. 0 stands for no input.
    for (const uint32_t input_every : {0u, 3u, 12u, 28u, 40u}) {
        Engine* engine = ticking();
        after_inputs = 0;
        headless().end_ms = 10000;
        if (input_every)
            for (uint32_t t = 7; t < headless().end_ms; t += input_every)
                headless().arrivals.push_back({t, key_event(KEY_A, 1)});
        // Counted before the run, because the run empties the list.
        const size_t strokes = headless().arrivals.size();
        engine->handlers.after_input = [](void*) { ++after_inputs; };
        engine->ops.run(engine);
        // 625 passes of 16 ms; the first comes before the timer is due.
        EXPECT_EQ(ticks, 624) << "input every " << input_every << " ms";
        EXPECT_TRUE(headless().arrivals.empty());
        // Each stroke comes alone, and is read as it comes: one after_input each, none without.
        EXPECT_EQ(size_t(after_inputs), strokes) << "input every " << input_every << " ms";
    }
    headless_reset();
}

TEST(RunLoop, WaitsThatEndLateLeaveTheTickRateAlone) {
    // A late wake-up shortens the next pass; only one late by a whole pass or more loses time,
    // and then the loop does not rush to make it up.
    struct Case {
        uint32_t late_by;
        int ticks;
    };
    // From 16 ms on the lost time is not made up. Waits late by 16 give passes of 32 ms, so 313
    // start within 10000 ms and 312 of them tick. Waits late by 40 give passes of 56 ms, 179
    // starts and 178 ticks.
    const Case cases[] = {{0, 624}, {1, 624}, {7, 624}, {15, 624}, {16, 312}, {40, 178}};
    for (const Case& c : cases) {
        Engine* engine = ticking();
        headless().late_ms = c.late_by;
        headless().end_ms = 10000;
        // Calls the loop itself instead of ops.run, so the engine is still there afterwards and
        // has to be destroyed below.
        engine_run_loop(engine, engine->ops.loop);
        EXPECT_EQ(ticks, c.ticks) << "waits late by " << c.late_by << " ms";
        destroy_engine(engine);
    }
    headless_reset();
}

// An idle game ignores the time left in the pass and sleeps until something comes, even when the
// pass is already over. A busy one gets the rest of its 16 ms, such as 11 after 5.
TEST_F(EngineFixture, AnIdleGameWaitsForInputWhateverThePass) {
    struct Case {
        bool idle;
        uint32_t pass_start, now, wait;
    };
    const Case cases[] = {
        {true, 1000, 1000, WAIT_FOREVER}, {true, 1000, 1015, WAIT_FOREVER},
        {true, 1000, 1040, WAIT_FOREVER}, {false, 1000, 1005, 11},
        {false, 1000, 1040, 0},
    };
    static bool idle;
    engine->handlers.idle = [](void*) { return idle; };
    for (const Case& c : cases) {
        idle = c.idle;
        EXPECT_EQ(engine_wait_ms(engine, c.pass_start, c.now), c.wait)
            << c.idle << " " << c.pass_start << " " << c.now;
    }
}

// The frame timer re-arming itself in a run whose game is idle from start until the first
// key; returns the clock readings of the ticks.
struct IdleRun {
    uint32_t clock_start;
    // Counted in 64 bits from the start, unlike the 32-bit clock, so an input can lie further away
    // than the clock can count.
    std::vector<uint64_t> input_at; // from the start of the run
    uint64_t stop_at;
};
bool idle_now = false;

// The key handler ends the idleness, so the run turns busy with the first arrival and ticks until
// stop_at. The run destroys its engine, but tick_times is a global and remains to be returned.
std::vector<uint32_t> run_idle(const IdleRun& run) {
    Engine* engine = ticking(run.clock_start);
    idle_now = true;
    for (const uint64_t at : run.input_at)
        headless().arrivals.push_back({at, key_event(KEY_A, 1)});
    headless().end_ms = run.stop_at;
    engine->handlers.idle = [](void*) { return idle_now; };
    engine->handlers.key = [](KeyCode, uint8_t, void*) { idle_now = false; };
    engine->ops.run(engine);
    return tick_times;
}

TEST(RunLoop, AnIdleGameSleepsUntilInputAndTicksAtOnceWhenItComes) {
    const std::vector<uint32_t> times = run_idle({0, {1000}, 1050});
    EXPECT_EQ(headless().forever_waits, 1u) << "one sleep for the whole idle second";
    // The timer fell due while the loop slept: it fires in the first pass after the input, and
    // then on the steady cadence, never twice at once.
    EXPECT_EQ(times, (std::vector<uint32_t>{1000, 1016, 1032, 1048}));
}

TEST(RunLoop, InputWithinThePassKeepsThePassCadence) {
    // Idle from 0 (the timer is due at 15); input at 5: the pass started at 0 goes on to 16.
    const std::vector<uint32_t> times = run_idle({0, {5}, 40});
    EXPECT_EQ(times, (std::vector<uint32_t>{16, 32}));
}

TEST(RunLoop, ASleepLongerThanHalfTheClockRangeStillEndsInATick) {
    // 30 days asleep, across the clock's wrap: a plain comparison of readings would take the
    // timer for one due in the future and stop the game for another 19 days.
    const uint32_t start = UINT32_MAX - 1000;
    // 2592000000 ms, more than the 2147483648 that a signed 32-bit difference can hold. The
    // difference to the due time would therefore come out negative, as if the timer were still to
    // come.
    const uint64_t input = 30ull * 24 * 3600 * 1000;
    // The 20 ms after the input leave room for the tick at waking and the one 16 ms later, but not
    // for a third.
    const std::vector<uint32_t> times = run_idle({start, {input}, input + 20});
    // The cast wraps the sum in the way the 32-bit clock does.
    const uint32_t woke = uint32_t(start + input);
    EXPECT_EQ(times, (std::vector<uint32_t>{woke, woke + 16}));
}

// What one headless pass calls, in order, as the loop of a real backend would.
std::vector<std::string> pass_calls;

// Timers come first, then after_timers, then queued input with one after_input, and the idle
// question last, just before the wait. A key arriving during the wait is handled at once, and idle
// is asked again before the rest of the pass is waited out. The pass ends 16 ms after its start in
// each case.
TEST(HeadlessPass, RunsOnePassOfTheProductionLoop) {
    struct Case {
        const char* what;
        bool idle;
        bool queued;       // a key queued before the pass
        bool arrives_at_5; // a key that arrives 5 ms into the pass
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"busy, no input", false, false, false, {"timer", "after_timers", "idle"}},
        {"idle, no input", true, false, false, {"timer", "after_timers", "idle"}},
        {"queued key", false, true, false, {"timer", "after_timers", "key", "after_input", "idle"}},
        {"key arriving in the pass",
         true,
         false,
         true,
         {"timer", "after_timers", "idle", "key", "after_input", "idle"}},
    };
    for (const Case& c : cases) {
        headless_reset();
        Engine* engine = create_engine(headless_backend());
        ASSERT_NE(engine, nullptr);
        pass_calls.clear();
        static bool idle;
        idle = c.idle;
        engine->handlers.idle = [](void*) {
            pass_calls.push_back("idle");
            return idle;
        };
        engine->handlers.after_timers = [](void*) { pass_calls.push_back("after_timers"); };
        engine->handlers.after_input = [](void*) { pass_calls.push_back("after_input"); };
        engine->handlers.key = [](KeyCode, uint8_t, void*) { pass_calls.push_back("key"); };
        // A delay of 0 makes the timer due as soon as it is armed, and the clock is moved on to
        // 1000 before the pass, so it fires at the start.
        engine_arm(
            engine, 0, [](void*) { pass_calls.push_back("timer"); }, nullptr);
        if (c.queued)
            headless().input.push_back(key_event(KEY_A, 1));
        // Arrival times count from the start of the run and not from the clock, so 5 falls inside
        // the pass although the clock reads 1000.
        if (c.arrives_at_5)
            headless().arrivals.push_back({5, key_event(KEY_A, 1)});
        headless().clock_ms = 1000;
        headless_pass(engine);
        EXPECT_EQ(pass_calls, c.calls) << c.what;
        EXPECT_EQ(headless().clock_ms, 1016u) << c.what << ": a pass lasts SLEEP_MS, idle or not";
        EXPECT_EQ(headless().elapsed_ms, 16u) << c.what;
        destroy_engine(engine);
    }
    headless_reset();
}

int timers_then_hook = 0;
// The hook adds the number of ticks so far, so the sum also shows the order. If it ran before the
// timers, it would add 0 to 8 instead of 0 to 9 and miss the last 9. With timers held, neither the
// timers nor the hook may run.
TEST(RunLoop, AfterTimersFollowsTheTimersOfEveryPassThatIsNotHeld) {
    for (const bool held : {false, true}) {
        Engine* engine = ticking();
        timers_then_hook = 0;
        headless().end_ms = 160;
        headless().timers_held = held;
        // The hook sees the tick of its own pass already done.
        engine->handlers.after_timers = [](void*) { timers_then_hook += ticks; };
        engine->ops.run(engine);
        // Ten passes; the first comes before the timer is due.
        EXPECT_EQ(ticks, held ? 0 : 9);
        EXPECT_EQ(timers_then_hook, held ? 0 : 0 + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9);
    }
    headless_reset();
}

} // namespace
