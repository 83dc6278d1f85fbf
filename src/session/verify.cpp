/*
 * Replays a recorded game on a headless engine and turns what it saw into a result and two kinds
 * of text. verify_recording drives the replay, and look samples the global game before the first
 * step, after each step and once at the end, counting battles and knock-outs from the differences.
 * The engine, the journal and the game have to be set up before the replay begins, and the deepest
 * level is read before the journal stops. verify_report and game_summary only format a finished
 * result together with the recording's own data.
 */
#include "session/verify.h"

#include <cstdio>
#include <cstring>

#include "engine/headless_backend.h"
#include "game/daily.h"
#include "scenes/scene.h"
#include "session/game_list.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/replay.h"
#include "session/saved_game.h"
#include "world/level.h"

namespace {

// Nothing of a check is seen, and drawing is most of a replay's work.
bool draw_nothing() {
    return false;
}

// What the replay watches between ticks: knock-outs are a creature's hp reaching 0, battles the
// won and lost scenes coming up.
struct Watch {
    // These fields hold what the previous look saw. Each look compares the game against them and
    // then overwrites them.
    SceneId scene;
    uint8_t party_hp[PARTY_SIZE];
    // The pointer tells one opponent from the next, so that hp left over from one team is never
    // compared with another's.
    const Trainer* opponent;
    uint8_t opponent_hp[TEAM_SIZE];
};

void look(Watch& w, VerifyResult& r) {
    const SceneId scene = game.current_scene.id;
    // Only a change of scene counts, so a won scene that stays up for many ticks adds one battle,
    // not one for each tick.
    if (scene != w.scene) {
        r.battles_won += scene == SCENE_WON;
        r.battles_lost += scene == SCENE_LOST;
        w.scene = scene;
    }
    // Without a party the money and party already in the result stay as they are. That is how the
    // last state of a game outlives its clearing.
    if (game.party_count == 0)
        return;
    for (int i = 0; i < PARTY_SIZE; ++i) {
        // Slots past the end of the party read as 0 hp. The same bound in the next line keeps a
        // slot that emptied from passing as a knock-out.
        const uint8_t hp = i < game.party_count ? game.party[i].hp : 0;
        r.knock_outs_taken += w.party_hp[i] != 0 && hp == 0 && i < game.party_count;
        w.party_hp[i] = hp;
    }
    const Trainer* t = game.opponent;
    for (int i = 0; i < TEAM_SIZE; ++i) {
        const uint8_t hp = t && i < t->creature_count ? t->creatures[i].hp : 0;
        // An hp going from 5 to 0 under the same opponent adds one; staying at 0 adds nothing, nor
        // does a change of opponent.
        r.knock_outs_dealt += t == w.opponent && w.opponent_hp[i] != 0 && hp == 0;
        w.opponent_hp[i] = hp;
    }
    w.opponent = t;
    // The party as it stands before a finished game is cleared for the title.
    r.money = game.money;
    r.party_count = game.party_count;
    for (int i = 0; i < game.party_count; ++i) {
        const Creature& c = game.party[i];
        PartyMember& m = r.party[i];
        std::memcpy(m.name, game.species_table[c.species].name, NAME_SIZE);
        m.name[NAME_SIZE - 1] = '\0';
        m.level = c.level;
        m.hp = c.hp;
        m.max_hp = c.max_hp;
    }
}

// Any index outside the table, such as the -1 of a game that reached no level, gives "none".
const char* level_name(int index) {
    return index >= 0 && index < LEVEL_COUNT ? level_table[index].name : "none";
}

std::string party_text(const VerifyResult& r, const char* between) {
    std::string out;
    char one[64];
    for (int i = 0; i < r.party_count; ++i) {
        const PartyMember& m = r.party[i];
        // The separator goes before every member but the first, so none trails. Text longer than
        // the buffer is cut off, not overrun.
        std::snprintf(one, sizeof one, "%s%s level %u (%u/%u hp)", i ? between : "",
                      printable(m.name).c_str(), unsigned(m.level), unsigned(m.hp),
                      unsigned(m.max_hp));
        out += one;
    }
    return out.empty() ? "none" : out;
}

} // namespace

VerifyResult verify_recording(const Recording& recording) {
    VerifyResult r{};
    // Set before the engine is made, so a failure there returns a result with no level reached and
    // in_step false.
    r.deepest_level = -1;
    Engine* engine = create_engine(headless_backend());
    if (!engine)
        return r;
    headless().record_frames = false;
    journal_attach(engine);
    start_game(engine);
    set_draw_filter(draw_nothing);
    ReplayCursor c;
    // The watch starts with all hp at 0, so the first look only records a baseline and cannot
    // count a knock-out.
    Watch w{};
    replay_begin(engine, recording, c);
    look(w, r);
    while (replay_advance(c))
        look(w, r);
    // Catches what the step that ended the loop changed. If it changed nothing, this look counts
    // nothing twice.
    look(w, r);
    set_draw_filter(nullptr);
    // Both parts are needed: a replay can agree on every hash it made and still stop before the
    // recording is used up.
    r.in_step = !c.diverged && replay_finished(c);
    r.diverged_at = c.diverged_at;
    r.ticks_replayed = c.tick;
    r.deepest_level = journal_deepest_level();
    journal_stop();
    destroy_engine(engine);
    reset_game();
    return r;
}

std::string verify_report(const Recording& rec, const VerifyResult& r) {
    char line[512];
    std::string out;
    auto add = [&](const char* key, const std::string& value) {
        out += std::string(key) + ": " + value + "\n";
    };
    add("program", "sparkbunnies " + printable(rec.program_version));
    add("format", std::to_string(rec.format));
    add("seed", seed_text(rec.start.seed, rec.start.rng_state));
    add("generator_state", std::to_string(rec.start.rng_state));
    add("started", calendar_text(rec.start.started_at) + " UTC");
    add("outcome", outcome_name(rec.outcome));
    // Levels are counted from 1 for the reader: index 0 prints as 1, and -1 prints as "0 (none)".
    std::snprintf(line, sizeof line, "%d (%s)", r.deepest_level + 1, level_name(r.deepest_level));
    add("deepest_level", line);
    add("ticks", std::to_string(rec.ticks));
    add("played", played_time(rec.ticks, rec.waited_ms));
    add("party", party_text(r, ", "));
    add("battles_won", std::to_string(r.battles_won));
    add("battles_lost", std::to_string(r.battles_lost));
    add("knock_outs_dealt", std::to_string(r.knock_outs_dealt));
    add("knock_outs_taken", std::to_string(r.knock_outs_taken));
    add("money", std::to_string(r.money));
    add("hashes",
        r.in_step ? "all matched" : "out of step at frame tick " + std::to_string(r.diverged_at));
    return out;
}

std::string game_summary(const Recording& rec, const VerifyResult& r, bool cut_short) {
    std::string out;
    char line[512];
    // A recorded outcome goes before cut_short, which matters only when the recording holds none
    // of these three endings.
    const char* how = rec.outcome == OUTCOME_WON         ? "Won"
                      : rec.outcome == OUTCOME_LOST      ? "Lost"
                      : rec.outcome == OUTCOME_ABANDONED ? "Abandoned"
                      : cut_short                        ? "Cut short"
                                                         : "In progress";
    std::snprintf(line, sizeof line, "%s: seed %s, started %s UTC, played %s.\n", how,
                  seed_text(rec.start.seed, rec.start.rng_state).c_str(),
                  calendar_text(rec.start.started_at).c_str(),
                  played_time(rec.ticks, rec.waited_ms).c_str());
    out += line;
    // The extra line appears only when the seed and generator state are those of a daily cave.
    CivilDate day{};
    if (daily_date(rec.start.seed, rec.start.rng_state, day))
        out += "The daily cave of " + date_text(day) + ".\n";
    std::snprintf(line, sizeof line,
                  "Deepest level %d, %s. Battles won %u, lost %u. Knock-outs: %u of the"
                  " opponents' creatures, %u of the party's. Money %u.\n",
                  r.deepest_level + 1, level_name(r.deepest_level), r.battles_won, r.battles_lost,
                  r.knock_outs_dealt, r.knock_outs_taken, r.money);
    out += line;
    out += "Party: " + party_text(r, ", ") + ".\n";
    out += r.in_step ? "The recording replays in step with the game.\n"
                     : "The recording is out of step with the game at frame tick " +
                           std::to_string(r.diverged_at) + ".\n";
    return out;
}
