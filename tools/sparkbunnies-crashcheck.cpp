// The headless half of the crash-state tool (tools/crash_states.py): starts the game's saving on
// a state a crash could have left, as the program does before its title, and tells as JSON what
// the title offered, whether Enter continued the game and from which frame tick, and what every
// file in the state and recordings folders holds afterwards. One request a line on stdin, one
// answer a line on stdout, so that thousands of states cost one process.
//
//   {"route": true}                          a seed whose first cave walks into a trainer by
//                                            taps of one arrow, and the arrow
//   {"decode": FILE}                         what the recording or save FILE holds
//   {"start": STATE_HOME, "data": DATA_HOME, "play": TICKS}
//                                            saving begun with XDG_STATE_HOME and XDG_DATA_HOME
//                                            there; Enter on an offered game, TICKS frame ticks
//                                            of it, the program's end, and the save continued
//                                            replayed once more
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "autoplayer/autoplayer.h"
#include "battle/outcome.h"
#include "engine/draw.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/recording.h"
#include "session/replay.h"
#include "session/saved_game.h"
#include "world/world.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Where the title tells of saving: two lines under its prompt.
constexpr int SAVE_LINE_X = 47;
constexpr int SAVE_LINE_Y = 20;
// The title's prompt, which says Enter continues where a game is offered.
constexpr int PROMPT_X = 51;
constexpr int PROMPT_Y = 18;
constexpr char CONTINUE_PROMPT[] = "[Press Enter to continue]";
constexpr int MAX_TAPS = 40;
constexpr uint32_t LAST_ROUTE_SEED = 200;
// An idle game runs no frame ticks: the play after Enter stops here whatever it reached.
constexpr int MAX_PASSES = 400;

std::string row_text(const Engine* engine, int y, int x0) {
    std::string s;
    for (int x = x0; x < engine->screen.width; ++x) {
        const uint32_t c = cell_at(engine->screen, x, y).ch;
        s += c >= 32 && c < 127 ? char(c) : ' ';
    }
    return s.erase(s.find_last_not_of(' ') + 1);
}

std::string title_lines(const Engine* engine) {
    return row_text(engine, SAVE_LINE_Y, SAVE_LINE_X) + " " +
           row_text(engine, SAVE_LINE_Y + 1, SAVE_LINE_X);
}

void tap(Engine* engine, KeyCode key) {
    headless().input.push_back(key_event(key, 1));
    headless().input.push_back(key_event(key, 0));
    headless_run_passes(engine, 2);
}

json route() {
    const struct {
        KeyCode key;
        const char* name;
    } arrows[] = {{KEY_RIGHT, "right"}, {KEY_LEFT, "left"}, {KEY_DOWN, "down"}, {KEY_UP, "up"}};
    for (uint32_t seed = 1; seed < LAST_ROUTE_SEED; ++seed)
        for (const auto& a : arrows) {
            autoplayer_set_seed(seed);
            Engine* engine = start_headless_game(true);
            headless().record_frames = false;
            tap(engine, KEY_ENTER);
            headless_run_passes(engine, 3);
            int taps = 0;
            while (game.current_scene.id == world_scene.id && !game.approaching &&
                   taps < MAX_TAPS) {
                tap(engine, a.key);
                ++taps;
            }
            headless_run_passes(engine, 200);
            const bool found = game.current_scene.id == versus_scene.id;
            end_headless_game(engine);
            set_calendar_clock(nullptr);
            if (found)
                return {{"seed", seed}, {"key", a.name}, {"taps", taps}};
        }
    return {{"error", "no seed walks into a trainer"}};
}

json describe(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    Recording r;
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(data.data()), data.size(), r);
    json out = {{"path", path},
                {"size", data.size()},
                {"ok", d.ok},
                {"truncated", d.truncated_tail},
                {"error", d.error}};
    if (d.ok || d.truncated_tail) {
        out["seed"] = r.start.seed;
        out["started_at"] = r.start.started_at;
        out["ticks"] = r.ticks;
        out["outcome"] = int(r.outcome);
        out["whole_size"] = d.whole_size;
    }
    return out;
}

json files_in(const std::string& folder) {
    json list = json::array();
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec))
        if (f.is_regular_file(ec) && f.path().filename() != "lock")
            list.push_back(describe(f.path().string()));
    return list;
}

// Replays the save as the next start would, after the game continued on it.
json replay_again(const std::string& path) {
    json out = describe(path);
    if (!out.value("ok", false) && !out.value("truncated", false))
        return out;
    Recording r;
    std::string error;
    load_recording(path, r, error);
    // The game's handlers, as the viewer and a resumed game have them.
    Engine* engine = start_headless_game(true);
    headless().record_frames = false;
    journal_attach(engine);
    ReplayCursor c;
    out["replays"] = replay_all(engine, r, c);
    if (c.diverged)
        out["astray_at"] = c.diverged_at;
    journal_stop();
    end_headless_game(engine);
    return out;
}

json start(const json& request) {
    const std::string state_home = request.at("start");
    const std::string data_home = request.at("data");
    const uint64_t play = request.value("play", uint64_t(0));
    setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    set_title_save(TitleSave{});
    journal_set_sink(JournalSink{});
    json out;
    const std::string save = saved_game_path();
    if (fs::exists(save))
        out["save_before"] = describe(save);
    Engine* engine = start_headless_game(false);
    headless().record_frames = false;
    saving_begin(engine);
    journal_attach(engine);
    start_game(engine);
    headless_run_passes(engine, 2);
    out["title"] = title_lines(engine);
    const bool offered = row_text(engine, PROMPT_Y, PROMPT_X).find(CONTINUE_PROMPT) == 0;
    out["offered"] = offered;
    if (offered) {
        tap(engine, KEY_ENTER);
        out["continued"] = game.current_scene.id != title_scene.id && journal_recording();
        out["after_enter"] = title_lines(engine);
        if (journal_recording()) {
            out["seed"] = journal_start().seed;
            out["started_at"] = journal_start().started_at;
            out["ticks"] = journal_ticks();
            // Some play on the continued game, so that what it appends is checked too.
            const uint64_t until = journal_ticks() + play;
            if (play)
                tap(engine, KEY_LEFT);
            for (int pass = 0; journal_recording() && journal_ticks() < until && pass < MAX_PASSES;
                 ++pass)
                headless_run_passes(engine, 1);
            out["ticks_played"] = journal_ticks();
        }
    }
    end_headless_game(engine);
    out["farewell"] = saving_farewell();
    journal_set_sink(JournalSink{});
    set_title_save(TitleSave{});
    if (offered && out.value("continued", false) && fs::exists(save))
        out["save_after"] = replay_again(save);
    out["state_files"] = files_in(fs::path(save).parent_path().string());
    out["recordings"] = files_in(data_home + "/sparkbunnies/recordings");
    return out;
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        json answer;
        try {
            const json request = json::parse(line);
            if (request.contains("route"))
                answer = route();
            else if (request.contains("decode"))
                answer = describe(request.at("decode"));
            else if (request.contains("start"))
                answer = start(request);
            else
                answer = {{"error", "unknown request"}};
        } catch (const std::exception& e) {
            answer = {{"error", e.what()}};
        }
        std::cout << answer.dump() << std::endl;
    }
    return 0;
}
