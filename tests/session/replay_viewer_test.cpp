// Watching a recording headless: whatever keys the viewer presses, the game plays out as it was
// recorded; the speed steps by doubling between a quarter and 64 times; the last screen stays
// until a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "game/state_hash.h"
#include "scenes/title.h"
#include "session/game_list.h"
#include "session/journal.h"
#include "session/replay.h"
#include "session/replay_viewer.h"
#include "support/test_support.h"

namespace {

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

// A recording of a seeded autoplayed game, `passes` long, and the hash of its last state.
std::string recorded_game(uint64_t passes, uint64_t* end_hash = nullptr) {
    std::string bytes;
    HeadlessGame g;
    headless().record_frames = false;
    journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
    autoplayer_set_seed(42);
    autoplay(g.engine, passes);
    if (end_hash)
        *end_hash = game_state_hash();
    journal_stop();
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    return bytes;
}

Recording decoded(const std::string& bytes) {
    Recording r;
    EXPECT_TRUE(
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r).ok);
    return r;
}

void press(KeyCode k) {
    headless().input.push_back(key_event(k, 1));
    headless().input.push_back(key_event(k, 0));
}

bool watching(const Engine* engine) {
    return !(engine->flags & STOP_ASKED);
}

TEST(ReplayViewer, NoKeyOfTheViewersChangesTheGame) {
    uint64_t end_hash = 0;
    const std::string bytes = recorded_game(6'000, &end_hash);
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

// The line of status says, outside the game's screen, what is being watched and how far; the
// end says so on the last screen's bottom line, in place of the game's last prompt.
TEST(ReplayViewer, TheStatusLineTellsSpeedPauseTimeAndSeedAndTheEndIsSaid) {
    const Recording r = decoded(recorded_game(3'000));
    HeadlessGame g(false);
    headless().record_frames = false;
    start_viewer(g.engine, r, ViewerSpeed{1, false}, ViewerNotes{"0.9.0", 0});
    const std::string total = played_time(r.ticks);
    const std::string seed = " - seed " + std::to_string(r.start.seed);
    EXPECT_EQ(headless().status,
              "Sparkbunnies - replay 2x - 0:00:00 of " + total + seed + " - recorded by 0.9.0");
    headless_run_passes(g.engine, 200);
    EXPECT_EQ(viewer_status().rfind("Sparkbunnies - replay 2x - 0:00:0", 0), 0u) << viewer_status();
    press(KEY_SPACE);
    press(KEY_LEFT);
    headless_pass(g.engine);
    EXPECT_NE(headless().status.find("replay 1x, paused"), std::string::npos) << headless().status;
    const uint64_t writes = headless().status_count;
    headless_run_passes(g.engine, 100);
    EXPECT_EQ(headless().status_count, writes) << "an unchanged line is not given again";
    press(KEY_SPACE);
    for (int i = 0; i < 8; ++i)
        press(KEY_RIGHT);
    headless().record_frames = true;
    for (int pass = 0; pass < 100'000 && headless().status.find("End") == std::string::npos; ++pass)
        headless_pass(g.engine);
    EXPECT_EQ(headless().status, "Sparkbunnies - replay 64x - " + total + " of " + total + seed +
                                     " - recorded by 0.9.0 - End of the recording: press a key");
    ASSERT_FALSE(headless().frames.empty());
    std::string bottom;
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        bottom += char(headless().frames.back()[size_t((SCREEN_HEIGHT - 1) * SCREEN_WIDTH + x)].ch);
    EXPECT_EQ(bottom,
              std::string(23, ' ') + "End of the recording: press a key" + std::string(24, ' '));
    EXPECT_TRUE(watching(g.engine));
    press(KEY_ENTER);
    headless_pass(g.engine);
    EXPECT_FALSE(watching(g.engine)) << "any key leaves at the end, Enter too";
}

// q and Escape end watching at any moment, as Ctrl+C does.
TEST(ReplayViewer, QAndEscapeEndWatching) {
    const Recording r = decoded(recorded_game(2'000));
    for (const KeyCode k : {KEY_Q, KEY_ESCAPE}) {
        HeadlessGame g(false);
        headless().record_frames = false;
        start_viewer(g.engine, r, ViewerSpeed{0, false});
        headless_run_passes(g.engine, 50);
        ASSERT_TRUE(watching(g.engine));
        press(k);
        headless_pass(g.engine);
        EXPECT_FALSE(watching(g.engine)) << int(k);
    }
}

// B and Backspace go back: the game made anew and replayed unseen to ten seconds earlier, from
// where it plays on in step to the same end.
TEST(ReplayViewer, JumpingBackReplaysFromTheStartToTenSecondsEarlier) {
    uint64_t end_hash = 0;
    const std::string bytes = recorded_game(6'000, &end_hash);
    const Recording r = decoded(bytes);
    for (const KeyCode k : {KEY_B, KEY_BACKSPACE}) {
        HeadlessGame g(false);
        headless().record_frames = false;
        start_viewer(g.engine, r, ViewerSpeed{3, false});
        headless_run_passes(g.engine, 200);
        const std::string before = viewer_status();
        press(k);
        headless_pass(g.engine);
        // 200 passes at 8x are 1600 ticks, 25.6 s; ten seconds back from there.
        EXPECT_NE(viewer_status().find(" - 0:00:15 of "), std::string::npos)
            << before << " then " << viewer_status();
        for (int pass = 0; pass < 100'000 && viewer_status().find("End") == std::string::npos;
             ++pass)
            headless_pass(g.engine);
        uint64_t at = 0;
        EXPECT_FALSE(viewer_diverged(at)) << at;
        EXPECT_EQ(game_state_hash(), end_hash);
    }
}

// What the viewer notes of a file: another version's recording plays with its version told; one
// without an end plays to its cut and says where, unless it is the saved game, which goes on.
TEST(ReplayViewer, NotesTellAnotherVersionAndACutShortRecording) {
    Recording r = decoded(recorded_game(500));
    ASSERT_EQ(r.outcome, OUTCOME_NONE);
    const std::string file = testing::TempDir() + "viewer_notes.sbrec";
    const std::string other = testing::TempDir() + "viewer_notes_other.sbrec";
    for (const std::string& f : {file, other})
        std::fclose(std::fopen(f.c_str(), "wb"));
    struct Case {
        const char* version;
        GameOutcome outcome;
        std::string saved;
        std::string recorded_by;
        uint64_t cut_at;
    };
    const Case cases[] = {
        {SPARKBUNNIES_VERSION, OUTCOME_NONE, other, "", 1234},
        {SPARKBUNNIES_VERSION, OUTCOME_NONE, file, "", 0},
        {SPARKBUNNIES_VERSION, OUTCOME_NONE, "", "", 1234},
        {SPARKBUNNIES_VERSION, OUTCOME_LOST, other, "", 0},
        {"0.9.0", OUTCOME_WON, "", "0.9.0", 0},
    };
    for (const Case& c : cases) {
        r.program_version = c.version;
        r.outcome = c.outcome;
        const ViewerNotes n = viewer_notes(r, file, c.saved, 1234);
        EXPECT_EQ(n.recorded_by, c.recorded_by) << c.version;
        EXPECT_EQ(n.cut_at, c.cut_at) << c.saved;
    }
    HeadlessGame g(false);
    start_viewer(g.engine, r, ViewerSpeed{0, false}, ViewerNotes{"", 1234});
    EXPECT_EQ(viewer_end_line(), "The recording stops here: cut short at byte 1234. Press a key");
}

// --replay latest and --replay N take the game from the list as --games shows it.
TEST(ReplayTarget, LatestAndNumbersPickFromTheListNewestFirst) {
    std::vector<GameEntry> games(3);
    games[0].file = "newest.sbrec";
    games[1].file = "middle.sbrec";
    games[2].file = "oldest.sbrec";
    const struct {
        const char* which;
        bool reference;
        bool found;
        const char* said;
    } cases[] = {
        {"latest", true, true, "newest.sbrec"},
        {"1", true, true, "newest.sbrec"},
        {"3", true, true, "oldest.sbrec"},
        {"4", true, false, "there is no game 4: sparkbunnies --games lists 3"},
        {"0", true, false, "there is no game 0: sparkbunnies --games lists 3"},
        {"./3", false, false, ""},
        {"game.sbrec", false, false, ""},
        {"1234567", false, false, ""},
        {"", false, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_game_reference(c.which), c.reference) << c.which;
        std::string path, error;
        if (!c.reference) {
            // Asked anyway, it finds none, and throws nothing: the page is built without.
            EXPECT_FALSE(pick_listed_game(c.which, games, path, error)) << c.which;
            continue;
        }
        EXPECT_EQ(pick_listed_game(c.which, games, path, error), c.found) << c.which;
        EXPECT_EQ(c.found ? path : error, c.said);
    }
    std::string path, error;
    EXPECT_FALSE(pick_listed_game("latest", {}, path, error));
    EXPECT_EQ(error, "no games yet");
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

namespace {

// A walk in the cave, which stands still between keys: waits of 25 s and 1 s on the clock.
std::string a_walk_with_waits() {
    std::string bytes;
    HeadlessGame g;
    headless().record_frames = false;
    journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
    autoplayer_set_seed(42);
    g.tap(KEY_ENTER);
    for (const uint32_t wait_ms : {25'000u, 1'000u}) {
        headless().clock_ms += wait_ms;
        g.tap(KEY_RIGHT);
    }
    journal_stop();
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    return bytes;
}

} // namespace

// The still screens' waits are kept for watching: at 1x the walk takes as long as it was played,
// a wait longer than a few seconds shortened; at max it takes no time; the game never sees them.
TEST(ReplayViewer, AWalkWatchedAtRealSpeedWaitsAsThePlayerDid) {
    const std::string bytes = a_walk_with_waits();
    Recording r;
    ASSERT_TRUE(
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r).ok);
    EXPECT_GE(r.waited_ms, 26'000u);
    uint32_t longest = 0;
    for (const RecordStep& step : r.steps)
        longest = std::max(longest, step.wait_ms);
    EXPECT_GE(longest, 25'000u);
    const struct {
        ViewerSpeed speed;
        uint32_t at_least_ms, at_most_ms;
    } speeds[] = {
        {ViewerSpeed{0, false}, 3'000 + 1'000, 6'000},
        {ViewerSpeed{1, false}, 2'000, 3'000},
        {ViewerSpeed{0, true}, 0, 200},
    };
    for (const auto& s : speeds) {
        HeadlessGame g(false);
        headless().record_frames = false;
        const uint32_t start = headless().clock_ms;
        start_viewer(g.engine, r, s.speed);
        uint32_t ended_at = 0;
        for (int pass = 0; pass < 10'000 && !ended_at; ++pass) {
            headless_pass(g.engine);
            uint64_t at = 0;
            ASSERT_FALSE(viewer_diverged(at)) << "at tick " << at;
            if (viewer_finished())
                ended_at = headless().clock_ms - start;
        }
        EXPECT_GE(ended_at, s.at_least_ms) << "speed power " << int(s.speed.power);
        EXPECT_LE(ended_at, s.at_most_ms) << "speed power " << int(s.speed.power);
    }
}

// The time on the line of status is the time watching takes at real speed: the frame ticks and
// the player's waits, each shortened as it is shown (25 s to 3 s, 1 s as it is).
TEST(ReplayViewer, TheTimeOnTheStatusLineCountsTheWaitsAsRealSpeedShowsThem) {
    const std::string bytes = a_walk_with_waits();
    Recording r;
    ASSERT_TRUE(
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r).ok);
    uint64_t shown = 0;
    for (const RecordStep& step : r.steps)
        shown += shown_wait_ms(step.wait_ms);
    EXPECT_GE(shown, 3'000u + 1'000u);
    EXPECT_LT(shown, 3'000u + 1'000u + 100u);
    const std::string total = played_time(r.ticks, shown);
    ASSERT_NE(total, played_time(r.ticks)) << "the waits must show in the total";
    HeadlessGame g(false);
    headless().record_frames = false;
    start_viewer(g.engine, r, ViewerSpeed{0, false});
    EXPECT_NE(headless().status.find(" - 0:00:00 of " + total + " - "), std::string::npos)
        << headless().status;
    // Inside the long wait, which the viewer shows for 3 s: the clock runs on through it.
    std::string inside;
    for (int pass = 0; pass < 10'000 && !viewer_finished(); ++pass) {
        headless_pass(g.engine);
        if (headless().status.find(" - 0:00:02 of ") != std::string::npos)
            inside = headless().status;
    }
    EXPECT_FALSE(inside.empty()) << "the clock stood still while a wait was shown";
    EXPECT_NE(headless().status.find(" - " + total + " of " + total + " - "), std::string::npos)
        << headless().status;
}

namespace {

// A game's file as a followed one sees it: `visible` bytes of it written so far.
struct GrowingFile {
    std::string bytes;
    size_t visible = 0;
    size_t given = 0;
    WatchedFile state = WatchedFile::THERE;
    bool unreadable = false;
};

FollowSource source_of(GrowingFile& f) {
    return FollowSource{[](std::string& into, std::string& error, void* user) {
                            auto* file = static_cast<GrowingFile*>(user);
                            if (file->unreadable) {
                                error = "cannot read it: Input/output error";
                                return false;
                            }
                            into.append(file->bytes, file->given, file->visible - file->given);
                            file->given = file->visible;
                            return true;
                        },
                        [](void*) { return true; },
                        [](uint64_t, void* user) { return static_cast<GrowingFile*>(user)->state; },
                        -1, &f};
}

// Starts following the first `visible` bytes of the file.
bool follow(const HeadlessGame& g, GrowingFile& f, GrowingRecording& growing) {
    std::string error;
    if (!grow_recording(growing, f.bytes.data(), f.visible, error))
        return false;
    f.given = f.visible;
    start_following(g.engine, growing, ViewerSpeed{0, false}, ViewerNotes{}, source_of(f));
    return true;
}

std::vector<std::string> top_rows(const CellBuffer& screen) {
    std::vector<std::string> rows = screen_rows(screen);
    rows.pop_back(); // the bottom line says how the watch ended
    return rows;
}

} // namespace

// A game followed as its file grows, a few hundred bytes at a time whatever its frames, plays in
// step and ends on the game's own last screen once its end is written.
TEST(FollowingAGame, ItKeepsInStepAsTheFileGrowsAndEndsOnTheGamesLastScreen) {
    GrowingFile f;
    f.bytes = recorded_game(4'000) + encode_frame(encode_end(OUTCOME_ABANDONED, 0));
    Recording whole = decoded(f.bytes);
    std::vector<std::string> last;
    {
        HeadlessGame g;
        ReplayCursor c;
        ASSERT_TRUE(replay_all(g.engine, whole, c));
        last = top_rows(g.engine->screen);
    }
    HeadlessGame g(false);
    headless().record_frames = false;
    f.visible = f.bytes.size() / 3;
    GrowingRecording growing;
    ASSERT_TRUE(follow(g, f, growing));
    EXPECT_NE(headless().status.find("Sparkbunnies - following 1x - "), std::string::npos)
        << headless().status;
    for (int pass = 0; pass < 100'000 && !viewer_finished(); ++pass) {
        if (pass % 20 == 0)
            f.visible = std::min(f.bytes.size(), f.visible + 300);
        headless_pass(g.engine);
        uint64_t at = 0;
        ASSERT_FALSE(viewer_diverged(at)) << "at tick " << at;
    }
    ASSERT_TRUE(viewer_finished());
    EXPECT_EQ(follow_end(), FollowEnd::GAME_OVER);
    EXPECT_EQ(follow_end_line("f"), "") << "a game that ended is no fault of the file";
    EXPECT_EQ(top_rows(g.engine->screen), last);
    EXPECT_NE(screen_rows(g.engine->screen).back().find("The game is over: press a key"),
              std::string::npos);
}

// Whatever becomes of the file while the game is watched ends the watch and says what, on the
// screen and, where the file let the watch down, in a line after it.
TEST(FollowingAGame, WhatBecomesOfTheFileEndsTheWatchWithALineSayingSo) {
    const std::string game = recorded_game(2'000);
    struct Case {
        const char* what;
        void (*befall)(GrowingFile& f);
        FollowEnd end;
        const char* screen_line;
        const char* after; // "" for none
    };
    const Case cases[] = {
        {"cut short", [](GrowingFile& f) { f.state = WatchedFile::SHORTER; }, FollowEnd::CUT_SHORT,
         "The file was cut short while watched", "f: cut short while it was watched"},
        {"cut short, and written after the cut by the game's next write",
         [](GrowingFile& f) {
             f.state = WatchedFile::SHORTER;
             f.bytes += std::string(40, '\0') + encode_frame(encode_ticks(5));
             f.visible = f.bytes.size();
         },
         FollowEnd::CUT_SHORT, "The file was cut short while watched",
         "f: cut short while it was watched"},
        {"replaced", [](GrowingFile& f) { f.state = WatchedFile::REPLACED; }, FollowEnd::REPLACED,
         "The file was moved away or replaced",
         "f: moved away or replaced while it was watched, before its game ended"},
        {"unreadable", [](GrowingFile& f) { f.unreadable = true; }, FollowEnd::UNREADABLE,
         "The file cannot be read", "f: cannot read it: Input/output error"},
        {"damaged",
         [](GrowingFile& f) {
             std::string frame = encode_frame(encode_ticks(5));
             frame[2] ^= 0x40;
             f.bytes += frame;
             f.visible = f.bytes.size();
         },
         FollowEnd::DAMAGED, "The file is damaged",
         "f: damaged: a frame fails its checksum at byte"},
        {"closed by the player",
         [](GrowingFile& f) {
             f.bytes += encode_frame(encode_close());
             f.visible = f.bytes.size();
         },
         FollowEnd::CLOSED, "The player left the game", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrowingFile f;
        f.bytes = game;
        f.visible = f.bytes.size();
        HeadlessGame g(false);
        headless().record_frames = false;
        GrowingRecording growing;
        ASSERT_TRUE(follow(g, f, growing));
        headless_run_passes(g.engine, 50);
        EXPECT_FALSE(viewer_finished()) << "a game still played is waited for";
        c.befall(f);
        for (int pass = 0; pass < 1'000 && !viewer_finished(); ++pass)
            headless_pass(g.engine);
        ASSERT_TRUE(viewer_finished());
        EXPECT_EQ(follow_end(), c.end);
        EXPECT_NE(screen_rows(g.engine->screen).back().find(c.screen_line), std::string::npos)
            << screen_rows(g.engine->screen).back();
        EXPECT_EQ(follow_end_line("f").rfind(c.after, 0), 0u) << follow_end_line("f");
        EXPECT_EQ(follow_end_line("f").empty(), c.after[0] == '\0');
        press(KEY_SPACE);
        headless_pass(g.engine);
        EXPECT_FALSE(watching(g.engine)) << "a key leaves";
    }
}

// A watcher that fell behind (paused while the game went on) catches up at twice the speed, down
// to about a second behind the file, and then plays at the game's own speed.
TEST(FollowingAGame, AWatcherThatFellBehindCatchesUpAtTwiceTheSpeed) {
    GrowingFile f;
    f.bytes = recorded_game(3'000);
    const Recording whole = decoded(f.bytes);
    f.visible = f.bytes.size() / 4;
    HeadlessGame g(false);
    headless().record_frames = false;
    GrowingRecording growing;
    ASSERT_TRUE(follow(g, f, growing));
    const uint64_t from = growing.recording.ticks;
    press(KEY_SPACE);
    headless_pass(g.engine);
    f.visible = f.bytes.size();
    headless_run_passes(g.engine, 5);
    ASSERT_EQ(growing.recording.ticks, whole.ticks) << "what was written while paused is kept";
    press(KEY_SPACE);
    // The replay's frame ticks, as the verifying journal counts them.
    uint64_t passes = 0;
    while (passes < 100'000 && journal_ticks() < whole.ticks) {
        headless_pass(g.engine);
        ++passes;
    }
    const uint64_t behind = whole.ticks - from;
    ASSERT_GT(behind, 4 * JOURNAL_FLUSH_TICKS);
    EXPECT_LT(passes, behind * 3 / 4) << "behind by " << behind << " ticks";
    EXPECT_GE(passes, (behind - JOURNAL_FLUSH_TICKS) / 2) << "no faster than twice the speed";
    EXPECT_FALSE(viewer_finished()) << "a game still played is waited for";
}
