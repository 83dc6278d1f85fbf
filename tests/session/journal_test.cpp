// The journal's promises to the disk, on the headless loop's scripted clock: no second of play
// goes unsynced whatever the player does, in a battle with keys coming thick and fast as in a
// cave gone idle, and an idle game wakes once for the sync it owes and not again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "scenes/scene.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "support/test_support.h"

namespace {

// The writes and syncs in the order they came, each with the clock then. The sink refuses a
// sync that is not a must within a second of the last, as the save's does.
struct Event {
    bool sync;
    uint32_t at;
};
std::vector<Event> events;
uint32_t last_sync = 0;

bool note_write(const char*, size_t, void*) {
    events.push_back({false, headless().clock_ms});
    return true;
}

bool note_sync(bool must, void*) {
    const uint32_t now = headless().clock_ms;
    if (!must && now - last_sync < JOURNAL_SYNC_MS)
        return false;
    last_sync = now;
    events.push_back({true, now});
    return true;
}

// The longest any write waited for the sync after it; one still waiting at `end` waited
// until then.
uint32_t longest_unsynced(uint32_t end) {
    uint32_t worst = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].sync)
            continue;
        uint32_t synced = end;
        for (size_t k = i + 1; k < events.size(); ++k)
            if (events[k].sync) {
                synced = events[k].at;
                break;
            }
        worst = std::max(worst, synced - events[i].at);
    }
    return worst;
}

size_t sync_count() {
    size_t n = 0;
    for (const Event& e : events)
        n += e.sync;
    return n;
}

bool in_a_battle() {
    return game.current_scene.id == SCENE_BATTLE;
}

// A sync comes at the first frame tick or wake-up after it is due.
constexpr uint32_t BOUND_MS = JOURNAL_SYNC_MS + 2 * SLEEP_MS;

struct JournalSync : ::testing::Test {
    HeadlessGame g;
    void SetUp() override {
        events.clear();
        last_sync = 0;
        headless().record_frames = false;
        journal_set_sink(JournalSink{note_write, note_sync, nullptr, nullptr});
    }
    void TearDown() override {
        journal_stop();
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
    }
    // Runs the loop as the program does, until `ms` more of scripted time went by.
    void run_for(uint64_t ms) {
        headless().end_ms = headless().elapsed_ms + ms;
        engine_run_loop(g.engine, g.engine->ops.loop);
        headless().end_ms = 0;
    }
};

TEST_F(JournalSync, InABattleWithAKeyEveryThirdOfASecondNoSecondGoesUnsynced) {
    autoplayer_set_seed(42);
    autoplay(g.engine, 200'000, in_a_battle);
    ASSERT_TRUE(in_a_battle());
    events.clear();
    const uint64_t from = headless().elapsed_ms;
    for (int i = 1; i <= 30; ++i) {
        const KeyCode key = i % 3 ? KEY_DOWN : KEY_UP;
        headless().arrivals.push_back({from + 300u * unsigned(i), key_event(key, 1)});
        headless().arrivals.push_back({from + 300u * unsigned(i) + 40, key_event(key, 0)});
    }
    run_for(10'000);
    EXPECT_LE(longest_unsynced(headless().clock_ms), BOUND_MS);
    EXPECT_GE(sync_count(), 8u);

    EXPECT_LE(sync_count(), 11u) << "no more than one a second";
}

TEST_F(JournalSync, AnIdleCaveWakesOnceForTheSyncItOwesAndThenSleeps) {
    g.tap(KEY_ENTER);
    g.passes(100);
    ASSERT_EQ(game.current_scene.id, SCENE_WORLD);
    run_for(3'000); // idle, and synced
    events.clear();
    const uint64_t waits = headless().waits;
    // The run starts with the tick that fell due meanwhile, synced at once; the steps come
    // within the second after that sync, and the sync they owe waits until it is over.
    const uint64_t at = headless().elapsed_ms;
    for (const uint64_t step : {at + 100, at + 400}) {
        headless().arrivals.push_back({step, key_event(KEY_RIGHT, 1)});
        headless().arrivals.push_back({step + 40, key_event(KEY_RIGHT, 0)});
    }
    run_for(11'000);
    EXPECT_LE(longest_unsynced(headless().clock_ms), BOUND_MS);
    EXPECT_EQ(sync_count(), 2u) << "the first tick's, and the one the steps owed";
    // A wait ended by each of the four arrivals, the one that ends at the sync, the last.
    EXPECT_LE(headless().waits - waits, 6u) << "asleep after the sync";
}

} // namespace
