#pragma once
// Checking a recording: its game replayed headless from its seed and events, every state hash
// compared, and the facts of the game as the replay found them. A won game's result is then
// anyone's to check, with nothing but the program.
#include <cstdint>
#include <string>

#include "game/game_state.h"
#include "session/recording.h"

// A finished game's summary lies beside its recording under the same name with this ending.
constexpr char SUMMARY_EXTENSION[] = ".txt";

struct PartyMember {
    char name[NAME_SIZE];
    uint8_t level;
    uint8_t hp;
    uint8_t max_hp;
};

struct VerifyResult {
    bool in_step;         // every hash the replay made was the recorded one, none missing
    uint64_t diverged_at; // without in_step: the frame tick where it went astray
    uint64_t ticks_replayed;
    int deepest_level; // the deepest level index reached, -1 if none
    uint32_t battles_won;
    uint32_t battles_lost;
    uint32_t knock_outs_dealt; // the opponents' creatures the party knocked out
    uint32_t knock_outs_taken; // the party's creatures knocked out
    uint32_t money;            // at the end of the game (its last moment before the title)
    PartyMember party[PARTY_SIZE];
    uint8_t party_count;
};

// Replays the recording on a headless engine of its own; the global game is cleared after.
VerifyResult verify_recording(const Recording& recording);

// The facts for scripts: one "key: value" a line, as the manual lists them.
std::string verify_report(const Recording& recording, const VerifyResult& result);
// The same facts for people, a few lines. A game without an end is in progress, or, with
// `cut_short`, a recording that ended without one (a crash, a disk that filled).
std::string game_summary(const Recording& recording, const VerifyResult& result,
                         bool cut_short = false);
