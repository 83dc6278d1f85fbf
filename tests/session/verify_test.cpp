// Checking recordings: the computer player's won and lost games, recorded through the journal as
// they are played headless, give back the facts of their play, and a recording that does not
// fit its game is out of step.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "autoplayer/autoplayer.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/verify.h"
#include "support/test_support.h"

namespace {

constexpr uint64_t PASS_LIMIT = 3'000'000;

// Sink callback for the journal: user is the std::string that play passes as &bytes, and each
// chunk is added at its end in the order written. The constant true means the journal is never
// told of a failed write.
bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

// Two accounts of one game: the journal's bytes decoded again, and what autoplay itself returned.
// The tests replay the first and compare it with the second.
struct Played {
    Recording recording;
    PlayResult result;
};

// The sink is in place before the game is seeded and played, and is taken away only after
// journal_stop, so anything written on stopping still reaches bytes. bytes is declared outside the
// inner block because it must outlive the game that fills it. Clearing the sink and the clock
// keeps them from carrying over into the next game.
Played play(uint32_t seed, uint64_t passes) {
    Played p;
    std::string bytes;
    {
        HeadlessGame g;
        headless().record_frames = false;
        journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
        autoplayer_set_seed(seed);
        p.result = autoplay(g.engine, passes);
        journal_stop();
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
    }
    // Decoding is checked with EXPECT because ASSERT needs a function that returns void; after a
    // failure the caller still gets whatever p.recording holds.
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p.recording);
    EXPECT_TRUE(d.ok) << d.error;
    return p;
}

// The report's keys, in the order the manual lists them.
const char* const REPORT_KEYS[] = {"program",
                                   "format",
                                   "seed",
                                   "generator_state",
                                   "started",
                                   "outcome",
                                   "deepest_level",
                                   "ticks",
                                   "played",
                                   "party",
                                   "battles_won",
                                   "battles_lost",
                                   "knock_outs_dealt",
                                   "knock_outs_taken",
                                   "money",
                                   "hashes"};

// Returns the text after "key: " up to the end of that line, or "(missing)". The newline put in
// front lets the first line match like the others, and ties the key to the start of a line.
std::string value_of(const std::string& report, const std::string& key) {
    const std::string text = "\n" + report;
    const size_t p = text.find("\n" + key + ": ");
    if (p == std::string::npos)
        return "(missing)";
    // Skips the newline, the key and ": ": for "seed" that is 1 + 4 + 2 = 7 characters. On a last
    // line without a newline the length is still larger than what is left, and substr stops at the
    // end.
    const size_t from = p + key.size() + 3;
    return text.substr(from, text.find('\n', from) - from);
}

TEST(Verify, AWonGameGivesItsFactsAndAllItsHashesMatch) {
    const Played p = play(42, PASS_LIMIT);
    ASSERT_TRUE(p.result.won) << p.result.stopped_at;
    const VerifyResult v = verify_recording(p.recording);
    EXPECT_TRUE(v.in_step) << v.diverged_at;
    EXPECT_EQ(v.ticks_replayed, p.recording.ticks);
    EXPECT_EQ(v.deepest_level, p.result.deepest_level);
    EXPECT_EQ(v.battles_won, uint32_t(p.result.battles_won));
    EXPECT_EQ(v.battles_lost, 0u);
    // Every battle won knocked out at least one of the opponent's creatures.
    EXPECT_GE(v.knock_outs_dealt, v.battles_won);
    EXPECT_GT(v.party_count, 0);
    EXPECT_GT(v.money, STARTING_MONEY);

    const std::string report = verify_report(p.recording, v);
    std::string keys;
    // Collects the key of each line. The walk ends when the report's last character is a newline,
    // because from then equals report.size().
    for (size_t from = 0; from < report.size(); from = report.find('\n', from) + 1)
        keys += report.substr(from, report.find(": ", from) - from) + " ";
    std::string want;
    for (const char* k : REPORT_KEYS)
        want += std::string(k) + " ";
    // Comparing the joined keys catches a missing, an extra and a misplaced key at once.
    EXPECT_EQ(keys, want) << report;
    EXPECT_EQ(value_of(report, "outcome"), "won");
    EXPECT_EQ(value_of(report, "seed"), "42");
    EXPECT_EQ(value_of(report, "hashes"), "all matched");
    // The level number is followed by a space and a name, so the two characters "8 " match level 8
    // but not 80.
    EXPECT_EQ(value_of(report, "deepest_level").substr(0, 2), "8 ");
    EXPECT_EQ(value_of(report, "battles_won"), std::to_string(p.result.battles_won));
    EXPECT_NE(game_summary(p.recording, v).find("Won: seed 42"), std::string::npos);
}

TEST(Verify, ALostGameCountsTheLostBattleAndTheWholePartyKnockedOut) {
    const Played p = play(1, PASS_LIMIT);
    ASSERT_EQ(p.result.battles_lost, 1) << p.result.stopped_at;
    const VerifyResult v = verify_recording(p.recording);
    EXPECT_TRUE(v.in_step) << v.diverged_at;
    EXPECT_EQ(v.battles_lost, 1u);
    EXPECT_EQ(v.battles_won, uint32_t(p.result.battles_won));
    ASSERT_GT(v.party_count, 0);
    // Each creature ends at 0 hit points, so each was knocked out at least once; one that was
    // healed in between may count more than once.
    EXPECT_GE(v.knock_outs_taken, v.party_count);
    for (int i = 0; i < v.party_count; ++i)
        EXPECT_EQ(v.party[i].hp, 0) << i;
}

TEST(Verify, ARecordingThatDoesNotFitItsGameIsOutOfStep) {
    const Played p = play(42, 30'000);
    Recording changed = p.recording;
    size_t hashes = 0;
    // s refers into changed, so flipping one bit alters the recording that is replayed, while
    // p.recording stays as it was. The kind is tested first, so hashes counts hash steps alone,
    // and the first of them still matches.
    for (RecordStep& s : changed.steps)
        if (s.kind == RECORD_HASH && ++hashes == 2) {
            s.hash ^= 1;
            const VerifyResult v = verify_recording(changed);
            EXPECT_FALSE(v.in_step);
            EXPECT_EQ(v.diverged_at, s.tick);
            EXPECT_EQ(value_of(verify_report(changed, v), "hashes"),
                      "out of step at frame tick " + std::to_string(s.tick));
            break;
        }
    // Fails if the short game held fewer than two hashes, in which case the loop would have
    // checked nothing.
    ASSERT_EQ(hashes, 2u);
    // The unaltered recording still replays in step, so the divergence above comes from the
    // flipped bit alone.
    EXPECT_TRUE(verify_recording(p.recording).in_step);
}

TEST(Verify, TheTerminalMadeRecordingReplaysInStep) {
    std::ifstream in(std::string(SPARKBUNNIES_TEST_DATA) + "/recordings/terminal-battle.sbrec",
                     std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording r;
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    // A recording cut off at its end is accepted too: the part that was decoded must still replay
    // in step.
    ASSERT_TRUE(d.ok || d.truncated_tail) << d.error;
    const VerifyResult v = verify_recording(r);
    EXPECT_TRUE(v.in_step) << v.diverged_at;
    const std::string report = verify_report(r, v);
    EXPECT_EQ(value_of(report, "seed"), "1767225600");
    EXPECT_EQ(value_of(report, "outcome"), "in progress");
    EXPECT_EQ(value_of(report, "deepest_level"), "1 (Grass-Cave I)");
    EXPECT_EQ(value_of(report, "ticks"), std::to_string(r.ticks));
    EXPECT_EQ(value_of(report, "hashes"), "all matched");
}

} // namespace
