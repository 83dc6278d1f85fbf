// The browser page's program: no command line and no exit, the game from the title on, saved as
// it is played into the browser's storage (page.js loads it before main runs). A link ending in
// #seed=N (or #seed=N:STATE) plays the first game with that seed, as --seed does, and one ending
// in #daily plays today's cave. The page also hands out the recordings it keeps, and plays a
// recording file it is given, as --replay does.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <emscripten.h>
#include <sys/stat.h>

#include "engine/key_map.h"
#include "engine/palette.h"
#include "engine/web/web_backend.h"
#include "game/daily.h"
#include "game/game_state.h"
#include "program/command_line.h"
#include "scenes/scene.h"
#include "scenes/title.h"
#include "session/game_list.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/recording.h"
#include "session/replay_viewer.h"
#include "session/save_files.h"
#include "session/saved_game.h"

namespace {

Engine* engine = nullptr;

// The keys the player chose in the page's settings panel, as a settings file's `keys = SET` gives
// them (page.js keeps the choice in the browser's storage).
KeyMap page_keys = default_key_map();
// The set of no key given away, as the panel calls it.
constexpr char DEFAULT_KEY_SET[] = "default";

// The recording being watched, and the name of its file as the player knows it.
Recording watched;
std::string watched_name;
bool watching = false;

// The largest recording file the page takes: ten times the computer player's half-hour game,
// and a file the module reads and decodes well within the memory a page may have.
constexpr uint64_t LARGEST_RECORDING = uint64_t(8) << 20;
constexpr uint64_t MEGABYTE = uint64_t(1) << 20;

// What the page reads back: kept here so the pointer it is given stays good until the next call.
std::string answer;
std::string download_name;

// Room for the longest seed's text, "4294967295:ffffffff", and then some.
constexpr int ADDRESS_WORD_SIZE = 32;

// A word of the page's address as page.js reads it: 1 with its value in `out` ("" for a word
// without one, as #daily), 0 when there is no such word, -1 when its value does not fit.
EM_JS(int, js_address_word, (const char* name, char* out, int size), {
    var value = page.addressValue(UTF8ToString(name));
    if (value == null)
        return 0;
    if (lengthBytesUTF8(value) >= size)
        return -1;
    stringToUTF8(value, out, size);
    return 1;
});

EM_JS(void, js_say, (const char* text), { page.say(UTF8ToString(text)); });

// The daily cave's words, as the title of the desktop's --daily says them.
constexpr char DAILY_CAVE_PREFIX[] = "Daily cave of ";

// Today's cave, by the UTC date, for every game of the visit as with --daily; the bar says
// which day it is too, since the title's line goes once a game begins.
void choose_daily_cave() {
    choose_daily();
    js_say((DAILY_CAVE_PREFIX + date_text(utc_date(int64_t(std::time(nullptr))))).c_str());
}

// The first game's seed from the address: #daily, else #seed= in --seed's words; a seed that
// is not one is as if none were given.
void choose_address_seed() {
    char word[ADDRESS_WORD_SIZE];
    if (js_address_word("daily", word, ADDRESS_WORD_SIZE) == 1) {
        choose_daily_cave();
        return;
    }
    uint32_t seed = 0;
    uint32_t rng_state = RNG_START_STATE;
    if (js_address_word("seed", word, ADDRESS_WORD_SIZE) == 1 &&
        parse_seed_text(word, seed, rng_state))
        choose_first_seed(seed, rng_state);
}

// The speed a recording is watched at: the words of --speed (1/4 up to 64, or max), read by
// the command line's own rules; real speed when there is none or it is not one of them.
ViewerSpeed watching_speed(const char* text) {
    ViewerSpeed speed{0, false};
    if (!text || !parse_speed(text, speed.power, speed.max))
        return ViewerSpeed{0, false};
    return speed;
}

// The recording to hand out: the game in progress, else the finished game that began last.
bool recording_to_download(std::string& path, GameStart& start) {
    Recording r;
    std::string error;
    const std::string saved = saved_game_path();
    if (!saved.empty() && is_regular_file(saved) && load_recording(saved, r, error)) {
        path = saved;
        start = r.start;
        return true;
    }
    bool found = false;
    for (const std::string& file : recording_files(recordings_folder())) {
        if (!load_recording(file, r, error))
            continue;
        // The later file of two that began in the same second: the one kept last.
        if (!found || r.start.started_at > start.started_at ||
            (r.start.started_at == start.started_at && file > path)) {
            found = true;
            path = file;
            start = r.start;
        }
    }
    return found;
}

// "NAME: too big ..." for a file of `size` bytes the page will not read, else "".
std::string too_big(const char* name, uint64_t size) {
    if (size <= LARGEST_RECORDING)
        return "";
    return printable(name) + ": too big for a recording (" +
           std::to_string((size + MEGABYTE - 1) / MEGABYTE) + " MB; the page takes up to " +
           std::to_string(LARGEST_RECORDING / MEGABYTE) + " MB)";
}

} // namespace

int main() {
    choose_address_seed();
    engine = create_engine(web_backend());
    if (!engine) {
        std::fputs("sparkbunnies: the page could not start the game\n", stderr);
        return 1;
    }
    engine->key_map = &page_keys;
    engine->pause_keys = uint64_t(1) << PAUSE_KEY | uint64_t(1) << KEY_ESCAPE;
    saving_begin(engine);
    journal_attach(engine);
    start_game(engine);
    engine->ops.run(engine);
    return 0;
}

// What the page calls.
extern "C" {

// True when there is a recording to download: a game in progress or a finished one.
EMSCRIPTEN_KEEPALIVE int web_has_recording() {
    const std::string saved = saved_game_path();
    if (!saved.empty() && is_regular_file(saved))
        return 1;
    return recording_files(recordings_folder()).empty() ? 0 : 1;
}

// The file to download, as the page's path of it ("" when there is none); its name for the
// player is then web_download_name's, the one the desktop gives it in its recordings folder.
// What the game in progress has played since its last key is written first, so the file goes
// up to now.
EMSCRIPTEN_KEEPALIVE const char* web_download_path() {
    journal_going_idle();
    GameStart start{};
    answer.clear();
    download_name.clear();
    if (recording_to_download(answer, start))
        download_name = recording_file_name(start);
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* web_download_name() {
    return download_name.c_str();
}

// The seed of the last game begun in this page, in --seed's words ("" before any): the page
// offers it as a link to the same cave.
EMSCRIPTEN_KEEPALIVE const char* web_last_seed() {
    uint32_t seed = 0;
    uint32_t rng_state = RNG_START_STATE;
    answer = last_game_seed(seed, rng_state) ? seed_text(seed, rng_state) : "";
    return answer.c_str();
}

// The address asked for another seed or day while the page runs (its cave link followed): the
// next game begun from the title plays it. The title, if it shows, says so at its next pass;
// nothing else is drawn, for a present between the game's own would be a step of its recording.
EMSCRIPTEN_KEEPALIVE void web_choose_address_seed() {
    if (watching)
        return;
    choose_address_seed();
    if (game.current_scene.id == SCENE_TITLE)
        game.redraw_flag = 1;
}

// The panel's set of keys by the settings file's name of it, or "default"; from the next key on.
// 0 for a name that is none, which changes nothing. A key held now is let go first, for its
// release would be another key's.
EMSCRIPTEN_KEEPALIVE int web_set_keys(const char* name) {
    KeyMap keys = default_key_map();
    if (std::string(name) != DEFAULT_KEY_SET && !apply_key_set(keys, name))
        return 0;
    if (engine && !watching)
        engine_cancel_keys(engine);
    page_keys = keys;
    return 1;
}

// A press (down 1) or release of a game key by the settings file's name of it (fire, enter,
// encyclopedia, creature1, up, ...), from a gamepad or a touch control; 0 for a name that is none.
EMSCRIPTEN_KEEPALIVE int web_pad_key(const char* name, int down) {
    GameKey key;
    if (!engine || !game_key_by_name(name, key))
        return 0;
    web_queue_key(game_key_code(key), down != 0);
    return 1;
}

// The names the panel offers, as the settings file spells them: "wasd, vi, left-hand" and
// "vga, deuteranopia, ...".
EMSCRIPTEN_KEEPALIVE const char* web_key_set_names() {
    return key_set_names();
}

EMSCRIPTEN_KEEPALIVE const char* web_palette_names() {
    return palette_names();
}

// Text from outside the page (an address, a file's name) as the status bar may show it.
EMSCRIPTEN_KEEPALIVE const char* web_printable(const char* text) {
    answer = printable_status(text);
    return answer.c_str();
}

// The line the page gives, before reading it, for a file of `size` bytes too big to be a
// recording ("NAME: too big ..."), or "" when the page may read it.
EMSCRIPTEN_KEEPALIVE const char* web_too_big(const char* name, double size) {
    // No file is a petabyte: a size beyond one is still too big, and still a whole number.
    constexpr double PETABYTE = 1e15;
    answer = too_big(name, uint64_t(size < 0 ? 0 : size > PETABYTE ? PETABYTE : size));
    return answer.c_str();
}

// The page is going away (reloaded, closed, or hidden and perhaps never shown again): what the
// game played since its last write is written, for the page to keep at once (page.js).
EMSCRIPTEN_KEEPALIVE void web_leaving() {
    journal_going_idle();
}

// Watches the recording in the page's file at `path`, which the player knows as `name`, at the
// speed of --speed's words (empty: real speed). "" once it plays; else the one line the desktop
// gives, "NAME: what is wrong with it", and the game goes on as it was. The game in progress is
// left with its save complete, and nothing is recorded from then on: the watched game never
// reaches the save. The page goes back to its title afterwards (page.js).
EMSCRIPTEN_KEEPALIVE const char* web_watch(const char* path, const char* name, const char* speed) {
    Recording r;
    std::string error;
    // A file the size of which cannot be had is told by the loader, as the desktop tells it.
    struct stat st {};
    answer =
        stat(path, &st) != 0 || !S_ISREG(st.st_mode) ? "" : too_big(name, uint64_t(st.st_size));
    if (!answer.empty())
        return answer.c_str();
    if (!load_recording(path, r, error)) {
        answer = printable(name) + ": " + printable(error);
        return answer.c_str();
    }
    if (!watching) {
        // Written and synced as when the game goes idle, and nothing more: the save is what a
        // closed tab would leave. Without a sink the journal records nothing from now on.
        saving_farewell();
        journal_set_sink(JournalSink{});
    }
    destroy_engine(engine);
    engine = nullptr;
    watching = true;
    watched = std::move(r);
    watched_name = name;
    engine = create_engine(web_backend());
    if (!engine) {
        answer = watched_name + ": the page could not start the viewer";
        return answer.c_str();
    }
    web_keep_present_digests();
    // Esc is the viewer's own.
    engine->pause_keys = uint64_t(1) << PAUSE_KEY;
    start_viewer(engine, watched, watching_speed(speed));
    web_run_from_page(engine);
    answer.clear();
    return answer.c_str();
}

// After a watched recording: "" when it played as it was recorded, else the desktop's line
// saying where it went out of step.
EMSCRIPTEN_KEEPALIVE const char* web_watch_result() {
    answer = watching ? viewer_out_of_step_line(watched_name, watched) : "";
    return answer.c_str();
}
}
