#include "session/replay_viewer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "game/game_state.h"
#include "scenes/scene.h"
#include "session/game_list.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/replay.h"
#include "session/save_files.h"

namespace {

// At "max", the ticks of one frame: a one-hour game plays in a few seconds.
constexpr uint32_t MAX_TICKS_PER_FRAME = 1024;

constexpr char END_OF_RECORDING[] = "End of the recording: press a key";
// Frame ticks in a second of play, as the game list counts them.
constexpr uint64_t TICKS_PER_SECOND = 1000 / SLEEP_MS;

struct Viewer {
    Engine* engine;
    const Recording* recording;
    ViewerNotes notes;
    std::string shown_status; // the line last given to the engine
    ReplayCursor cursor;
    ViewerSpeed speed;
    bool paused;
    bool ended;
    uint32_t frames_waited;
    uint32_t waited_ms; // of the recorded wait before the next step, at the speed watched
    // The waits as real speed shows them, for the time on the line of status: in all, and of the
    // steps before `waits_counted` (a running sum, for a long game has millions of steps).
    uint64_t waits_total_ms;
    size_t waits_counted;
    uint64_t waits_shown_ms;
    // The side not on the engine now: the replayed game's keys, mouse and handlers while the
    // viewer's are installed, the viewer's while the game's are. Kept apart, so that no key of
    // the viewer's changes the game.
    InputState other_input;
    EngineHandlers other_handlers;
    // Following a game as it is played: the recording grows as its file does.
    GrowingRecording* growing;
    FollowSource source;
    bool noticed; // the file may have changed since it was last read
    FollowEnd follow_end;
    std::string follow_error;
};

Viewer v{};

uint64_t shown_waits(size_t from, size_t to) {
    uint64_t ms = 0;
    for (size_t i = from; i < to; ++i)
        ms += shown_wait_ms(v.recording->steps[i].wait_ms);
    return ms;
}

// The replayed events go to the game's handlers, with the game's view of the keys. Both sides
// have a handler for every kind of event, so the backend needs no new notice of a swap.
struct GameHandlers {
    Engine* e;
    explicit GameHandlers(Engine* engine) : e(engine) {
        swap_sides();
    }
    ~GameHandlers() {
        swap_sides();
    }
    void swap_sides() {
        std::swap(e->input, v.other_input);
        std::swap(e->handlers, v.other_handlers);
    }
    GameHandlers(const GameHandlers&) = delete;
    GameHandlers& operator=(const GameHandlers&) = delete;
};

std::string speed_text(ViewerSpeed s) {
    if (s.max)
        return "max";
    if (s.power >= 0)
        return std::to_string(1u << s.power) + "x";
    return "1/" + std::to_string(1u << -s.power) + "x";
}

void show_status() {
    const std::string line = viewer_status();
    if (line == v.shown_status)
        return;
    v.shown_status = line;
    engine_show_status(v.engine, line.c_str());
}

// The last screen's bottom line says that the recording is over, in place of whatever prompt the
// game had there, which no key would answer now.
void draw_end_line() {
    const std::string line = viewer_end_line();
    const auto width = int32_t(line.size());
    fill_rect(v.engine, pack_cell(' ', BLACK, LIGHT_GREY), 0, SCREEN_HEIGHT - 1, SCREEN_WIDTH, 1);
    draw_text(v.engine, line.c_str(), uint32_t(width), (SCREEN_WIDTH - width) / 2,
              SCREEN_HEIGHT - 1, BLACK, YELLOW);
}

void end_watching();

// Reads what the game wrote since last time and takes it into the recording; the file's end,
// or its being cut short or replaced, ends the watch.
void read_followed() {
    const bool caught_up = replay_caught_up(v.cursor);
    GrowingRecording& g = *v.growing;
    const uint64_t bytes_read = g.taken + g.pending.size();
    // A file cut short is told before it is read again: what the game writes after the cut
    // would come after a hole of zeros where the cut bytes were, and read as damage.
    if (v.source.state(bytes_read, v.source.user) == WatchedFile::SHORTER) {
        v.follow_end = FollowEnd::CUT_SHORT;
        end_watching();
        return;
    }
    std::string bytes;
    if (!v.source.read(bytes, v.follow_error, v.source.user)) {
        v.follow_end = FollowEnd::UNREADABLE;
        end_watching();
        return;
    }
    // A file moved away is read to its end first: the game moves its file once the game is over.
    if (bytes.empty()) {
        const WatchedFile state = v.source.state(bytes_read, v.source.user);
        if (state == WatchedFile::THERE)
            return;
        v.follow_end = state == WatchedFile::SHORTER ? FollowEnd::CUT_SHORT : FollowEnd::REPLACED;
        end_watching();
        return;
    }
    // More may wait: the file is read a bounded amount at a time.
    v.noticed = true;
    const size_t before = g.recording.steps.size();
    if (!grow_recording(g, bytes.data(), bytes.size(), v.follow_error)) {
        v.follow_end = v.source.state(bytes_read, v.source.user) == WatchedFile::SHORTER
                           ? FollowEnd::CUT_SHORT
                           : FollowEnd::DAMAGED;
        end_watching();
        return;
    }
    const std::vector<RecordStep>& steps = g.recording.steps;
    const size_t from = std::min(before, steps.size());
    // The viewer waited for these as the player did: their waits are over.
    if (caught_up)
        v.cursor.served = std::max(v.cursor.served, steps.size());
    v.waits_total_ms += shown_waits(from, steps.size());
    // A file that ended in a close was never followed: this one is new.
    const bool closed = !steps.empty() && steps.back().kind == RECORD_CLOSE;
    const bool over = g.recording.outcome != OUTCOME_NONE;
    {
        const GameHandlers handlers(v.engine);
        replay_grown(v.cursor, from, over);
    }
    if (over)
        v.follow_end = FollowEnd::GAME_OVER;
    if (closed) {
        // What the player saw last is on the screen: the steps after it were never shown.
        v.follow_end = FollowEnd::CLOSED;
        end_watching();
    }
}

void end_watching() {
    v.ended = true;
    draw_end_line();
    engine_present(v.engine);
    show_status();
}

// Back JUMP_BACK_SECONDS: the game made anew and replayed unseen up to there.
void jump_back() {
    const uint64_t back = JUMP_BACK_SECONDS * TICKS_PER_SECOND;
    const uint64_t target = v.cursor.tick > back ? v.cursor.tick - back : 0;
    {
        const GameHandlers handlers(v.engine);
        const bool growing = v.cursor.growing;
        replay_begin(v.engine, *v.recording, v.cursor);
        v.cursor.growing = growing;
        while (v.cursor.tick < target && replay_advance(v.cursor)) {
        }
        v.cursor.holds_waits = true;
    }
    v.waited_ms = 0;
    v.frames_waited = 0;
    engine_present(v.engine);
    show_status();
}

// A wait the player made before the next step, shown as long as it was (a long one shortened)
// at the speed watched: true while it lasts.
bool waiting() {
    const uint32_t due = replay_wait_due(v.cursor);
    if (!due)
        return false;
    const uint32_t shown = shown_wait_ms(due);
    if (!v.speed.max) {
        // A viewer's frame is one pass of the run loop.
        const uint32_t step =
            v.speed.power >= 0 ? SLEEP_MS << v.speed.power : SLEEP_MS >> -v.speed.power;
        v.waited_ms += step;
        if (v.waited_ms < shown)
            return true;
    }
    v.waited_ms = 0;
    replay_wait_served(v.cursor);
    return false;
}

void viewer_tick(void*) {
    if (!v.paused && !v.ended && waiting()) {
        show_status();
        engine_arm(v.engine, FRAME_INTERVAL_MS, viewer_tick, nullptr);
        return;
    }
    if (!v.paused && !v.ended) {
        uint32_t ticks = 0;
        if (++v.frames_waited >= viewer_frames_per_tick(v.speed)) {
            v.frames_waited = 0;
            ticks = viewer_ticks_per_frame(v.speed);
            // Following at real speed, the game is written about a second at a time: what is
            // behind more than that (the viewer paused, went back, or fell behind) is caught up
            // with at twice the speed, so that the watch stays within about a second of the game.
            const bool real_speed = !v.speed.max && v.speed.power == 0;
            if (v.cursor.growing && real_speed &&
                v.recording->ticks > v.cursor.tick + JOURNAL_FLUSH_TICKS)
                ticks *= 2;
        }
        if (ticks) {
            const GameHandlers handlers(v.engine);
            for (uint32_t i = 0; i < ticks && replay_advance(v.cursor); ++i)
                if (replay_wait_due(v.cursor) && waiting())
                    break;
        }
        if (replay_finished(v.cursor))
            end_watching();
        else if (ticks)
            engine_present(v.engine);
        show_status();
    }
    engine_arm(v.engine, FRAME_INTERVAL_MS, viewer_tick, nullptr);
}

void viewer_key(KeyCode code, uint8_t down, void*) {
    if (!down)
        return;
    if (v.ended || code == KEY_Q || code == KEY_ESCAPE) {
        v.engine->ops.stop(v.engine);
        return;
    }
    if (code == KEY_SPACE)
        v.paused = !v.paused;
    else if (code == KEY_B || code == KEY_BACKSPACE)
        jump_back();
    else if (code == KEY_RIGHT || code == KEY_UP)
        v.speed = faster(v.speed);
    else if (code == KEY_LEFT || code == KEY_DOWN)
        v.speed = slower(v.speed);
    show_status();
}

// A followed game's file is read when it has changed and the viewer is ready for more: caught
// up, or paused (so that what is written meanwhile is kept as it comes).
bool viewer_idle(void*) {
    if (v.growing && !v.ended) {
        if (v.source.noticed(v.source.user))
            v.noticed = true;
        if (v.noticed && (v.paused || replay_caught_up(v.cursor))) {
            v.noticed = false;
            read_followed();
        }
    }
    return v.paused || v.ended || (v.cursor.growing && replay_caught_up(v.cursor));
}

// Without a notice of the file's changes, a followed game is looked at once in a while.
uint32_t follow_wake(void*) {
    return v.growing && !v.ended ? WATCH_POLL_MS : WAIT_FOREVER;
}

void viewer_button(uint8_t, uint8_t, void*) {}
void viewer_move(int32_t, int32_t, void*) {}

const EngineHandlers viewer_handlers = {viewer_key, viewer_button, viewer_move, on_close,
                                        nullptr,    nullptr,       viewer_idle, nullptr};

// The time watched so far, as at real speed: the ticks replayed and the waits shown, the one
// under way too.
uint64_t waits_watched_ms() {
    const size_t end = std::max(v.cursor.next_step, v.cursor.served);
    const size_t upto = std::min(end, v.recording->steps.size());
    if (upto < v.waits_counted) {
        v.waits_counted = 0;
        v.waits_shown_ms = 0;
    }
    v.waits_shown_ms += shown_waits(v.waits_counted, upto);
    v.waits_counted = upto;
    return v.waits_shown_ms + v.waited_ms;
}

} // namespace

uint32_t viewer_ticks_per_frame(ViewerSpeed s) {
    if (s.max)
        return MAX_TICKS_PER_FRAME;
    return s.power > 0 ? 1u << s.power : 1u;
}

uint32_t viewer_frames_per_tick(ViewerSpeed s) {
    return !s.max && s.power < 0 ? 1u << -s.power : 1u;
}

ViewerSpeed faster(ViewerSpeed s) {
    if (!s.max && s.power < MAX_SPEED_POWER)
        ++s.power;
    return s;
}

ViewerSpeed slower(ViewerSpeed s) {
    if (s.max)
        return ViewerSpeed{MAX_SPEED_POWER, false};
    if (s.power > MIN_SPEED_POWER)
        --s.power;
    return s;
}

ViewerNotes viewer_notes(const Recording& recording, const std::string& file,
                         const std::string& saved_game, uint64_t whole_size) {
    ViewerNotes notes;
    if (recording.program_version != SPARKBUNNIES_VERSION)
        notes.recorded_by = recording.program_version;
    const bool the_saved_game = !saved_game.empty() && same_file(file, saved_game);
    if (recording.outcome == OUTCOME_NONE && !the_saved_game)
        notes.cut_at = whole_size;
    return notes;
}

std::string viewer_status() {
    if (!v.recording)
        return "";
    std::string line = std::string("Sparkbunnies - ") + (v.growing ? "following " : "replay ") +
                       speed_text(v.speed);
    if (v.paused && !v.ended)
        line += ", paused";
    line += " - " + played_time(v.cursor.tick, waits_watched_ms()) + " of " +
            played_time(v.recording->ticks, v.waits_total_ms);
    line += " - seed " + seed_text(v.recording->start.seed, v.recording->start.rng_state);
    if (!v.notes.recorded_by.empty())
        line += " - recorded by " + printable(v.notes.recorded_by);
    if (v.ended)
        line += " - " + viewer_end_line();
    return line;
}

std::string viewer_end_line() {
    switch (v.follow_end) {
    case FollowEnd::GAME_OVER:
        return "The game is over: press a key";
    case FollowEnd::CLOSED:
        return "The player left the game: press a key";
    case FollowEnd::CUT_SHORT:
        return "The file was cut short while watched: press a key";
    case FollowEnd::REPLACED:
        return "The file was moved away or replaced: press a key";
    case FollowEnd::DAMAGED:
        return "The file is damaged: press a key";
    case FollowEnd::UNREADABLE:
        return "The file cannot be read: press a key";
    case FollowEnd::GOING_ON:
        break;
    }
    if (v.notes.cut_at)
        return "The recording stops here: cut short at byte " + std::to_string(v.notes.cut_at) +
               ". Press a key";
    return END_OF_RECORDING;
}

void start_viewer(Engine* engine, const Recording& recording, ViewerSpeed speed,
                  const ViewerNotes& notes) {
    v = Viewer{};
    v.engine = engine;
    v.recording = &recording;
    v.notes = notes;
    v.speed = speed;
    v.other_handlers = scene_handlers;
    v.waits_total_ms = shown_waits(0, recording.steps.size());
    game.engine = engine;
    engine_set_handlers(engine, viewer_handlers);
    engine->flags &= ~RAW_KEYS;
    {
        const GameHandlers handlers(engine);
        replay_begin(engine, recording, v.cursor);
        v.cursor.holds_waits = true;
    }
    engine_present(engine);
    show_status();
    engine_arm(engine, FRAME_INTERVAL_MS, viewer_tick, nullptr);
}

void start_following(Engine* engine, GrowingRecording& growing, ViewerSpeed speed,
                     const ViewerNotes& notes, const FollowSource& source) {
    start_viewer(engine, growing.recording, speed, notes);
    v.growing = &growing;
    v.source = source;
    v.noticed = true;
    const std::vector<RecordStep>& steps = growing.recording.steps;
    const bool closed = !steps.empty() && steps.back().kind == RECORD_CLOSE;
    const bool still_played = growing.recording.outcome == OUTCOME_NONE && !closed;
    v.cursor.growing = still_played;
    // What was played before the watch began is caught up with at once, unseen: the watch is of
    // the game as it is played now.
    {
        const GameHandlers handlers(engine);
        replay_all(engine, growing.recording, v.cursor, false, still_played);
        v.cursor.holds_waits = true;
        v.cursor.served = steps.size();
    }
    if (!v.cursor.growing && !v.cursor.diverged)
        v.follow_end = closed ? FollowEnd::CLOSED : FollowEnd::GAME_OVER;
    if (source.descriptor < 0 || !engine->ops.wake_on(source.descriptor)) {
        engine->idle_wake = follow_wake;
        engine->idle_wake_user = nullptr;
    }
    if (replay_finished(v.cursor) || closed)
        end_watching();
    else
        engine_present(engine);
    show_status();
}

FollowEnd follow_end() {
    return v.follow_end;
}

const std::string& follow_error() {
    return v.follow_error;
}

std::string follow_end_line(const std::string& file) {
    const std::string name = printable(file) + ": ";
    switch (v.follow_end) {
    case FollowEnd::CUT_SHORT:
        return name + "cut short while it was watched";
    case FollowEnd::REPLACED:
        return name + "moved away or replaced while it was watched, before its game ended";
    case FollowEnd::DAMAGED:
    case FollowEnd::UNREADABLE:
        return name + printable(v.follow_error);
    case FollowEnd::GOING_ON:
    case FollowEnd::GAME_OVER:
    case FollowEnd::CLOSED:
        break;
    }
    return "";
}

bool viewer_diverged(uint64_t& at_tick) {
    at_tick = v.cursor.diverged_at;
    return v.cursor.diverged;
}

bool viewer_finished() {
    return v.ended;
}

std::string viewer_out_of_step_line(const std::string& file, const Recording& recording) {
    uint64_t tick = 0;
    if (!viewer_diverged(tick))
        return "";
    // The file's name and its version string are anyone's bytes.
    return printable(file) + ": out of step with the game at frame tick " + std::to_string(tick) +
           " (it was recorded by version " + printable(recording.program_version) + ")";
}
