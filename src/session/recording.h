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
// Format 2 frames the records of each write with their length and a checksum, so that a torn
// or zero-filled tail is told from the game; format 1, records alone, is still read.
constexpr uint8_t RECORDING_FORMAT = 2;
constexpr uint8_t RECORDING_FORMAT_UNFRAMED = 1;
constexpr int KEY_BITS_SIZE = (KEY_COUNT + 7) / 8;
// What a file may claim. Resuming replays every tick (about 0.2 s an hour of play), and the
// steps are held in memory (40 bytes each): about 18 hours of play and two million steps
// bound both, far beyond any game. The journal stops saving a game that reaches either.
constexpr uint64_t MAX_RECORDING_TICKS = uint64_t(1) << 22;
constexpr uint64_t MAX_RECORDING_STEPS = uint64_t(1) << 21;
// The most records one frame may hold: far more than one write of the journal ever has.
constexpr uint64_t MAX_FRAME_SIZE = uint64_t(1) << 16;
// The checksum after the header and after each frame: CRC-32 (IEEE), little-endian.
constexpr size_t CHECKSUM_SIZE = 4;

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
    RECORD_WAIT = 'W',    // format 2: varint ms of wall time before the next record
};

// Format 2: a wait shorter than this is within what the frame ticks show; a longer one, a
// screen standing still until a key, is written before the key for watching and for the time
// played. The game never sees it.
constexpr uint32_t RECORDED_WAIT_MIN_MS = 40;
// Format 2: a HASH after every this many frame ticks (about 4 s) inside a scene as well, so
// that a replay going astray in a long battle is found soon.
constexpr uint64_t HASH_EVERY_TICKS = 256;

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
    bool cancelling;  // RECORD_KEY
    uint8_t scene;    // RECORD_HASH
    uint64_t hash;    // RECORD_HASH
    uint32_t wait_ms; // wall time the player spent before it beyond the ticks (format 2)
};

struct Recording {
    uint8_t format;
    std::string program_version;
    GameStart start;
    std::vector<RecordStep> steps; // without the tick runs, which only move `tick` on
    uint64_t ticks;                // frame ticks run in all
    GameOutcome outcome;           // OUTCOME_NONE while the game goes on
    uint8_t deepest_level;
    uint64_t waited_ms; // the waits' wall time in all, beside the ticks
};

// Appending: each returns the bytes of one record. The header of format 2 ends with its
// checksum; its records are written in frames.
std::string encode_header(const std::string& program_version, const GameStart& start,
                          uint8_t format = RECORDING_FORMAT);
// One write's records as a frame: varint length, the records, the checksum of both.
std::string encode_frame(const std::string& records);
std::string encode_ticks(uint64_t ticks);
std::string encode_event(const InputEvent& event, bool cancelling);
std::string encode_present();
std::string encode_hash(uint8_t scene, uint64_t hash);
std::string encode_close();
std::string encode_wait(uint32_t ms);
std::string encode_end(GameOutcome outcome, uint8_t deepest_level);

struct DecodeResult {
    bool ok;
    // With !ok: what is wrong, one line for "sparkbunnies: FILE: ...".
    std::string error;
    // The file ends in a torn or garbled tail (a write cut short by a crash or a power cut, a
    // tail of zeros or garbage): the steps before it are whole and `recording` holds them.
    bool truncated_tail;
    // The bytes of whole records: where appending may carry on.
    uint64_t whole_size;
    // With truncated_tail: the bytes after them that were dropped.
    uint64_t dropped;
    // The file holds no game's start: it is empty, or ends inside its header, or is zeros.
    bool no_game;
    // Written by a newer version of the game, in a format this one cannot read.
    bool newer;
};

// Where a decoder's bytes come from, read as they are needed: `read` fills up to `size` bytes
// and says how many (0 at the end). `size` is the whole length when known (it counts what a
// torn tail dropped), else UINT64_MAX.
struct ByteSource {
    size_t (*read)(uint8_t* to, size_t size, void* user);
    void* user;
    uint64_t size;
};

// Decodes as a stream: memory is bounded by the game's steps (MAX_RECORDING_STEPS), not by
// the file, and reading stops at the first thing wrong. Without `keep_steps` only the header,
// the ticks and the outcome are kept.
DecodeResult decode_recording(const ByteSource& source, Recording& out, bool keep_steps = true);
DecodeResult decode_recording(const uint8_t* data, size_t size, Recording& out);

// Reading a recording while it is written (a game watched as it is played): bytes are given as
// they come, and only what is whole is taken, whole frames in format 2 and whole records in
// format 1; the bytes after them wait for the rest. `recording` grows as they are taken, by the
// same rules as decode_recording (a CLOSE too drops what was never shown).
struct GrowingRecording {
    Recording recording;
    bool has_header = false;
    uint64_t taken = 0;  // the bytes taken: the header and whole frames or records
    std::string pending; // the bytes after them
    // Where the records stand between two takes, as decode_recording keeps it.
    uint64_t tick = 0;
    uint64_t steps = 0;
    uint32_t wait_ms = 0;
    size_t shown_kept = 0;
    uint64_t shown_steps = 0;
    uint64_t shown_tick = 0;
};
// Takes what is whole of the bytes written after those given before. False, with what is wrong
// in decode_recording's words, when the file is not a recording this version reads or is
// damaged; nothing more is taken then.
bool grow_recording(GrowingRecording& g, const char* data, size_t size, std::string& error);
