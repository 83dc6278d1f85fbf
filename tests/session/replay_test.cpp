// Replaying recorded games: the computer player's whole game, recorded through the journal as
// it is played headless, replays to the same frames present for present and the same state;
// a recording that does not fit its game stops at the tick where it went astray.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "game/game_state.h"
#include "game/state_hash.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/replay.h"
#include "support/test_support.h"

namespace {

constexpr uint64_t PASS_LIMIT = 3'000'000;

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

uint64_t frame_hash(const std::vector<Cell>& f) {
    uint64_t h = 1469598103934665603ull;
    const auto* p = reinterpret_cast<const uint8_t*>(f.data());
    for (size_t i = 0; i < f.size() * sizeof(Cell); ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The presented frames so far, as hashes, so that a whole game fits in memory.
std::vector<uint64_t> frames;
bool take_frames() {
    for (const auto& f : headless().frames)
        frames.push_back(frame_hash(f));
    headless().frames.clear();
    return false;
}

struct Played {
    std::string bytes;
    std::vector<uint64_t> frames;
    uint64_t end_hash;
    PlayResult result;
};

Played record_game(uint32_t seed, uint64_t passes) {
    Played p;
    frames.clear();
    HeadlessGame g;
    journal_set_sink(JournalSink{append, nullptr, nullptr, &p.bytes});
    autoplayer_set_seed(seed);
    p.result = autoplay(g.engine, passes, take_frames);
    take_frames();
    p.frames = frames;
    p.end_hash = game_state_hash();
    journal_stop();
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    return p;
}

Recording decoded(const std::string& bytes) {
    Recording r;
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    EXPECT_TRUE(d.ok || d.truncated_tail) << d.error;
    return r;
}

TEST(Replay, AWholeWonGameReplaysToTheSameFramesAndEndsWon) {
    const Played p = record_game(42, PASS_LIMIT);
    ASSERT_TRUE(p.result.won) << p.result.stopped_at;
    const Recording r = decoded(p.bytes);
    EXPECT_EQ(r.outcome, OUTCOME_WON);
    EXPECT_EQ(r.deepest_level, 7);
    EXPECT_EQ(r.start.seed, 42u);

    HeadlessGame g;
    frames.clear();
    ReplayCursor c;
    replay_begin(g.engine, r, c, true);
    while (replay_advance(c))
        take_frames();
    take_frames();
    EXPECT_FALSE(c.diverged) << "at tick " << c.diverged_at;
    EXPECT_EQ(c.tick, r.ticks);
    ASSERT_EQ(frames.size(), p.frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], p.frames[i]) << "frame " << i;
    EXPECT_EQ(game_state_hash(), p.end_hash);
}

// A game cut in a battle, as a save is: the replay ends in the same state and on the same screen.
TEST(Replay, AGameCutInTheMiddleReplaysToTheSameScreenAndState) {
    const Played p = record_game(1, 40'000);
    const Recording r = decoded(p.bytes);
    EXPECT_EQ(r.outcome, OUTCOME_NONE);
    HeadlessGame g;
    frames.clear();
    ReplayCursor c;
    ASSERT_TRUE(replay_all(g.engine, r, c, true)) << "diverged at " << c.diverged_at;
    take_frames();
    EXPECT_EQ(frames, p.frames);
    EXPECT_EQ(game_state_hash(), p.end_hash);
}

uint64_t screen_hash(const CellBuffer& s) {
    std::vector<Cell> frame;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            frame.push_back(s.cells[(s.y + y) * s.stride + s.x + x]);
    return frame_hash(frame);
}

// Continuing a save replays without showing and draws only what the last screen needs; cut
// anywhere (in the cave, a shop, a battle, over the encyclopedia), it ends on the screen the
// game showed last.
TEST(Replay, AReplayThatDrawsOnlyWhatTheEndNeedsEndsOnTheSameScreen) {
    for (uint64_t passes : {500, 3'000, 9'000, 20'000, 45'000, 90'000, 3'000'000}) {
        const Played p = record_game(42, passes);
        ASSERT_FALSE(p.frames.empty());
        const Recording r = decoded(p.bytes);
        HeadlessGame g;
        headless().record_frames = false;
        ReplayCursor c;
        ASSERT_TRUE(replay_all(g.engine, r, c)) << passes << " diverged at " << c.diverged_at;
        EXPECT_EQ(screen_hash(g.engine->screen), p.frames.back()) << "cut after " << passes;
        EXPECT_EQ(game_state_hash(), p.end_hash) << "cut after " << passes;
    }
}

TEST(Replay, ARecordingThatDoesNotFitItsGameStopsWhereItWentAstray) {
    const Played p = record_game(42, 30'000);
    Recording r = decoded(p.bytes);
    // Another seed, or a key dropped from the middle: the hashes stop agreeing.
    Recording other_seed = r;
    other_seed.start.seed ^= 1;
    HeadlessGame g;
    ReplayCursor c;
    EXPECT_FALSE(replay_all(g.engine, other_seed, c));
    EXPECT_EQ(c.diverged_at, 0u);

    size_t hashes = 0, cut = 0;
    for (size_t i = 0; i < r.steps.size(); ++i)
        if (r.steps[i].kind == RECORD_HASH && ++hashes == 3)
            cut = i;
    ASSERT_GT(cut, 0u);
    Recording dropped = r;
    for (size_t i = cut; i-- > 0;)
        if (dropped.steps[i].kind == RECORD_KEY && dropped.steps[i].event.down) {
            dropped.steps.erase(dropped.steps.begin() + ptrdiff_t(i));
            break;
        }
    EXPECT_FALSE(replay_all(g.engine, dropped, c));
    EXPECT_LE(c.diverged_at, r.steps[cut].tick);
    EXPECT_TRUE(replay_all(g.engine, r, c)) << c.diverged_at;
}

// A recording that ends where a step changed the scene, before the hash of the new scene (a
// save torn there, as one written by the versions that wrote the hash apart from its key),
// replays to its end: the hash it makes there is owed to the file, not a divergence. One that
// goes on after that point, or closes there, still goes astray.
TEST(Replay, ARecordingTornBeforeTheHashOfItsLastStepReplaysToItsEnd) {
    const Played p = record_game(42, 30'000);
    const Recording r = decoded(p.bytes);
    HeadlessGame g;
    headless().record_frames = false;
    int torn = 0;
    for (size_t i = 1; i < r.steps.size(); ++i) {
        if (r.steps[i].kind != RECORD_HASH)
            continue;
        Recording cut = r;
        cut.steps.resize(i);
        cut.ticks = r.steps[i].tick;
        ReplayCursor c;
        EXPECT_TRUE(replay_all(g.engine, cut, c)) << "cut before step " << i << ", at tick "
                                                  << cut.ticks << ": astray at " << c.diverged_at;
        ++torn;
        if (torn > 1)
            continue;
        Recording closed = cut;
        closed.steps.push_back(RecordStep{RECORD_CLOSE, cut.ticks, {}, false, 0, 0, 0});
        EXPECT_FALSE(replay_all(g.engine, closed, c)) << "a closed recording lacks no hash";
        Recording more = cut;
        ++more.ticks;
        EXPECT_FALSE(replay_all(g.engine, more, c)) << "a tick after the missing hash";
    }
    EXPECT_GE(torn, 3);
}

// Every length a real save (the terminal's, of format 1) can be cut to, as a crash may leave
// it, replays to its end: inside the header there is no game yet; anywhere after, the whole
// records before the cut continue, also where the cut falls between a step and its hash.
TEST(Replay, EveryCutOfARealSaveReplaysToItsEnd) {
    std::ifstream in(std::string(SPARKBUNNIES_TEST_DATA) + "/recordings/terminal-battle.sbrec",
                     std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 1000u);
    HeadlessGame g;
    headless().record_frames = false;
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        Recording r;
        const DecodeResult d =
            decode_recording(reinterpret_cast<const uint8_t*>(file.data()), cut, r);
        if (d.no_game)
            continue;
        ASSERT_TRUE(d.ok || d.truncated_tail) << "cut at " << cut << ": " << d.error;
        ReplayCursor c;
        EXPECT_TRUE(replay_all(g.engine, r, c))
            << "cut at " << cut << ": astray at " << c.diverged_at;
    }
}

// What the sink has been given so far, and how far its frame ticks fell behind the game's.
std::string written;
uint64_t most_behind = 0;
bool note_how_far_behind() {
    Recording r;
    decode_recording(reinterpret_cast<const uint8_t*>(written.data()), written.size(), r);
    if (journal_recording() && journal_ticks() - r.ticks > most_behind)
        most_behind = journal_ticks() - r.ticks;
    return false;
}

// Where the game can be ended without notice (Wine's console closed), every frame tick is
// written as it ends, so what is on disk continues at the very screen left; elsewhere the ticks
// go out about a second at a time.
TEST(Replay, WrittenEveryTickTheSinkNeverFallsBehindTheGame) {
    struct Case {
        bool every_tick;
        uint64_t behind_at_least, behind_at_most;
    };
    const Case cases[] = {{true, 0, 0}, {false, 1, JOURNAL_FLUSH_TICKS - 1}};
    for (const Case& c : cases) {
        written.clear();
        most_behind = 0;
        HeadlessGame g;
        headless().record_frames = false;
        journal_set_sink(JournalSink{append, nullptr, nullptr, &written});
        journal_write_every_tick(c.every_tick);
        autoplayer_set_seed(42);
        autoplay(g.engine, 3'000, note_how_far_behind);
        journal_stop();
        journal_write_every_tick(false);
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
        EXPECT_GE(most_behind, c.behind_at_least) << "every tick " << c.every_tick;
        EXPECT_LE(most_behind, c.behind_at_most) << "every tick " << c.every_tick;
    }
}

} // namespace

namespace {

// A hash comes at every scene change and every HASH_EVERY_TICKS frame ticks inside a scene: a
// replay that goes astray inside a long battle is stopped within that many ticks, not at the
// battle's end.
TEST(Replay, AReplayAstrayInsideABattleStopsWithinAFewSecondsOfTicks) {
    const Played p = record_game(42, 30'000);
    const Recording r = decoded(p.bytes);
    uint64_t last_hash_at = 0;
    uint8_t scene = SCENE_NONE;
    uint64_t battle_at = 0, battle_end = 0;
    for (size_t i = 0; i < r.steps.size(); ++i) {
        const RecordStep& step = r.steps[i];
        if (step.kind != RECORD_HASH)
            continue;
        EXPECT_LE(step.tick - last_hash_at, HASH_EVERY_TICKS) << "step " << i;
        last_hash_at = step.tick;
        if (step.scene != scene && scene == SCENE_BATTLE && !battle_end &&
            step.tick - battle_at > 2 * HASH_EVERY_TICKS)
            battle_end = step.tick;
        if (step.scene != scene && step.scene == SCENE_BATTLE && !battle_end)
            battle_at = step.tick;
        scene = step.scene;
    }
    EXPECT_LE(r.ticks - last_hash_at, HASH_EVERY_TICKS);
    ASSERT_GT(battle_end, 0u) << "a battle longer than two hashes' ticks";
    // Something the recording does not hold changes the battle early on.
    const uint64_t astray_at = battle_at + 10;
    HeadlessGame g;
    headless().record_frames = false;
    ReplayCursor c;
    replay_begin(g.engine, r, c);
    while (c.tick < astray_at && replay_advance(c)) {
    }
    ASSERT_EQ(game.current_scene.id, SCENE_BATTLE);
    game.money += 1;
    while (replay_advance(c)) {
    }
    ASSERT_TRUE(c.diverged);
    EXPECT_LE(c.diverged_at, astray_at + HASH_EVERY_TICKS) << "the battle ends at " << battle_end;
}

} // namespace
