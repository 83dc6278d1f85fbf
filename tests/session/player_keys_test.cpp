// The player's keys and the pause change nothing in the game: a game played with a ready set
// of keys is the game played with the game's own keys, a game paused now and then replays as
// it was played, and both recordings replay with the default settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "game/state_hash.h"
#include "program/settings.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/replay.h"
#include "support/test_support.h"

namespace {

// Long enough for the computer player to fight its first battles.
constexpr uint64_t PASSES = 40'000;
constexpr uint32_t SEED = 1;
constexpr uint64_t PAUSE_KEYS = uint64_t(1) << PAUSE_KEY | uint64_t(1) << KEY_ESCAPE;

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

struct Played {
    std::string bytes;
    uint64_t end_hash;
    PlayResult result;
};

Engine* playing = nullptr;
uint64_t pass_count = 0;

// Every so often, P (or Esc) down, a while paused, and P again: nothing of it may reach the game.
bool pause_now_and_then() {
    if (++pass_count % 997 != 0)
        return false;
    const KeyCode key = pass_count % 2 ? PAUSE_KEY : KeyCode(KEY_ESCAPE);
    headless().input.push_back(key_event(key, 1));
    headless().input.push_back(key_event(key, 0));
    // The pass's frame tick comes before its input.
    headless_pass(playing);
    EXPECT_TRUE(playing->paused);
    const uint64_t hash = game_state_hash();
    const uint64_t ticks = journal_ticks();
    // Keys pressed meanwhile are dropped, and time stands still.
    headless().input.push_back(key_event(KEY_SPACE, 1));
    headless_run_passes(playing, 50);
    EXPECT_EQ(journal_ticks(), ticks);
    EXPECT_EQ(game_state_hash(), hash);
    headless().input.push_back(key_event(key, 1));
    headless().input.push_back(key_event(key, 0));
    headless().input.push_back(key_event(KEY_SPACE, 0));
    headless_pass(playing);
    EXPECT_FALSE(playing->paused);
    return false;
}

Played record_game(const Settings* settings, const KeyCode* hands, bool pauses) {
    Played p;
    HeadlessGame g;
    playing = g.engine;
    pass_count = 0;
    if (settings)
        g.engine->key_map = &settings->keys;
    g.engine->pause_keys = PAUSE_KEYS;
    journal_set_sink(JournalSink{append, nullptr, nullptr, &p.bytes});
    autoplayer_set_seed(SEED);
    autoplayer_set_hands(hands);
    p.result = autoplay(g.engine, PASSES, pauses ? pause_now_and_then : nullptr);
    autoplayer_set_hands(nullptr);
    p.end_hash = game_state_hash();
    journal_stop();
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    return p;
}

void expect_replays(const Played& p) {
    Recording r;
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size(), r);
    ASSERT_TRUE(d.ok || d.truncated_tail) << d.error;
    HeadlessGame g;
    ReplayCursor c;
    EXPECT_TRUE(replay_all(g.engine, r, c, true)) << "diverged at " << c.diverged_at;
    EXPECT_EQ(game_state_hash(), p.end_hash);
}

TEST(PlayerKeys, AGamePlayedWithAReadySetIsTheGameAndReplaysWithTheDefaults) {
    const Played plain = record_game(nullptr, nullptr, false);
    ASSERT_GT(plain.result.battles_won + plain.result.battles_lost, 0) << plain.result.stopped_at;
    for (const char* set : {"wasd", "vi", "left-hand"}) {
        std::vector<std::string> warnings;
        const Settings settings = parse_settings(std::string("keys = ") + set, warnings);
        ASSERT_TRUE(warnings.empty());
        // The hands press, for each game key, a key the set gave it, where it gave one.
        KeyCode hands[KEY_COUNT];
        for (int k = 0; k < KEY_COUNT; ++k)
            hands[k] = KeyCode(k);
        int moved = 0;
        for (int k = 0; k < KEY_COUNT; ++k) {
            const KeyCode to = map_key(settings.keys, KeyCode(k));
            if (to != k) {
                hands[to] = KeyCode(k);
                ++moved;
            }
        }
        ASSERT_GE(moved, 4) << set;
        const Played p = record_game(&settings, hands, false);
        EXPECT_EQ(p.end_hash, plain.end_hash) << set;
        EXPECT_EQ(p.result.battles_won, plain.result.battles_won) << set;
        expect_replays(p);
    }
}

TEST(PlayerKeys, AGamePausedNowAndThenReplaysAsItWasPlayed) {
    const Played p = record_game(nullptr, nullptr, true);
    ASSERT_GT(pass_count, 997u * 4);
    expect_replays(p);
}

TEST(PlayerKeys, ThePauseShowsItsNoticeAndPutsTheScreenBack) {
    HeadlessGame g;
    g.engine->pause_keys = PAUSE_KEYS;
    g.passes(5);
    const std::vector<std::string> before = screen_rows(g.engine->screen);
    const uint64_t presents = headless().present_count;
    g.tap(PAUSE_KEY);
    EXPECT_TRUE(g.engine->paused);
    EXPECT_GT(headless().present_count, presents);
    const std::vector<std::string> paused = screen_rows(g.engine->screen);
    const std::string notice = PAUSE_NOTICE;
    const size_t x = size_t(SCREEN_WIDTH - int(notice.size())) / 2;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        EXPECT_EQ(paused[size_t(y)], y == SCREEN_HEIGHT / 2
                                         ? std::string(x, ' ') + notice +
                                               std::string(SCREEN_WIDTH - x - notice.size(), ' ')
                                         : std::string(SCREEN_WIDTH, ' '))
            << y;
    // A pause key held down pauses once, whatever its repeats.
    g.press(KEY_ESCAPE);
    g.press(KEY_ESCAPE);
    g.release(KEY_ESCAPE);
    EXPECT_FALSE(g.engine->paused);
    EXPECT_EQ(screen_rows(g.engine->screen), before);
    // Without pause keys (a replay's engine, the tests), P and Esc are keys like any other.
    g.engine->pause_keys = 0;
    g.tap(PAUSE_KEY);
    EXPECT_FALSE(g.engine->paused);
}

} // namespace
