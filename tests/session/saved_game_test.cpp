// Saving headless, with the state and data folders in a folder of the test's own: a game is kept
// in a private file as it is played and continued from the title; finished and abandoned games
// go to the recordings; a damaged save is set aside; a failing disk is told once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "battle/outcome.h"
#include "engine/engine.h"
#include "game/daily.h"
#include "game/game_state.h"
#include "game/state_hash.h"
#include "scenes/scene.h"
#include "scenes/title.h"
#include "session/game_list.h"
#include "session/journal.h"
#include "session/save_files.h"
#include "session/saved_game.h"
#include "support/private_home.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

struct Saving : ::testing::Test {
    fs::path root;
    fs::path state;
    fs::path recordings;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        use(fs::path(std::getenv("HOME")) / (std::string("saving-") + info->name()));
    }
    // A home of its own, for each case of a table.
    void use(const fs::path& folder) {
        root = folder;
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
        state = root / "state" / "sparkbunnies";
        recordings = root / "share" / "sparkbunnies" / "recordings";
    }
    void TearDown() override {
        set_calendar_clock(nullptr);
        forget_chosen_seed();
        set_title_save(TitleSave{});
        journal_set_sink(JournalSink{});
    }

    fs::path save() const {
        return state / "saved-game.sbrec";
    }

    // The program's run as main makes it, headless; the farewell it ends with.
    struct Run {
        Engine* engine;
        explicit Run() : engine(start_headless_game(false)) {
            headless().record_frames = false;
            saving_begin(engine);
            journal_attach(engine);
            start_game(engine);
            headless_run_passes(engine, 2);
        }
        std::string end() {
            end_headless_game(engine);
            engine = nullptr;
            return saving_farewell();
        }
        ~Run() {
            if (engine)
                end();
        }
        void tap(KeyCode k) {
            headless().input.push_back(key_event(k, 1));
            headless().input.push_back(key_event(k, 0));
            headless_run_passes(engine, 2);
        }
        std::string row(int y) const {
            return screen_rows(engine->screen)[size_t(y)];
        }
        // The title offers the saved game: its prompt says Enter continues it.
        bool offers_save() const {
            return row(18).substr(51, 25) == "[Press Enter to continue]";
        }
    };

    std::vector<fs::path> kept() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(recordings, ec))
            files.push_back(f.path());
        return files;
    }
};

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return unsigned(st.st_mode & 0777);
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

Recording read(const fs::path& p) {
    Recording r;
    std::string error;
    EXPECT_TRUE(load_recording(p.string(), r, error)) << error;
    return r;
}

TEST_F(Saving, ALostGameIsKeptAsARecordingNamedByItsStartAndSeed) {
    Run run;
    autoplayer_set_seed(1);
    const PlayResult r = autoplay(run.engine, 3'000'000);
    ASSERT_EQ(r.battles_lost, 1);
    EXPECT_TRUE(fs::exists(save()));
    EXPECT_EQ(mode_of(state), 0700u);
    EXPECT_EQ(mode_of(save()), 0600u);
    run.tap(KEY_ENTER); // the lost box: back to the title
    ASSERT_EQ(game.current_scene.id, SCENE_TITLE);
    EXPECT_FALSE(fs::exists(save()));
    const std::vector<fs::path> files = kept();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("-seed-1.sbrec"), std::string::npos) << files[0];
    EXPECT_EQ(mode_of(files[0]), 0600u);
    EXPECT_EQ(read(files[0]).outcome, OUTCOME_LOST);
    EXPECT_EQ(run.end().find("your game is saved"), std::string::npos);
}

// The one thing the game shares, and only when the player let a group into its folder: the
// group may read the game in progress to watch it; never write it, never anything else there.
TEST_F(Saving, ANewGamesSaveIsReadableByTheGroupTheFolderLetsIn) {
    const struct {
        unsigned folder;
        unsigned save;
    } cases[] = {{0700, 0600}, {0710, 0640}, {0750, 0640}, {0701, 0600}, {0740, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        use(root);
        fs::create_directories(state);
        fs::permissions(state, fs::perms(c.folder));
        Run run;
        run.tap(KEY_ENTER);
        ASSERT_TRUE(fs::exists(save()));
        EXPECT_EQ(mode_of(save()), c.save);
        EXPECT_EQ(mode_of(state), c.folder) << "the player's folder is left as it is";
    }
}

TEST_F(Saving, AGameLeftInTheMiddleContinuesFromTheTitleOnTheScreenItWasLeft) {
    std::vector<std::string> left;
    uint8_t scene = 0;
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 20'000);
        left = screen_rows(run.engine->screen);
        scene = game.current_scene.id;
        const std::string farewell = run.end();
        EXPECT_NE(farewell.find("your game is saved in " + save().string()), std::string::npos)
            << farewell;
        EXPECT_NE(farewell.find("press Enter to continue it"), std::string::npos);
    }
    Run run;
    // Which game Enter continues: its seed, how deep and how long it went, when it began.
    EXPECT_EQ(run.row(20).substr(47), "Saved: seed 42" + std::string(19, ' '));
    EXPECT_EQ(run.row(21).substr(47, 26), "on Cave II, played 0:05:19");
    EXPECT_EQ(run.row(22).substr(47, 6), "begun ");
    EXPECT_EQ(run.row(23).substr(47, 27), "N then Y starts a new game.");
    headless().input.push_back(key_event(KEY_ENTER, 1));
    headless().input.push_back(key_event(KEY_ENTER, 0));
    headless_pass(run.engine);
    EXPECT_EQ(game.current_scene.id, scene);
    EXPECT_EQ(screen_rows(run.engine->screen), left);
    for (int k = 0; k < KEY_COUNT; ++k)
        EXPECT_EQ(run.engine->input.key_down[k], 0) << "key " << k << " is let go";
    EXPECT_TRUE(kept().empty());
}

// Leaving at the title with a game saved reminds of it; once taken up, the usual lines say it.
TEST_F(Saving, QuittingAtTheTitleWithAGameSavedRemindsOfIt) {
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 5'000);
        run.end();
    }
    {
        Run run;
        const std::string farewell = run.end();
        EXPECT_TRUE(contains(farewell, "a game is still saved in " + save().string())) << farewell;
        EXPECT_TRUE(contains(farewell, "\nsparkbunnies: Saved: seed 42, on ")) << farewell;
        EXPECT_TRUE(contains(farewell, "press Enter to continue it")) << farewell;
    }
    Run run;
    run.tap(KEY_ENTER);
    const std::string farewell = run.end();
    EXPECT_FALSE(contains(farewell, "still saved")) << farewell;
    EXPECT_TRUE(contains(farewell, "your game is saved in")) << farewell;
}

// Ticks that drew nothing are still owed to the file when the program ends: the close comes
// after them, stamped with every tick the game ran.
TEST_F(Saving, TheCloseIsStampedAfterTheTicksThatDrewNothing) {
    {
        Run run;
        run.tap(KEY_ENTER);
        for (int i = 0; i < 3; ++i)
            journal_frame_ticked();
        run.end();
    }
    Recording saved;
    std::string error;
    ASSERT_TRUE(load_recording(save().string(), saved, error)) << error;
    ASSERT_FALSE(saved.steps.empty());
    EXPECT_EQ(saved.steps.back().kind, RECORD_CLOSE);
    EXPECT_EQ(saved.steps.back().tick, saved.ticks);
}

// A continued game is saved on in the same file, so it can be left and continued again.
TEST_F(Saving, AContinuedGameLeftAgainContinuesAgain) {
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 8'000);
        run.end();
    }
    std::vector<std::string> left;
    {
        Run run;
        run.tap(KEY_ENTER);
        autoplay(run.engine, 8'000);
        left = screen_rows(run.engine->screen);
        run.end();
    }
    Run run;
    headless().input.push_back(key_event(KEY_ENTER, 1));
    headless().input.push_back(key_event(KEY_ENTER, 0));
    headless_pass(run.engine);
    EXPECT_NE(game.current_scene.id, SCENE_TITLE);
    EXPECT_EQ(screen_rows(run.engine->screen), left);
}

SceneId wanted_scene = SCENE_NONE;

// Continuing shows the replayed screen without drawing it again, so the save of a game left at
// once ends on a present that drew nothing; continued again, the game is on that screen still,
// in a scene that covers the screen, in the won battle's pay-out drawn over one, or under the
// encyclopedia opened over it before leaving.
TEST_F(Saving, AGameContinuedAndLeftAtOnceContinuesAgainOnTheSameScreen) {
    struct Case {
        const char* name;
        SceneId left_in;
        bool encyclopedia;
    };
    const Case cases[] = {
        {"cave", SCENE_WORLD, false},
        {"battle", SCENE_BATTLE, false},
        {"pay-out", SCENE_WON, false},
        {"encyclopedia", SCENE_BATTLE, true},
    };
    const fs::path home = root;
    for (const Case& c : cases) {
        use(home / c.name);
        {
            Run run;
            autoplayer_set_seed(42);
            wanted_scene = c.left_in;
            autoplay(run.engine, 20'000, [] { return game.current_scene.id == wanted_scene; });
            ASSERT_EQ(game.current_scene.id, c.left_in) << c.name;
            headless_run_passes(run.engine, 3);
            run.end();
        }
        std::vector<std::string> shown;
        {
            Run run;
            run.tap(KEY_ENTER);
            if (c.encyclopedia)
                run.tap(KEY_H);
            shown = screen_rows(run.engine->screen);
            run.end();
        }
        Run run;
        run.tap(KEY_ENTER);
        EXPECT_EQ(game.current_scene.id, c.encyclopedia ? SCENE_ENCYCLOPEDIA : c.left_in) << c.name;
        EXPECT_EQ(screen_rows(run.engine->screen), shown) << c.name;
    }
}

TEST_F(Saving, NThenYAbandonsTheSavedGameToTheRecordingsAndAnythingElseKeepsIt) {
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 5'000);
        run.end();
    }
    Run run;
    run.tap(KEY_N);
    EXPECT_EQ(run.row(20).substr(47, 31), "Start a new game? The saved one");
    run.tap(KEY_ESCAPE);
    EXPECT_TRUE(run.offers_save());
    run.tap(KEY_Y);
    EXPECT_EQ(game.current_scene.id, SCENE_TITLE) << "Y alone does nothing";
    run.tap(KEY_N);
    autoplayer_set_seed(7);
    run.tap(KEY_Y);
    EXPECT_EQ(game.current_scene.id, SCENE_WORLD);
    EXPECT_EQ(game.game_seed, 7u);
    const std::vector<fs::path> files = kept();
    ASSERT_EQ(files.size(), 1u);
    const Recording r = read(files[0]);
    EXPECT_EQ(r.outcome, OUTCOME_ABANDONED);
    EXPECT_EQ(r.start.seed, 42u);
    EXPECT_EQ(read(save()).start.seed, 7u) << "the new game is saved in its place";
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Where each frame of a format 2 save begins, and where the last ends.
std::vector<size_t> frame_starts(const std::string& file, size_t header_size) {
    std::vector<size_t> starts;
    size_t at = header_size;
    while (at < file.size()) {
        starts.push_back(at);
        uint64_t n = 0;
        int shift = 0;
        while (uint8_t(file[at]) & 0x80) {
            n |= uint64_t(uint8_t(file[at++]) & 0x7f) << shift;
            shift += 7;
        }
        n |= uint64_t(uint8_t(file[at++])) << shift;
        at += size_t(n) + CHECKSUM_SIZE;
    }
    starts.push_back(file.size());
    return starts;
}

// Whatever a crash leaves of a save (any prefix of its writes, with zeros or garbage where the
// last unsynced ones were) starts, offers the game (or nothing, cut inside its header) and
// continues it; what was dropped is told.
TEST_F(Saving, EveryPrefixOfASaveContinuesWhateverACrashLeftAfterIt) {
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 6'000);
        run.end();
    }
    const std::string file = bytes_of(save());
    const Recording whole = read(save());
    const size_t header = encode_header(whole.program_version, whole.start).size();
    const std::vector<size_t> starts = frame_starts(file, header);
    ASSERT_GT(starts.size(), 20u);
    struct Cut {
        size_t at;
        std::string tail;
    };
    std::vector<Cut> cuts = {{0, ""},
                             {5, ""},
                             {header - 1, ""},
                             {0, std::string(8192, '\0')},
                             {5, std::string(4096, '\0')},
                             {header - 1, std::string(4096, '\0')}};
    for (size_t k = 0; k < starts.size(); k += starts.size() / 8) {
        cuts.push_back({starts[k], ""});
        cuts.push_back({starts[k], std::string(4096, '\0')});
        cuts.push_back({starts[k] + 2, "\x7f garbage \xff"});
    }
    cuts.push_back({file.size(), std::string(5000, '\0')});
    for (const Cut& cut : cuts) {
        const std::string what = "cut at " + std::to_string(cut.at) + " of " +
                                 std::to_string(file.size()) + " and " +
                                 std::to_string(cut.tail.size()) + " bytes after";
        fs::remove_all(root);
        write_bytes(save(), file.substr(0, cut.at) + cut.tail);
        Run run;
        const bool a_game = cut.at >= header;
        EXPECT_EQ(run.offers_save(), a_game) << what;
        run.tap(KEY_ENTER);
        EXPECT_NE(game.current_scene.id, SCENE_TITLE) << what;
        EXPECT_FALSE(fs::exists(save().string() + ".damaged")) << what;
        const std::string farewell = run.end();
        const bool torn = a_game && (!cut.tail.empty() || std::find(starts.begin(), starts.end(),
                                                                    cut.at) == starts.end());
        EXPECT_EQ(farewell.find("bytes were torn") != std::string::npos, torn)
            << what << ": " << farewell;
        EXPECT_NE(farewell.find("your game is saved"), std::string::npos) << what;
        EXPECT_EQ(read(save()).start.seed, a_game ? 42u : game.game_seed) << what;
    }
}

// A save whose last write held a step that changed the scene but not the hash after it (as the
// versions that wrote the two apart could leave it) continues in that scene, and the hash it
// lacked is written, so it continues again.
TEST_F(Saving, ASaveTornBeforeTheHashOfItsSceneChangeContinuesAndContinuesAgain) {
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 6'000);
        run.end();
    }
    const std::string file = bytes_of(save());
    const Recording whole = read(save());
    const size_t header = encode_header(whole.program_version, whole.start).size();
    const std::vector<size_t> starts = frame_starts(file, header);
    const size_t hash_size = encode_hash(0, 0).size();
    int tried = 0;
    for (size_t k = 1; k + 1 < starts.size() && tried < 3; ++k) {
        const size_t end = starts[k + 1];
        const size_t records_end = end - CHECKSUM_SIZE;
        if (records_end - starts[k] < hash_size + 3 || file[records_end - hash_size] != 'H')
            continue;
        Recording up_to;
        std::string error;
        write_bytes(save(), file.substr(0, end));
        if (!load_recording(save().string(), up_to, error) ||
            up_to.steps.back().kind != RECORD_HASH)
            continue;
        const uint8_t scene = up_to.steps.back().scene;
        // The frame again without its hash.
        size_t records_at = starts[k];
        while (uint8_t(file[records_at]) & 0x80)
            ++records_at;
        ++records_at;
        const std::string records = file.substr(records_at, records_end - hash_size - records_at);
        fs::remove_all(root);
        write_bytes(save(), file.substr(0, starts[k]) + encode_frame(records));
        ++tried;
        for (int again = 0; again < 2; ++again) {
            Run run;
            ASSERT_TRUE(run.offers_save()) << k << again;
            run.tap(KEY_ENTER);
            EXPECT_EQ(game.current_scene.id, scene) << k << " " << again;
            EXPECT_FALSE(fs::exists(save().string() + ".damaged")) << k << " " << again;
            run.end();
        }
    }
    EXPECT_EQ(tried, 3);
}

// A save of format 1, as the versions before framing wrote it, continues, and is saved on in
// its own format, so it continues again.
TEST_F(Saving, ASaveOfFormatOneContinuesAndIsSavedOnInItsFormat) {
    const std::string fixture =
        bytes_of(fs::path(SPARKBUNNIES_TEST_DATA) / "recordings" / "terminal-battle.sbrec");
    ASSERT_EQ(uint8_t(fixture[RECORDING_MAGIC_SIZE]), RECORDING_FORMAT_UNFRAMED);
    write_bytes(save(), fixture);
    const uint64_t ticks = read(save()).ticks;
    for (int again = 0; again < 2; ++again) {
        Run run;
        ASSERT_TRUE(run.offers_save()) << again;
        run.tap(KEY_ENTER);
        EXPECT_NE(game.current_scene.id, SCENE_TITLE) << again;
        run.tap(KEY_SPACE);
        run.end();
        EXPECT_FALSE(fs::exists(save().string() + ".damaged")) << again;
        const Recording r = read(save());
        EXPECT_EQ(r.format, RECORDING_FORMAT_UNFRAMED) << again;
        EXPECT_GT(r.ticks, ticks) << again;
    }
}

// A save written by a newer version is not this version's to judge: it is kept byte for byte,
// the title says why nothing is offered, and this version saves nothing over it.
TEST_F(Saving, ASaveOfANewerFormatIsKeptAsItIsAndTheTitleSaysSo) {
    std::string newer = encode_header("99.0", GameStart{}) + "whatever comes in format 3";
    newer[RECORDING_MAGIC_SIZE] = char(RECORDING_FORMAT + 1);
    write_bytes(save(), newer);
    Run run;
    EXPECT_EQ(run.row(20).substr(47, 31), "A newer version saved the game:");
    run.tap(KEY_ENTER);
    EXPECT_EQ(game.current_scene.id, SCENE_WORLD) << "Enter plays a game, unsaved";
    autoplayer_set_seed(42);
    autoplay(run.engine, 500);
    const std::string farewell = run.end();
    EXPECT_EQ(bytes_of(save()), newer);
    EXPECT_FALSE(fs::exists(save().string() + ".damaged"));
    EXPECT_NE(farewell.find("newer version of the game"), std::string::npos) << farewell;
    EXPECT_EQ(farewell.find("your game is saved"), std::string::npos) << farewell;
}

TEST_F(Saving, ADamagedSaveIsSetAsideNeverDeletedAndTheTitleSaysSo) {
    fs::create_directories(state);
    std::ofstream(save()) << encode_header("1", GameStart{}) + encode_frame("Zgarbage");
    Run run;
    EXPECT_FALSE(fs::exists(save()));
    EXPECT_TRUE(fs::exists(save().string() + ".damaged"));
    EXPECT_EQ(run.row(20).substr(47, 30), "The saved game was damaged and");
    run.tap(KEY_ENTER);
    EXPECT_EQ(game.current_scene.id, SCENE_WORLD) << "Enter starts a new game";
    const std::string farewell = run.end();
    EXPECT_NE(farewell.find("sparkbunnies: " + save().string() + ": damaged: an unknown record"),
              std::string::npos)
        << farewell;
    EXPECT_NE(farewell.find("set aside as " + save().string() + ".damaged"), std::string::npos);
}

// A crash between the creation of a new game's file and its first write leaves it empty: no game
// to offer, and the name is free for the next one.
TEST_F(Saving, AnEmptySaveIsNoGameAndTheNextGameTakesItsName) {
    fs::create_directories(state);
    std::ofstream{save()};
    Run run;
    EXPECT_EQ(run.row(20).find("saved"), std::string::npos) << run.row(20);
    EXPECT_FALSE(fs::exists(save().string() + ".damaged"));
    run.tap(KEY_ENTER);
    EXPECT_EQ(game.current_scene.id, SCENE_WORLD);
    const std::string farewell = run.end();
    EXPECT_TRUE(contains(farewell, "your game is saved in " + save().string())) << farewell;
}

// A disk full as a game begins (here a file size limit that lets none or part of the header
// in) leaves no save behind: no empty or headless file for the next start to puzzle over.
TEST_F(Saving, ADiskFullAsAGameBeginsLeavesNoSave) {
    for (const rlim_t limit : {rlim_t(0), rlim_t(10)}) {
        use(root / ("limit-" + std::to_string(limit)));
        Run run;
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        run.tap(KEY_ENTER);
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(game.current_scene.id, SCENE_WORLD) << "the game goes on";
        EXPECT_FALSE(fs::exists(save())) << limit;
        const std::string farewell = run.end();
        EXPECT_TRUE(contains(farewell, "could not be saved")) << farewell;
        EXPECT_FALSE(fs::exists(save())) << limit;
    }
}

// A save that reads well but is not the game it claims (here its seed is changed) goes astray
// as it replays: it is set aside and the title comes back, never a wrong game.
TEST_F(Saving, ASaveThatGoesAstrayAsItReplaysIsSetAsideAndTheTitleComesBack) {
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 5'000);
        run.end();
    }
    std::string bytes;
    {
        std::ifstream in(save(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    GameStart start = read(save()).start;
    start.seed ^= 1;
    const std::string header = encode_header(SPARKBUNNIES_VERSION, start);
    bytes.replace(0, header.size(), header);
    std::ofstream(save(), std::ios::binary | std::ios::trunc) << bytes;
    Run run;
    EXPECT_TRUE(run.offers_save());
    run.tap(KEY_ENTER);
    EXPECT_EQ(game.current_scene.id, SCENE_TITLE);
    EXPECT_EQ(run.row(20).substr(47, 30), "The saved game was damaged and");
    EXPECT_FALSE(fs::exists(save()));
    EXPECT_TRUE(fs::exists(save().string() + ".damaged"));
    run.tap(KEY_ENTER);
    EXPECT_EQ(game.current_scene.id, SCENE_WORLD) << "a new game starts";
    const std::string farewell = run.end();
    EXPECT_NE(farewell.find("it does not replay (it goes astray at frame tick 0)"),
              std::string::npos)
        << farewell;
}

// Past a file size limit (ulimit -f) every write fails as on a full disk, and the system sends
// SIGXFSZ, which ends a program that does not ignore it.
TEST_F(Saving, AFailingDiskIsToldOnceAndTheGameGoesOnUnsaved) {
    Run run;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    autoplayer_set_seed(42);
    autoplay(run.engine, 3'000);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(game.current_scene.id != SCENE_TITLE, true) << "the game goes on";
    const std::string farewell = run.end();
    EXPECT_NE(farewell.find("File too large"), std::string::npos) << farewell;
    const std::string line = "the game could not be saved (";
    const size_t told = farewell.find(line);
    EXPECT_NE(told, std::string::npos) << farewell;
    EXPECT_EQ(farewell.find("could not be saved", told + line.size()), std::string::npos) << "once";
    EXPECT_EQ(farewell.find("your game is saved"), std::string::npos);
}

// Without the XDG variables the folders are under the home: HOME, or where it is not set the
// account's own home. A HOME that is not there is told on the title and after leaving, and
// never made.
TEST_F(Saving, AHomeThatIsNotThereIsToldAndNotMadeAndAnUnsetOneIsTheAccounts) {
    const std::string old_home = std::getenv("HOME");
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_DATA_HOME");
    const fs::path missing = root / "no-such-home";
    setenv("HOME", missing.c_str(), 1);
    {
        Run run;
        EXPECT_EQ(run.row(20).substr(47, 27), "Games cannot be saved here:");
        const std::string farewell = run.end();
        EXPECT_TRUE(contains(farewell, "the home folder " + missing.string() +
                                           " does not exist: games were not saved"))
            << farewell;
    }
    EXPECT_FALSE(fs::exists(missing));
    unsetenv("HOME");
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(state_folder(), std::string(account->pw_dir) + "/.local/state/sparkbunnies");
    EXPECT_EQ(recordings_folder(),
              std::string(account->pw_dir) + "/.local/share/sparkbunnies/recordings");
    setenv("HOME", old_home.c_str(), 1);
}

std::vector<std::string> statuses_told;

// A disk that fills during play is said while playing, through the status, and once it has room
// again the save catches up: the game is whole, and continues.
TEST_F(Saving, ADiskFullDuringPlayIsToldWhilePlayingAndSavingResumesWithRoom) {
    statuses_told.clear();
    saving_watch_status([](const std::string& status) { statuses_told.push_back(status); });
    {
        Run run;
        autoplayer_set_seed(42);
        run.tap(KEY_ENTER);
        autoplay(run.engine, 500);
        ASSERT_EQ(saving_status(), "");
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit full = before;
        full.rlim_cur = rlim_t(fs::file_size(save()));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        autoplay(run.engine, 1'000);
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(saving_status(), "not saved: file too large");
        autoplay(run.engine, 1'000);
        EXPECT_EQ(saving_status(), "") << "saved again";
        const std::string farewell = run.end();
        EXPECT_TRUE(contains(farewell, "could not be saved (")) << farewell;
        EXPECT_TRUE(contains(farewell, "the whole game was saved after all")) << farewell;
        EXPECT_TRUE(contains(farewell, "your game is saved")) << farewell;
    }
    saving_watch_status(nullptr);
    const std::vector<std::string> want = {"not saved: file too large", ""};
    EXPECT_EQ(statuses_told, want);
    Recording r;
    std::string error;
    ASSERT_TRUE(load_recording(save().string(), r, error)) << error;
    Run again;
    EXPECT_TRUE(again.offers_save());
    again.tap(KEY_ENTER);
    EXPECT_NE(game.current_scene.id, SCENE_TITLE) << "the whole game replays";
    EXPECT_FALSE(fs::exists(save().string() + ".damaged"));
}

// Another process stands for the second copy of the game.
TEST_F(Saving, ALockedFolderIsInUseForAnotherCopyAndStillHeldForThisOne) {
    std::string error;
    bool in_use = false;
    fs::create_directories(root);
    ASSERT_TRUE(lock_folder(root.string(), in_use, error)) << error;
    EXPECT_TRUE(lock_folder(root.string(), in_use, error));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the other copy's lock_folder does: its own open of the lock file.
        const int fd = open((root / "lock").c_str(), O_RDWR);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy got the lock";
}

// Playing into a saved game of seed 42 and leaving it.
void leave_a_saved_game(Saving& t) {
    Saving::Run run;
    autoplayer_set_seed(42);
    autoplay(run.engine, 5'000);
    run.end();
    ASSERT_TRUE(fs::exists(t.save()));
}

// What the line after leaving tells to pass to --seed.
std::string told_seed() {
    const std::string message = last_seed_message();
    const std::string with = "--seed ";
    const size_t at = message.rfind(with);
    EXPECT_NE(at, std::string::npos) << message;
    return at == std::string::npos
               ? ""
               : message.substr(at + with.size(), message.size() - at - with.size() - 1);
}

// The seed a game tells makes that very game again in a run of its own, whatever the run
// that played it did before: set aside a saved game by N then Y, lost a game, won one.
TEST_F(Saving, AGameStartedAfterAnotherReplaysFromItsToldSeedAlone) {
    const struct {
        const char* name;
        bool saved; // a game is saved when the run starts: N then Y sets it aside
        // From the title of the run up to the title the game is started from.
        void (*play)(Run& run);
    } cases[] = {
        {"N then Y over a saved game", true, [](Run&) {}},
        {"after a lost game", false,
         [](Run& run) {
             autoplayer_set_seed(1);
             ASSERT_EQ(autoplay(run.engine, 3'000'000).battles_lost, 1);
             run.tap(KEY_ENTER);
         }},
        {"after a won game", false,
         [](Run& run) {
             autoplayer_set_seed(42);
             ASSERT_TRUE(autoplay(run.engine, 3'000'000).won);
         }},
    };
    for (const auto& c : cases) {
        use(root.parent_path() / (std::string("told-seed-") + std::to_string(&c - cases)));
        std::string seed;
        uint64_t made = 0;
        GameStart start{};
        {
            if (c.saved)
                leave_a_saved_game(*this);
            Run run;
            c.play(run);
            ASSERT_EQ(game.current_scene.id, SCENE_TITLE) << c.name;
            if (c.saved)
                run.tap(KEY_N);
            autoplayer_set_seed(1767225600);
            run.tap(c.saved ? KEY_Y : KEY_ENTER);
            ASSERT_EQ(game.current_scene.id, SCENE_WORLD) << c.name;
            made = game_state_hash();
            start = journal_start();
            seed = told_seed();
        }
        if (c.saved) {
            EXPECT_EQ(seed, "1767225600")
                << "handling the saved game leaves the generator as the run began it";
        }
        uint32_t told = 0, state = 0;
        ASSERT_TRUE(parse_seed_text(seed.c_str(), told, state)) << c.name << ": " << seed;
        EXPECT_EQ(told, start.seed) << c.name;
        EXPECT_EQ(state, start.rng_state) << c.name << ": the state its recording holds";
        // A run of its own, with nothing saved: --seed as told.
        use(root.parent_path() / (std::string("told-seed-again-") + std::to_string(&c - cases)));
        choose_first_seed(told, state);
        Run again;
        again.tap(KEY_ENTER);
        ASSERT_EQ(game.current_scene.id, SCENE_WORLD) << c.name;
        EXPECT_EQ(game_state_hash(), made) << c.name << ": --seed " << seed;
    }
}

// A seed asked for while a game is saved is not dropped: the title says how to start it, under
// its own lines, and N then Y starts it; Enter still continues the saved game.
TEST_F(Saving, ASeedAskedForWhileAGameIsSavedIsToldOnTheTitleAndNThenYStartsIt) {
    leave_a_saved_game(*this);
    for (const bool start_it : {false, true}) {
        choose_first_seed(1767225600, 0x30d7ef2f);
        Run run;
        EXPECT_TRUE(run.offers_save());
        EXPECT_EQ(run.row(23).substr(47, 30), "N then Y starts the seed asked");
        EXPECT_EQ(run.row(24).substr(47, 25), "for: 1767225600:30d7ef2f.");
        if (!start_it) {
            run.tap(KEY_ENTER);
            EXPECT_EQ(game.game_seed, 42u) << "Enter continues the saved game";
            continue;
        }
        run.tap(KEY_N);
        EXPECT_EQ(run.row(23).substr(47, 30), std::string(30, ' ')) << "the question alone";
        run.tap(KEY_Y);
        ASSERT_EQ(game.current_scene.id, SCENE_WORLD);
        EXPECT_EQ(game.game_seed, 1767225600u);
        EXPECT_EQ(journal_start().rng_state, 0x30d7ef2fu);
    }
}

// The calendar clock at noon of 2027-01-04, UTC.
uint32_t a_day_at_noon() {
    return 1799064000;
}

// The day's cave is every game of the run, made as a run's first game is whatever was played
// before it; the title names the day; a game saved of it says so, and N then Y makes it anew.
TEST_F(Saving, TheDailyCaveIsEveryGameOfTheRunAndTheTitleNamesTheDay) {
    set_calendar_clock(a_day_at_noon);
    choose_daily();
    set_calendar_clock(nullptr); // the day is the one of the choice, whenever a game starts
    uint64_t made = 0;
    {
        Run run;
        EXPECT_EQ(run.row(18).substr(51, 22), "[Press Enter to start]");
        EXPECT_EQ(run.row(20).substr(47), "Daily cave of 2027-01-04" + std::string(9, ' '));
        run.tap(KEY_ENTER);
        ASSERT_EQ(game.current_scene.id, SCENE_WORLD);
        EXPECT_EQ(game.game_seed, 20270104u);
        EXPECT_EQ(journal_start().rng_state, RNG_START_STATE);
        made = game_state_hash();
        autoplayer_set_seed(42);
        autoplay(run.engine, 5'000);
        run.end();
    }
    Run run;
    EXPECT_TRUE(run.offers_save());
    EXPECT_EQ(run.row(20).substr(47, 31), "Saved: daily cave of 2027-01-04");
    EXPECT_EQ(run.row(23).substr(47, 30), "N then Y starts the daily cave");
    EXPECT_EQ(run.row(24).substr(47, 14), "of 2027-01-04.");
    run.tap(KEY_N);
    run.tap(KEY_Y);
    ASSERT_EQ(game.current_scene.id, SCENE_WORLD);
    EXPECT_EQ(game.game_seed, 20270104u);
    EXPECT_EQ(journal_start().rng_state, RNG_START_STATE) << "not the state the replay left";
    EXPECT_EQ(game_state_hash(), made);
    run.end();
    const std::vector<GameEntry> games = list_games(recordings.string(), save().string());
    ASSERT_EQ(games.size(), 2u);
    const std::vector<std::string> lines = split_lines(format_game_list(games, false));
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : {lines[1], lines[2]}) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.substr(line.size() - 7), "  daily") << line;
    }
}

// Another game saved: Enter continues it, and the title says that N then Y starts the day's cave.
TEST_F(Saving, ADailyCaveAskedForWhileAnotherGameIsSavedIsToldOnTheTitle) {
    leave_a_saved_game(*this);
    set_calendar_clock(a_day_at_noon);
    choose_daily();
    set_calendar_clock(nullptr); // the day is the one of the choice, whenever a game starts
    Run run;
    EXPECT_EQ(run.row(20).substr(47, 14), "Saved: seed 42");
    EXPECT_EQ(run.row(23).substr(47, 30), "N then Y starts the daily cave");
    EXPECT_EQ(run.row(24).substr(47, 14), "of 2027-01-04.");
    run.tap(KEY_ENTER);
    EXPECT_EQ(game.game_seed, 42u) << "Enter continues the saved game";
}

// The title said the saved game goes to the recordings; where it cannot, it stays the saved game
// and the new one plays unsaved, never over it.
TEST_F(Saving, NThenYKeepsTheOldGameWhereTheRecordingsCannotTakeIt) {
    const struct {
        const char* name;
        // Makes the recordings unusable; false when this system cannot.
        bool (*spoil)(Saving& t);
    } cases[] = {
        {"the data folder is a file",
         [](Saving& t) {
             std::ofstream(t.root / "share") << "not a folder";
             return true;
         }},
        {"the recordings folder is a link",
         [](Saving& t) {
             fs::create_directories(t.root / "elsewhere");
             fs::create_directories(t.recordings.parent_path());
             fs::create_directory_symlink(t.root / "elsewhere", t.recordings);
             return true;
         }},
        {"the recordings folder cannot be written",
         [](Saving& t) {
             fs::create_directories(t.recordings);
             return make_unchangeable(t.recordings);
         }},
    };
    const fs::path base = root;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        use(base / std::to_string(i));
        leave_a_saved_game(*this);
        const std::string before = bytes_of(save());
        if (!cases[i].spoil(*this)) {
            std::printf("skipped: %s (it cannot be had here)\n", cases[i].name);
            continue;
        }
        std::string farewell;
        {
            Run run;
            run.tap(KEY_N);
            autoplayer_set_seed(7);
            run.tap(KEY_Y);
            EXPECT_EQ(game.current_scene.id, SCENE_WORLD) << "the new game plays";
            autoplay(run.engine, 2'000);
            farewell = run.end();
        }
        make_changeable(recordings);
        const std::string after = bytes_of(save());
        EXPECT_TRUE(after.substr(0, before.size()) == before) << "the old game is all there";
        EXPECT_EQ(read(save()).start.seed, 42u);
        EXPECT_TRUE(!fs::exists(root / "elsewhere") || fs::is_empty(root / "elsewhere"));
        EXPECT_TRUE(contains(farewell, "new games are not saved until the recordings folder"))
            << farewell;
        EXPECT_TRUE(
            contains(farewell, "the game in " + save().string() + " cannot go to the recordings ("))
            << farewell;
        EXPECT_FALSE(contains(farewell, "your game is saved")) << farewell;
    }
}

// A crash after the copy of a move between file systems was in place but before the save was
// removed leaves the game twice; the next start keeps one.
TEST_F(Saving, AMoveCutShortAfterItsCopyKeepsTheGameOnce) {
    leave_a_saved_game(*this);
    {
        Run run;
        run.tap(KEY_N);
        run.tap(KEY_Y);
        run.end();
    }
    ASSERT_EQ(kept().size(), 1u);
    fs::remove(save());
    fs::copy_file(kept()[0], save());
    Run run;
    EXPECT_FALSE(fs::exists(save()));
    EXPECT_EQ(kept().size(), 1u);
    EXPECT_FALSE(run.offers_save()) << "nothing to continue";
}

// On another file system the move is a copy: whole, synced and renamed into place before the
// save is removed.
TEST_F(Saving, AGameMovedToAnotherFileSystemArrivesWhole) {
    std::string other = "/dev/shm/sparkbunnies-test-XXXXXX";
    struct stat here {
    }, there{};
    if (!mkdtemp(other.data()) || stat(root.c_str(), &here) != 0 ||
        stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    leave_a_saved_game(*this);
    const std::string before = bytes_of(save());
    setenv("XDG_DATA_HOME", other.c_str(), 1);
    recordings = fs::path(other) / "sparkbunnies" / "recordings";
    {
        Run run;
        run.tap(KEY_N);
        run.tap(KEY_Y);
        run.end();
    }
    const std::vector<fs::path> files = kept();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(bytes_of(files[0]).substr(0, before.size()) == before);
    EXPECT_EQ(read(files[0]).outcome, OUTCOME_ABANDONED);
    EXPECT_EQ(mode_of(files[0]), 0600u);
    fs::remove_all(other);
}

TEST_F(Saving, AFinishedGameThatCannotBeMovedStaysAndIsMovedOnceItCan) {
    {
        Run run;
        autoplayer_set_seed(1);
        ASSERT_EQ(autoplay(run.engine, 3'000'000).battles_lost, 1);
        std::ofstream(root / "share") << "not a folder";
        run.tap(KEY_ENTER); // the lost box: back to the title
        ASSERT_EQ(game.current_scene.id, SCENE_TITLE);
        EXPECT_EQ(read(save()).outcome, OUTCOME_LOST) << "still there";
        run.tap(KEY_ENTER);
        autoplay(run.engine, 2'000);
        const std::string farewell = run.end();
        EXPECT_TRUE(contains(farewell, "cannot go to the recordings (")) << farewell;
        EXPECT_EQ(read(save()).outcome, OUTCOME_LOST) << "no new game over it";
    }
    {
        Run run;
        EXPECT_EQ(run.row(20).substr(47, 28), "The save cannot be used now:");
        run.end();
    }
    fs::remove(root / "share");
    Run run;
    EXPECT_FALSE(fs::exists(save()));
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(read(kept()[0]).outcome, OUTCOME_LOST);
}

TEST_F(Saving, ADamagedSaveThatCannotBeSetAsideStaysAndTheTitleSaysSo) {
    fs::create_directories(state);
    const std::string damaged = encode_header("1", GameStart{}) + encode_frame("Zgarbage");
    std::ofstream(save()) << damaged;
    std::ofstream(state / "lock") << "";
    if (!make_unchangeable(state))
        GTEST_SKIP() << "no folder can be made unchangeable here";
    std::string farewell;
    {
        Run run;
        EXPECT_EQ(run.row(20).substr(47, 29), "The saved game is damaged and");
        EXPECT_EQ(run.row(21).substr(47, 29), "stays: this one is not saved.");
        run.tap(KEY_ENTER);
        EXPECT_EQ(game.current_scene.id, SCENE_WORLD) << "Enter starts a new game";
        autoplay(run.engine, 2'000);
        farewell = run.end();
    }
    make_changeable(state);
    EXPECT_EQ(bytes_of(save()), damaged);
    EXPECT_TRUE(contains(farewell, "it could not be set aside")) << farewell;
    EXPECT_FALSE(contains(farewell, "your game is saved")) << farewell;
}

// A named pipe never sends a byte: opened as a file is, it would wait for good.
TEST_F(Saving, ANamedPipeOrAFolderIsNeverWaitedOnNorWrittenTo) {
    fs::create_directories(state);
    ASSERT_EQ(mkfifo(save().c_str(), 0600), 0);
    alarm(60); // a hang ends the test rather than the test run
    {
        Run run;
        EXPECT_EQ(run.row(20).substr(47, 28), "The save cannot be used now:");
        run.tap(KEY_ENTER);
        EXPECT_EQ(game.current_scene.id, SCENE_WORLD);
        autoplay(run.engine, 2'000);
        const std::string farewell = run.end();
        EXPECT_TRUE(contains(farewell, save().string() + ": it is a named pipe")) << farewell;
        EXPECT_FALSE(contains(farewell, "your game is saved")) << farewell;
    }
    EXPECT_TRUE(fs::is_fifo(save()));
    fs::create_directories(root / "folder.sbrec");
    const struct {
        fs::path file;
        const char* error;
    } cases[] = {{save(), "it is a named pipe, not a file the game wrote"},
                 {root / "folder.sbrec", "it is a folder, not a file the game wrote"},
                 {root / "missing.sbrec", "cannot open it: No such file or directory"}};
    for (const auto& c : cases) {
        Recording r;
        std::string error;
        EXPECT_FALSE(load_recording(c.file.string(), r, error)) << c.file;
        EXPECT_EQ(error, c.error);
    }
    alarm(0);
}

// The game creates nothing through a link, dangling or not, and writes through none.
TEST_F(Saving, NothingIsWrittenThroughALinkInTheGamesFolders) {
    const struct {
        const char* name;
        const char* link; // in the state folder
        bool target_exists;
        const char* told;
    } cases[] = {
        {"a dangling link as the save", "saved-game.sbrec", false, "is a link"},
        {"a link to a file as the save", "saved-game.sbrec", true, "is a link"},
        {"a dangling link as the lock", "lock", false, "cannot open"},
    };
    const fs::path base = root;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        use(base / std::to_string(i));
        fs::create_directories(state);
        const fs::path target = root / "target";
        if (cases[i].target_exists)
            std::ofstream(target) << "someone's";
        fs::create_symlink(target, state / cases[i].link);
        std::string farewell;
        {
            Run run;
            run.tap(KEY_ENTER);
            autoplay(run.engine, 2'000);
            farewell = run.end();
        }
        EXPECT_TRUE(fs::is_symlink(state / cases[i].link));
        EXPECT_EQ(fs::exists(target), cases[i].target_exists);
        if (cases[i].target_exists) {
            EXPECT_EQ(bytes_of(target), "someone's");
        }
        EXPECT_TRUE(contains(farewell, cases[i].told)) << farewell;
        EXPECT_FALSE(contains(farewell, "your game is saved")) << farewell;
    }
}

// A umask that lets others read would show them where the user keeps what.
TEST_F(Saving, EveryFolderTheGameMakesIsPrivate) {
    setenv("XDG_STATE_HOME", (root / "new" / "above").c_str(), 1);
    const mode_t before = umask(022);
    {
        Run run;
        run.tap(KEY_ENTER);
        run.end();
    }
    umask(before);
    for (const fs::path& p :
         {root / "new", root / "new" / "above", root / "new" / "above" / "sparkbunnies"})
        EXPECT_EQ(mode_of(p), 0700u) << p;
}

// With no file descriptor to spare a good save cannot be read: the system's words are told, the
// save stays as it is, and nothing is saved over it.
TEST_F(Saving, ASaveThatCannotBeOpenedNowIsToldInTheSystemsWordsAndKept) {
    leave_a_saved_game(*this);
    const std::string before = bytes_of(save());
    const fs::path told = root / "told";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit few{};
        getrlimit(RLIMIT_NOFILE, &few);
        few.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &few);
        // Every descriptor taken (this process holds the lock already).
        std::vector<int> taken;
        for (int fd; (fd = dup(0)) >= 0;)
            taken.push_back(fd);
        std::string out;
        {
            Run run;
            out = run.row(20) + "\n";
            run.tap(KEY_ENTER);
            out += run.end();
        }
        for (const int fd : taken)
            close(fd);
        std::ofstream(told) << out;
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string out = bytes_of(told);
    EXPECT_TRUE(contains(out, "The save cannot be used now:")) << out;
    EXPECT_TRUE(contains(out, save().string() + ": cannot open it: Too many open files")) << out;
    EXPECT_TRUE(bytes_of(save()) == before) << "the save is as it was";
}

// The list's time played is a frame tick a pass of the run loop, as the real loop keeps them.
// What a file claims is bounded: a claim of more ticks than a recording may hold is refused at
// once, and a long game in progress is listed without the replay that would tell its depth.
TEST_F(Saving, TheListOfGamesReadsNoMoreThanAFileMayClaim) {
    GameStart start{};
    start.started_at = 1'800'000'000;
    const std::string header = encode_header("1", start);
    write_bytes(save(), header + encode_frame(encode_ticks(MAX_RECORDING_TICKS)));
    write_bytes(recordings / "huge.sbrec", encode_header("1", start, RECORDING_FORMAT_UNFRAMED) +
                                               encode_ticks(uint64_t(1) << 32));
    const std::vector<GameEntry> games = list_games(recordings.string(), save().string());
    ASSERT_EQ(games.size(), 2u);
    EXPECT_TRUE(games[0].readable);
    EXPECT_EQ(games[0].ticks, MAX_RECORDING_TICKS);
    EXPECT_EQ(games[0].deepest_level, -1);
    EXPECT_FALSE(games[1].readable);
    EXPECT_NE(games[1].error.find("bad tick count"), std::string::npos) << games[1].error;
}

// The time played counts the waits on still screens, where no frame tick runs: a walk into the
// shop is as long as it took.
TEST_F(Saving, TimePlayedCountsTheWaitsOnStillScreens) {
    EXPECT_EQ(played_time(0, 25'000), "0:00:25");
    EXPECT_EQ(played_time(1'000 / SLEEP_MS + 1, 59'000), "0:01:00");
    {
        Run run;
        run.tap(KEY_ENTER);
        headless().clock_ms += 25'000;
        run.tap(KEY_RIGHT);
        run.end();
    }
    const std::vector<GameEntry> games = list_games(recordings.string(), save().string());
    ASSERT_EQ(games.size(), 1u);
    EXPECT_GE(games[0].waited_ms, 25'000u);
    const std::string listed = format_game_list(games, false);
    EXPECT_EQ(listed.find(" 0:00:00\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" 0:00:25\n"), std::string::npos) << listed;
}

// A game closed after a frame tick it never showed continues at the last screen it showed, in
// the state that screen was drawn from.
TEST_F(Saving, AClosedGameContinuesAtTheLastScreenItPresented) {
    std::vector<std::string> shown;
    uint64_t shown_state = 0;
    {
        Run run;
        autoplayer_set_seed(42);
        autoplay(run.engine, 20'000, [] { return game.current_scene.id == SCENE_BATTLE; });
        ASSERT_EQ(game.current_scene.id, SCENE_BATTLE);
        run.tap(KEY_SPACE);
        headless_run_passes(run.engine, 40);
        ASSERT_EQ(game.redraw_flag, 0) << "the last screen was presented";
        shown = screen_rows(run.engine->screen);
        shown_state = game_state_hash();
        // A tick runs, and the program ends before its screen is presented.
        frame_tick(nullptr);
        ASSERT_NE(game_state_hash(), shown_state) << "the tick changed the battle";
        run.end();
    }
    Run run;
    headless().input.push_back(key_event(KEY_ENTER, 1));
    headless().input.push_back(key_event(KEY_ENTER, 0));
    headless_pass(run.engine);
    EXPECT_EQ(game.current_scene.id, SCENE_BATTLE);
    EXPECT_EQ(screen_rows(run.engine->screen), shown);
}

TEST(GameList, TimePlayedIsAFrameTickAPass) {
    const struct {
        uint64_t seconds;
        const char* shown;
    } cases[] = {{0, "0:00:00"},
                 {59, "0:00:59"},
                 {60, "0:01:00"},
                 {3600, "1:00:00"},
                 {36 * 3600 + 61, "36:01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(played_time((c.seconds * 1000 + SLEEP_MS - 1) / SLEEP_MS), c.shown)
            << c.seconds << " s";
}

// The list and the page's download both find the recordings this way.
TEST_F(Saving, TheRecordingFilesAreTheFoldersRegularSbrecFilesByName) {
    EXPECT_TRUE(recording_files(recordings.string()).empty()) << "no folder yet";
    EXPECT_TRUE(recording_files("").empty()) << "no home folder";
    fs::create_directories(recordings / "a-folder.sbrec");
    std::ofstream(recordings / "b.sbrec") << "b";
    std::ofstream(recordings / "a.sbrec") << "a";
    // Only the game's own files: not a copy cut short, a save set aside or a user's notes.
    for (const char* other : {"c.sbrec.partial", "d.sbrec.damaged", "notes.txt", "sbrec"})
        std::ofstream(recordings / other) << "x";
    const std::vector<std::string> want = {(recordings / "a.sbrec").string(),
                                           (recordings / "b.sbrec").string()};
    EXPECT_EQ(recording_files(recordings.string()), want);
}

// A game left on the box that says it is lost has no end yet, but it is lost all the same; a
// recording cut short in the folder is no game in progress.
TEST_F(Saving, TheListCountsAGameLeftOnItsLostBoxAsLostAndACutRecordingAsCutShort) {
    {
        Run run;
        autoplayer_set_seed(1);
        ASSERT_EQ(autoplay(run.engine, 3'000'000).battles_lost, 1);
        run.end();
    }
    GameStart start{};
    start.started_at = 1'800'000'000;
    write_bytes(recordings / "cut.sbrec",
                encode_header("1", start) + encode_frame(encode_ticks(40)));
    const std::vector<GameEntry> games = list_games(recordings.string(), save().string());
    ASSERT_EQ(games.size(), 2u);
    const auto saved =
        std::find_if(games.begin(), games.end(), [](const GameEntry& g) { return g.saved_game; });
    ASSERT_NE(saved, games.end());
    EXPECT_EQ(saved->outcome, OUTCOME_LOST);
    const std::string list = format_game_list(games, false);
    EXPECT_TRUE(contains(list, " lost ")) << list;
    EXPECT_TRUE(contains(list, " cut short ")) << list;
    EXPECT_FALSE(contains(list, "in progress")) << list;
}

// The table fits 80 columns however deep the folders are: paths only with -v, each on a line
// of its own; dates in local time, the zone named; numbered from the newest.
TEST_F(Saving, TheListFitsEightyColumnsAndSaysWhichTimeZone) {
    EXPECT_EQ(format_game_list({}, false), "No games yet.\n");
    const char* tz = std::getenv("TZ");
    const std::string old_tz = tz ? tz : "";
    setenv("TZ", "CET-1", 1);
    tzset();
    GameStart start{};
    start.started_at = 1'800'000'000; // 2027-01-15 08:00 UTC
    start.seed = UINT32_MAX;
    const std::string deep = (recordings / std::string(60, 'd')).string();
    fs::create_directories(deep);
    write_bytes(fs::path(deep) / "a.sbrec", encode_header("1", start));
    const std::vector<GameEntry> games = list_games(deep, "");
    for (const bool verbose : {false, true}) {
        const std::vector<std::string> lines = split_lines(format_game_list(games, verbose));
        ASSERT_EQ(lines.size(), verbose ? 3u : 2u);
        EXPECT_LE(lines[0].size(), 80u) << lines[0];
        EXPECT_LE(lines[1].size(), 80u) << lines[1];
        EXPECT_TRUE(contains(lines[0], "date (CET)")) << lines[0];
        EXPECT_EQ(lines[1].rfind("  1  2027-01-15 09:00", 0), 0u) << lines[1];
        if (verbose) {
            EXPECT_TRUE(contains(lines[2], games[0].file)) << lines[2];
        }
    }
    if (tz)
        setenv("TZ", old_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
