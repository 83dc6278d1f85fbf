// What recording and replaying cost: a whole recorded game replayed headless (the work behind
// continuing a saved game; an hour of play is 225,000 frame ticks), a saved game continued as
// the program does, and a battle tick with and without the journal writing to a real file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "autoplayer/autoplayer.h"
#include "battle/battle.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "recording.h"
#include "scenes/title.h"
#include "session/export.h"
#include "session/journal.h"
#include "session/replay.h"
#include "session/save_files.h"
#include "session/saved_game.h"
#include "session/verify.h"

namespace {

// The play-through test's seed: the computer player wins the whole game on it.
constexpr uint32_t WHOLE_GAME_SEED = 42;
constexpr uint64_t WHOLE_GAME_PASS_LIMIT = 3'000'000;
// A frame tick every 16 ms pass.
constexpr double TICKS_PER_HOUR = 3600.0 * 1000.0 / 16.0;

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

// The computer player's whole won game, recorded once.
const Recording& whole_game() {
    static Recording r;
    static bool made = false;
    if (made)
        return r;
    std::string bytes;
    Engine* engine = start_headless_game();
    headless().record_frames = false;
    journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
    autoplayer_set_seed(WHOLE_GAME_SEED);
    autoplay(engine, WHOLE_GAME_PASS_LIMIT);
    journal_stop();
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    end_headless_game(engine);
    decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    made = true;
    return r;
}

void BM_replay_whole_game(benchmark::State& state) {
    const Recording& r = whole_game();
    Engine* engine = start_headless_game();
    headless().record_frames = false;
    bool ok = true;
    for (auto _ : state) {
        ReplayCursor c;
        ok = replay_all(engine, r, c) && ok;
    }
    end_headless_game(engine);
    if (!ok)
        state.SkipWithError("the replay diverged");
    const double ticks = double(r.ticks);
    state.counters["ticks"] = ticks;
    state.counters["ticks_per_second"] =
        benchmark::Counter(ticks * double(state.iterations()), benchmark::Counter::kIsRate);
    // Time per replayed tick times an hour of them: what continuing an hour-long game takes.
    state.counters["one_hour"] =
        benchmark::Counter(ticks / TICKS_PER_HOUR, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_replay_whole_game)->Unit(benchmark::kMillisecond);

// What --verify does with the whole won game: a replay that draws nothing and checks every hash.
void BM_verify_whole_game(benchmark::State& state) {
    const Recording& r = whole_game();
    bool ok = true;
    for (auto _ : state)
        ok = verify_recording(r).in_step && ok;
    if (!ok)
        state.SkipWithError("the replay diverged");
    state.counters["ticks"] = double(r.ticks);
}
BENCHMARK(BM_verify_whole_game)->Unit(benchmark::kMillisecond);

// Where the game of seed 42 is left, a few seconds before it is won (115,481 ticks).
constexpr uint64_t SAVED_GAME_TICKS = 115'000;

bool saved_game_long_enough() {
    return journal_ticks() >= SAVED_GAME_TICKS;
}

// The whole game of seed 42 saved as it is played, left a few seconds before it is won: the save
// file of a game in progress of half an hour.
const std::string& saved_whole_game() {
    static std::string bytes;
    if (!bytes.empty())
        return bytes;
    Engine* engine = start_headless_game();
    headless().record_frames = false;
    journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
    autoplayer_set_seed(WHOLE_GAME_SEED);
    autoplay(engine, WHOLE_GAME_PASS_LIMIT, saved_game_long_enough);
    journal_stop();
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    end_headless_game(engine);
    return bytes;
}

// Continuing that game as the program does, from a fresh start: saving begun (the save read and
// decoded), the title shown, then Enter (the game replayed unseen, its last screen drawn and
// shown, the save opened for appending). Each pass starts from the same file.
void BM_continue_saved_game(benchmark::State& state) {
    const std::string& bytes = saved_whole_game();
    Recording r;
    decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / "sparkbunnies-bench-continue";
    std::filesystem::remove_all(home);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
    const std::filesystem::path folder = home / "state" / "sparkbunnies";
    std::filesystem::create_directories(folder);
    bool continued = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream out(folder / "saved-game.sbrec", std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        Engine* engine = start_headless_game(false);
        headless().record_frames = false;
        state.ResumeTiming();
        saving_begin(engine);
        journal_attach(engine);
        start_game(engine);
        headless_run_passes(engine, 2);
        headless().input.push_back(key_event(KEY_ENTER, 1));
        headless().input.push_back(key_event(KEY_ENTER, 0));
        headless_pass(engine);
        state.PauseTiming();
        continued = continued && journal_recording() && journal_ticks() == r.ticks;
        end_headless_game(engine);
        saving_farewell();
        journal_set_sink(JournalSink{});
        set_title_save(TitleSave{});
        state.ResumeTiming();
    }
    std::filesystem::remove_all(home);
    if (!continued)
        state.SkipWithError("the saved game did not continue");
    const double ticks = double(r.ticks);
    state.counters["ticks"] = ticks;
    state.counters["save_bytes"] = double(bytes.size());
    state.counters["one_hour"] =
        benchmark::Counter(ticks / TICKS_PER_HOUR, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_continue_saved_game)->Unit(benchmark::kMillisecond);

bool count_bytes(const char*, size_t size, void* user) {
    *static_cast<uint64_t*>(user) += size;
    return true;
}

// What --export does with it: every screen drawn and encoded, to a sink that only counts.
void BM_export_whole_game(benchmark::State& state) {
    const Recording& r = whole_game();
    uint64_t bytes = 0;
    uint64_t at = 0;
    bool ok = true;
    for (auto _ : state) {
        bytes = 0;
        ok = export_recording(r, ExportFormat::ASCIICAST, {count_bytes, &bytes}, at) ==
                 ExportEnd::DONE &&
             ok;
    }
    if (!ok)
        state.SkipWithError("the export went out of step");
    state.counters["asciicast_bytes"] = double(bytes);
}
BENCHMARK(BM_export_whole_game)->Unit(benchmark::kMillisecond);

// The journal's sink as a save: a real private file, appended to and synced as the game does.
struct FileSink {
    SaveFile* file = nullptr;
    std::string path;
    FileSink() {
        path = (std::filesystem::temp_directory_path() / "sparkbunnies-bench.sbrec").string();
        std::string error;
        // A new game's file, as the save makes it; one a killed run left behind goes first.
        std::filesystem::remove(path);
        file = create_for_append(path, error);
    }
    ~FileSink() {
        close_file(file);
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    static bool write(const char* data, size_t size, void* user) {
        std::string error;
        return append_to(static_cast<FileSink*>(user)->file, data, size, error);
    }
    // A sync a real second at most, however fast the ticks come here (the journal asks once a
    // second of the game's clock, which runs a pass a tick here), on the file's thread as the
    // game's save asks for it.
    static bool sync(bool, void* user) {
        SaveFile* file = static_cast<FileSink*>(user)->file;
        if (!sync_due(file))
            return false;
        std::string error;
        start_sync(file, error);
        return true;
    }
};

// A frame tick of a battle as the run loop makes it: not journaled (0), journaled to a file and
// synced once a second (1), journaled to a file without syncing (2), and synced once a second
// with every tick written as it ends, as the Windows save is (3).
void BM_battle_frame_tick(benchmark::State& state) {
    const int64_t journal = state.range(0);
    FileSink sink;
    Engine* engine = start_headless_game();
    headless().record_frames = false;
    if (journal)
        journal_set_sink(
            JournalSink{FileSink::write, journal != 2 ? FileSink::sync : nullptr, nullptr, &sink});
    journal_write_every_tick(journal == 3);
    autoplayer_set_seed(BENCH_SEED);
    autoplay(engine, WHOLE_GAME_PASS_LIMIT, in_battle);
    for (auto _ : state) {
        headless().clock_ms += SLEEP_MS;
        frame_tick(nullptr);
        // The frame timer re-arms itself in a free slot; the loop would fire and free it.
        for (Timer& t : engine->timers)
            t.callback = nullptr;
        if (!in_battle()) {
            state.PauseTiming();
            autoplay(engine, WHOLE_GAME_PASS_LIMIT, in_battle);
            state.ResumeTiming();
        }
    }
    journal_stop();
    journal_write_every_tick(false);
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    end_headless_game(engine);
}
BENCHMARK(BM_battle_frame_tick)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("journal");

} // namespace

BENCHMARK_MAIN();
