#pragma once
// The recording of one game: a header, the game's start, then what the engine delivered, each
// step stamped by the frame ticks run so far. Pure bytes in and out; files are elsewhere.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/input_event.h"
#include "engine/keycodes.h"

constexpr char RECORDING_MAGIC[] = "SPKBUNNY"; // the first 8 bytes of every recording
constexpr size_t RECORDING_MAGIC_SIZE = 8;
constexpr uint8_t RECORDING_FORMAT = 1;
constexpr int KEY_BITS_SIZE = (KEY_COUNT + 7) / 8;
// More frame ticks than years of play: no game is that long, so such a file is damaged (and
// replaying it would never end).
constexpr uint64_t MAX_RECORDING_TICKS = uint64_t(1) << 32;

// One byte names a record; what follows depends on it.
enum RecordKind : uint8_t {
    RECORD_TICKS = 'T',   // varint n: n more frame ticks ran
    RECORD_KEY = 'K',     // code, then bit 0 down, bit 1 a cancelling release
    RECORD_BUTTONS = 'B', // the mouse buttons held, bit 1 left, bit 2 right
    RECORD_MOVE = 'M',    // zigzag varints x, y
    RECORD_PRESENT = 'P', // the screen was drawn and shown between ticks
    RECORD_HASH = 'H',    // scene id, then the state hash, 8 bytes little-endian
    RECORD_CLOSE = 'C',   // the program ended here; the game carries on when resumed
    RECORD_END = 'E',     // outcome, deepest level index: the game is over
};

enum GameOutcome : uint8_t { OUTCOME_NONE = 0, OUTCOME_WON, OUTCOME_LOST, OUTCOME_ABANDONED };
const char* outcome_name(GameOutcome outcome);

// Everything outside the game's seed that a new game depends on.
struct GameStart {
    uint64_t started_at; // calendar seconds, for names and listings only
    uint32_t seed;
    uint32_t rng_state; // the generator just before the game was made
    uint8_t key_bits[KEY_BITS_SIZE];
    uint8_t mouse_buttons;
    int32_t mouse_x;
    int32_t mouse_y;
};

struct RecordStep {
    RecordKind kind;
    uint64_t tick; // frame ticks run before this step
    InputEvent event;
    bool cancelling; // RECORD_KEY
    uint8_t scene;   // RECORD_HASH
    uint64_t hash;   // RECORD_HASH
};

struct Recording {
    std::string program_version;
    GameStart start;
    std::vector<RecordStep> steps; // without the tick runs, which only move `tick` on
    uint64_t ticks;                // frame ticks run in all
    GameOutcome outcome;           // OUTCOME_NONE while the game goes on
    uint8_t deepest_level;
};

// Appending: each returns the bytes of one record.
std::string encode_header(const std::string& program_version, const GameStart& start);
std::string encode_ticks(uint64_t ticks);
std::string encode_event(const InputEvent& event, bool cancelling);
std::string encode_present();
std::string encode_hash(uint8_t scene, uint64_t hash);
std::string encode_close();
std::string encode_end(GameOutcome outcome, uint8_t deepest_level);

struct DecodeResult {
    bool ok;
    // With !ok: what is wrong, one line for "sparkbunnies: FILE: ...".
    std::string error;
    // Only the last record was cut short (a write torn by a power cut): the steps before it
    // are whole and `recording` holds them.
    bool truncated_tail;
    // The bytes of whole records: where appending may carry on.
    size_t whole_size;
};

DecodeResult decode_recording(const uint8_t* data, size_t size, Recording& out);
