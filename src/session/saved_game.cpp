#include "session/saved_game.h"

#include <cstdio>

#include "game/daily.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/scene.h"
#include "scenes/title.h"
#include "session/game_list.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/replay.h"
#include "session/save_files.h"
#include "world/level.h"

namespace {

constexpr char SAVE_NAME[] = "saved-game.sbrec";
// How often a save the disk refused is tried again while the game goes on.
constexpr uint32_t SAVE_RETRY_MS = 1000;
// What lets new games be saved again after a finished game could not go to the recordings.
constexpr char KEEP_RECORDING_LATER[] =
    "the recordings folder can take it (the next start moves it there)";
// While a sync of the save takes longer than the second that a power cut may cost.
constexpr char SAVING_BEHIND[] = "saving behind: the disk is slow";
// Told on the title when the saved game stays untouched and nothing of this run is saved; the
// lines after leaving say why and what to do.
constexpr TitleSave SAVE_KEPT_UNUSED = {
    "The save cannot be used now:", "this game plays without saving.", nullptr};

// Told on the title when there is nowhere to save: no home, a home that is not there, a
// folder that cannot be made or locked. The lines after leaving say which.
constexpr TitleSave SAVING_UNAVAILABLE = {
    "Games cannot be saved here:", "this game plays without saving.", nullptr};

struct Saving {
    Engine* engine;
    std::string folder;
    std::string save_path;
    bool can_save;
    SaveFile* file;
    bool write_failed;
    bool created_empty;   // the save was made by this run and nothing whole is written in it yet
    std::string problems; // lines for stderr after leaving
    Recording saved;
    uint64_t saved_size;
    bool ours;           // the save holds the game being played, written by this run
    bool holding;        // the save holds a game that must stay as it is: nothing is written there
    bool resumed;        // the save was there before this run: a retry never makes it anew
    uint64_t good_size;  // the bytes of the current game that went whole into the save
    std::string backlog; // what the disk refused since, tried again once a second
    bool retried;
    uint32_t retried_at; // by the engine's clock
    bool gave_up;        // more waited than a save may hold: no more tries for this game
    bool caught_up;      // a refusal was made good, the whole game written after all
    bool behind;         // a sync took longer than the second between two
    std::string status;
    void (*status_changed)(const std::string& status);
    std::vector<std::string> kept; // the recordings of the games finished in this run
    bool offered;         // the title offers the saved game, which stays saved unless taken up
    std::string about[3]; // the title's lines that say which game is saved
};

Saving s{};

void tell(const std::string& line) {
    s.problems += "sparkbunnies: " + printable(line) + "\n";
}

// The save's name holds the only copy of a game that could not be moved or set aside, or
// something the game did not write: no new game may take its place. `until` says what lets
// games be saved again.
void hold_save(const std::string& why, const std::string& until) {
    tell(why + "; it stays as it is, and new games are not saved until " + until);
    s.holding = true;
}

// What the status says of a failure: the system's words alone, as a line would have them.
std::string status_of(const std::string& error) {
    const size_t colon = error.rfind(": ");
    std::string words = colon == std::string::npos ? error : error.substr(colon + 2);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = char(words[0] - 'A' + 'a');
    return "not saved: " + words;
}

void set_status(const std::string& status) {
    if (status == s.status)
        return;
    s.status = status;
    if (s.status_changed)
        s.status_changed(s.status);
}

// The writes since the last that reached the file wait here while the disk refuses them, and go
// out as one when it takes them again, so the save comes back whole.
bool keep_for_later(const char* data, size_t size) {
    if (s.backlog.size() + size > MAX_GAME_FILE_BYTES)
        return false;
    s.backlog.append(data, size);
    return true;
}

// By the engine's clock, so that a full disk costs a try a second; without a clock (headless),
// at every write.
bool retry_due() {
    const auto engine_clock = s.engine ? s.engine->ops.loop.clock : nullptr;
    if (!engine_clock)
        return true;
    const uint32_t now = engine_clock();
    if (s.retried && now - s.retried_at < SAVE_RETRY_MS)
        return false;
    s.retried = true;
    s.retried_at = now;
    return true;
}

// Looked at as the game writes, which it does at least once a second while it plays.
void note_caught_up() {
    if (s.behind && !sync_late(s.file)) {
        s.behind = false;
        if (s.status == SAVING_BEHIND)
            set_status("");
    }
}

bool write_save(const char* data, size_t size, void*) {
    if (s.holding)
        s.write_failed = true;
    if (s.gave_up || s.write_failed) {
        if (s.gave_up)
            return false;
        if (!keep_for_later(data, size)) {
            // More than a save may hold has waited: the game goes on unsaved for good.
            s.gave_up = true;
            s.backlog.clear();
            return false;
        }
        if (s.holding || !retry_due())
            return false;
        data = nullptr;
    }
    std::string error;
    const bool retrying = data == nullptr;
    if (!s.file) {
        // A retry starts again from the last byte that went whole into the file.
        if (s.good_size > 0 || s.resumed)
            s.file = open_for_append(s.save_path, s.good_size, error);
        else
            s.file = create_watchable(s.save_path, error);
        if (s.file && !s.ours)
            s.created_empty = true;
        s.ours = s.ours || s.file != nullptr;
    }
    const char* bytes = retrying ? s.backlog.data() : data;
    const size_t count = retrying ? s.backlog.size() : size;
    if (!s.file || !append_to(s.file, bytes, count, error)) {
        if (!s.write_failed) {
            // Told once after leaving; while playing, the status says it until it is over.
            s.write_failed = true;
            tell("the game could not be saved (" + error + "); it went on unsaved");
            if (!retrying)
                keep_for_later(data, size);
        }
        set_status(status_of(error));
        close_file(s.file);
        s.file = nullptr;
        // A file just made that holds not even its header is no saved game: it is not left to
        // puzzle the next start (a full disk leaves it empty).
        std::string ignored;
        if (s.created_empty && s.good_size == 0 && remove_file(s.save_path, ignored))
            s.ours = false;
        s.created_empty = false;
        return false;
    }
    s.created_empty = false;
    s.good_size += count;
    note_caught_up();
    if (retrying) {
        s.backlog.clear();
        s.write_failed = false;
        s.caught_up = true;
        set_status("");
    }
    return true;
}

void sync_failed(const std::string& error) {
    if (s.write_failed)
        return;
    s.write_failed = true;
    tell("the game could not be saved (" + error + "); it went on unsaved");
    set_status(status_of(error));
}

// The sync runs beside the game. One still under way a second after it was asked for has taken
// the whole second that a power cut may cost: the game goes on, the next sync follows that one,
// and the status says so until the disk has caught up.
bool sync_save(bool must, void*) {
    if (!s.file)
        return true;
    if (!must && !sync_due(s.file))
        return false;
    if (sync_late(s.file) && s.status.empty()) {
        s.behind = true;
        set_status(SAVING_BEHIND);
    }
    std::string error;
    if (!start_sync(s.file, error))
        sync_failed(error);
    return true;
}

// Whatever a sync under way has not covered reaches the disk before the file is closed (and
// before it may be moved).
void sync_and_close() {
    std::string error;
    if (s.file && !sync_file(s.file, error))
        sync_failed(error);
    close_file(s.file);
    s.file = nullptr;
    s.behind = false;
    if (s.status == SAVING_BEHIND)
        set_status("");
}

// A name in the folder that is not taken yet, not even by a link: base, then base.2, ...
std::string free_name(const std::string& base) {
    if (!name_taken(base))
        return base;
    for (int n = 2;; ++n) {
        const std::string name = base + "." + std::to_string(n);
        if (!name_taken(name))
            return name;
    }
}

bool same_bytes(const std::string& a, const std::string& b) {
    std::string x, y, error;
    ReadProblem problem{};
    return read_whole_file(a, MAX_GAME_FILE_BYTES, x, problem, error) &&
           read_whole_file(b, MAX_GAME_FILE_BYTES, y, problem, error) && x == y;
}

std::string not_kept(const std::string& why) {
    return "the game in " + s.save_path + " cannot go to the recordings (" + why + ")";
}

// The save goes to the recordings, or, where it cannot, stays where it is: never neither.
bool keep_as_recording(const GameStart& start) {
    const std::string folder = recordings_folder();
    std::string error;
    if (folder.empty() || !make_private_folder(folder, error)) {
        hold_save(not_kept(folder.empty() ? "no home folder" : error), KEEP_RECORDING_LATER);
        return false;
    }
    const std::string base = path_in(folder, recording_file_name(start));
    // A move cut short after its copy was in place: the recording is kept already.
    if (name_taken(base) && same_bytes(base, s.save_path)) {
        if (!remove_file(s.save_path, error)) {
            hold_save(not_kept(error), KEEP_RECORDING_LATER);
            return false;
        }
        return true;
    }
    const std::string to = free_name(base);
    if (!move_file(s.save_path, to, error)) {
        hold_save(not_kept(error), KEEP_RECORDING_LATER);
        return false;
    }
    s.kept.push_back(to);
    return true;
}

void game_finished(GameOutcome, void*) {
    sync_and_close();
    // A game whose writes failed is kept as far as it was written.
    if (s.ours)
        keep_as_recording(journal_start());
    s.ours = false;
    // The next game starts a save of its own, which may well succeed where this one failed.
    s.write_failed = false;
    s.gave_up = false;
    s.resumed = false;
    s.created_empty = false;
    s.good_size = 0;
    s.backlog.clear();
    s.retried = false;
}

void set_aside(const std::string& why) {
    const std::string to = free_name(s.save_path + ".damaged");
    std::string error;
    if (!move_file(s.save_path, to, error)) {
        hold_save(s.save_path + ": " + why + "; it could not be set aside (" + error + ")",
                  "it is moved away");
        set_title_save({"The saved game is damaged and", "stays: this one is not saved.", nullptr});
        return;
    }
    tell(s.save_path + ": " + why + "; it was set aside as " + to);
    set_title_save({"The saved game was damaged and", "has been set aside.", nullptr});
}

bool resume(bool show) {
    Engine* engine = s.engine;
    s.offered = false;
    const uint32_t rng_before = rng.state;
    ReplayCursor c;
    if (!replay_all(engine, s.saved, c)) {
        journal_stop();
        journal_set_sink({write_save, sync_save, game_finished, nullptr});
        reset_game();
        rng.state = rng_before;
        set_aside("it does not replay (it goes astray at frame tick " +
                  std::to_string(c.diverged_at) + ")");
        return false;
    }
    std::string error;
    s.file = open_for_append(s.save_path, s.saved_size, error);
    s.ours = true;
    s.resumed = true;
    s.good_size = s.saved_size;
    if (!s.file) {
        s.write_failed = true;
        tell("the game could not be saved (" + error + "); it went on unsaved");
        set_status(status_of(error));
    }
    journal_continue(s.saved.start, s.saved.ticks, journal_deepest_level(), s.saved.format,
                     s.saved.steps.size());
    // Replayed: its steps are not needed again.
    s.saved = Recording{};
    // Keys held when the game was left count as let go.
    engine_cancel_keys(engine);
    if (show) {
        // Journaled as the game's own presents are: this is the screen a close goes back to.
        if (game.redraw_flag) {
            present_if_asked(nullptr);
        } else {
            journal_presented();
            engine_present(engine);
        }
    } else {
        // Only made to be ended as abandoned: the new game begins from the generator as this
        // run left it, so that its seed tells it.
        rng.state = rng_before;
    }
    return true;
}

// The title's lines for the saved game: which cave, how deep and how long it was played, and
// when it began, so that the player knows what Enter continues.
void describe_saved_game(const Recording& r) {
    CivilDate day{};
    s.about[0] = daily_date(r.start.seed, r.start.rng_state, day)
                     ? "Saved: daily cave of " + date_text(day)
                     : "Saved: seed " + seed_text(r.start.seed, r.start.rng_state);
    GameOutcome outcome = r.outcome;
    const int deepest = replayed_deepest_level(r, outcome);
    const std::string played = "played " + played_time(r.ticks, r.waited_ms);
    s.about[1] = deepest >= 0 && deepest < LEVEL_COUNT
                     ? "on " + std::string(level_table[deepest].name) + ", " + played
                     : played;
    s.about[2] = "begun " + local_calendar_text(r.start.started_at) + " " +
                 printable(local_zone_name(r.start.started_at));
    for (std::string& line : s.about)
        if (line.size() > TITLE_SAVE_LINE_WIDTH)
            line.resize(TITLE_SAVE_LINE_WIDTH);
}

void look_at_save() {
    if (is_link(s.save_path)) {
        hold_save(s.save_path + " is a link, and the game writes through no link", "it is removed");
        set_title_save(SAVE_KEPT_UNUSED);
        return;
    }
    Recording r;
    ReadProblem problem{};
    const DecodeResult d = read_recording(s.save_path, r, true, problem);
    if (problem != ReadProblem::NONE) {
        const std::string& error = d.error;
        switch (problem) {
        case ReadProblem::NONE:
        case ReadProblem::MISSING:
            return;
        case ReadProblem::TOO_LARGE:
            set_aside(error);
            return;
        case ReadProblem::NOT_A_FILE:
            hold_save(s.save_path + ": " + error, "it is removed");
            break;
        case ReadProblem::SYSTEM:
            // Too many files open, say: a good save, to be continued once the system allows.
            hold_save(s.save_path + ": " + error,
                      "the system lets it be read (start the game again then to continue it)");
            break;
        }
        set_title_save(SAVE_KEPT_UNUSED);
        return;
    }
    // Empty, or cut inside its header (a crash as a new game began): no game yet, and a name
    // the next one may take.
    if (d.no_game) {
        std::string error;
        if (!remove_file(s.save_path, error))
            hold_save(error, "it is removed");
        return;
    }
    // Not this version's to judge: kept as it is for the version that wrote it.
    if (d.newer) {
        hold_save(s.save_path + ": " + d.error, "a version that reads it moves it away");
        set_title_save(
            {"A newer version saved the game:", "this one plays without saving.", nullptr});
        return;
    }
    if (!d.ok && !d.truncated_tail) {
        set_aside(d.error);
        return;
    }
    if (d.truncated_tail && d.dropped > 0)
        tell(s.save_path + ": its last " + std::to_string(d.dropped) +
             " bytes were torn (a crash or a power cut) and are dropped; the game goes on from " +
             "before them");
    if (r.outcome != OUTCOME_NONE) {
        // Over, but not yet moved when the program ended.
        if (!keep_as_recording(r.start))
            set_title_save(SAVE_KEPT_UNUSED);
        return;
    }
    describe_saved_game(r);
    s.saved = std::move(r);
    s.saved_size = d.whole_size;
    s.offered = true;
    set_title_save({s.about[0].c_str(), s.about[1].c_str(), resume, s.about[2].c_str()});
}

} // namespace

void saving_begin(Engine* engine) {
    const auto watcher = s.status_changed;
    s = Saving{};
    s.status_changed = watcher;
    // The title may still hold lines of an earlier start, which pointed into the state just
    // cleared.
    set_title_save(TitleSave{});
    s.engine = engine;
    ignore_file_size_signal();
    s.folder = state_folder();
    std::string error;
    const std::string missing = missing_home();
    if (s.folder.empty() || !missing.empty()) {
        tell(s.folder.empty()
                 ? "no home folder: games were not saved"
                 : "the home folder " + missing + " does not exist: games were not saved");
        set_title_save(SAVING_UNAVAILABLE);
        return;
    }
    if (!make_private_folder(s.folder, error)) {
        tell(error + ": games were not saved");
        set_title_save(SAVING_UNAVAILABLE);
        return;
    }
    bool in_use = false;
    if (!lock_folder(s.folder, in_use, error)) {
        if (in_use) {
            tell("another copy of the game was running: this one did not save");
            set_title_save(
                {"Another copy of the game runs:", "this one plays without saving.", nullptr});
        } else {
            tell(error + ": games were not saved");
            set_title_save(SAVING_UNAVAILABLE);
        }
        return;
    }
    s.save_path = path_in(s.folder, SAVE_NAME);
    s.can_save = true;
    look_at_save();
    if (s.can_save) {
        journal_set_sink({write_save, sync_save, game_finished, nullptr});
        journal_write_every_tick(save_every_tick());
    }
}

const std::string& saving_status() {
    return s.status;
}

void saving_watch_status(void (*changed)(const std::string& status)) {
    s.status_changed = changed;
}

std::string saved_game_path() {
    const std::string folder = state_folder();
    return folder.empty() ? folder : path_in(folder, SAVE_NAME);
}

std::vector<std::string> recordings_kept() {
    return s.kept;
}

std::string saving_farewell() {
    const bool in_progress = journal_recording();
    journal_stop();
    sync_and_close();
    if (journal_full())
        tell("the game outgrew what a save may hold; it is saved up to then");
    if (s.caught_up && !s.write_failed)
        tell("then the disk took it again, and the whole game was saved after all");
    std::string out = s.problems;
    // Left at the title without taking the saved game up: it is still there, and easily forgotten.
    if (s.offered)
        out += "sparkbunnies: a game is still saved in " + printable(s.save_path) +
               "\nsparkbunnies: " + s.about[0] + ", " + s.about[1] +
               "\nsparkbunnies: run sparkbunnies again and press Enter to continue it\n";
    if (s.can_save && !s.write_failed && in_progress)
        out += "sparkbunnies: your game is saved in " + printable(s.save_path) +
               "\nsparkbunnies: run sparkbunnies again and press Enter to continue it\n";
    return out;
}

namespace {

struct UtcTime {
    CivilDate date;
    unsigned hour, minute, second;
};

UtcTime utc_time(uint64_t seconds) {
    constexpr uint64_t SECONDS_PER_DAY = 86400;
    const uint64_t t = seconds % SECONDS_PER_DAY;
    return {utc_date(int64_t(seconds - t)), unsigned(t / 3600), unsigned(t / 60 % 60),
            unsigned(t % 60)};
}

} // namespace

std::string recording_file_name(const GameStart& start) {
    const UtcTime c = utc_time(start.started_at);
    char name[80];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d-%02u%02u%02u-seed-%lu.sbrec", int(c.date.year),
                  int(c.date.month), int(c.date.day), c.hour, c.minute, c.second,
                  static_cast<unsigned long>(start.seed));
    return name;
}

std::string calendar_text(uint64_t seconds) {
    const UtcTime c = utc_time(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u", int(c.date.year),
                  int(c.date.month), int(c.date.day), c.hour, c.minute);
    return text;
}

namespace {

struct Reading {
    InputFile* file;
    bool failed;
    std::string error;
};

size_t read_input(uint8_t* to, size_t size, void* user) {
    auto* r = static_cast<Reading*>(user);
    const int64_t n = read_from(r->file, reinterpret_cast<char*>(to), size, r->error);
    if (n < 0) {
        r->failed = true;
        return 0;
    }
    return size_t(n);
}

} // namespace

DecodeResult read_recording(const std::string& path, Recording& out, bool keep_steps,
                            ReadProblem& problem) {
    out = Recording{};
    std::string error;
    problem = ReadProblem::NONE;
    Reading reading{open_for_reading(path, MAX_GAME_FILE_BYTES, problem, error), false, ""};
    if (!reading.file)
        return DecodeResult{false, error, false, 0, 0, false, false};
    const DecodeResult d = decode_recording(
        ByteSource{read_input, &reading, file_size(reading.file)}, out, keep_steps);
    close_reading(reading.file);
    if (reading.failed) {
        problem = ReadProblem::SYSTEM;
        return DecodeResult{false, "cannot read it: " + reading.error, false, 0, 0, false, false};
    }
    return d;
}

bool load_recording(const std::string& path, Recording& out, std::string& error,
                    uint64_t* whole_size) {
    ReadProblem problem{};
    const DecodeResult d = read_recording(path, out, true, problem);
    if (whole_size)
        *whole_size = d.whole_size;
    if (!d.ok && !d.truncated_tail) {
        error = d.error;
        return false;
    }
    return true;
}
