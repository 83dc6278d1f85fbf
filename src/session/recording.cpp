/*
 * Turns a game's start and its input into bytes and turns such bytes back into a list of steps.
 * The encoders append little-endian numbers and varints to strings, and every decoding path ends
 * in parse_record, which applies one record at a time to a Decoding. A whole recording goes
 * through decode, which reads the header and then picks decode_unframed or decode_framed by its
 * format. A recording still being written goes through grow_recording, which keeps the same state
 * in a GrowingRecording between calls. Offsets matter throughout: an error names the byte where
 * its record or frame starts, and a torn tail reports where the whole part ends.
 */
#include "session/recording.h"

#include <array>
#include <vector>

namespace {

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02,
// and 0 is the single byte 00.
void put_varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(uint8_t(v)));
}

// Lowest byte first by shifting, so the bytes are the same whatever the machine's own order;
// Reader::u32 undoes it.
void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

void put_u64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

// Folds the sign into the lowest bit so that small numbers of either sign make short varints: 0,
// -1, 1, -2 become 0, 1, 2, 3. The shift is done unsigned, which is defined for negative v too.
uint64_t zigzag(int32_t v) {
    return uint32_t(uint32_t(v) << 1) ^ (v < 0 ? UINT32_MAX : 0u);
}

// The inverse: the low bit chooses a mask of all zeros or all ones. For 5, 5 >> 1 is 2, and 2 ^
// FFFFFFFF is -3. Only 32 bits survive the casts, so callers refuse larger values first.
int32_t unzigzag(uint64_t v) {
    return int32_t(uint32_t(v >> 1) ^ (0 - uint32_t(v & 1)));
}

// CRC-32 (IEEE 802.3, reflected), as zlib computes it, eight bytes a step: continuing a game
// checks every frame of its save before the title shows. Table k gives the CRC of a byte
// followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
// Runs at compile time. Table 0 is worked out bit by bit; each later table takes the entry of the
// one before and pushes one more zero byte through table 0.
constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (uint32_t n = 0; n < 256; ++n)
            t[k][n] = t[0][t[k - 1][n] & 0xff] ^ (t[k - 1][n] >> 8);
    return t;
}
constexpr CrcTables CRC_TABLES = make_crc_tables();

// Inverting on entry and again on return lets calls be chained: giving the result for one block as
// `crc` of the next yields the checksum of both blocks joined.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    const auto& t = CRC_TABLES;
    crc = ~crc;
    size_t i = 0;
    // The first byte of the eight has seven bytes after it, so it uses table 7, and the last uses
    // table 0. The running checksum only overlaps the first four bytes, which is why it is mixed
    // into `lo` alone.
    for (; i + 8 <= size; i += 8) {
        const uint32_t lo = crc ^ (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 |
                                   uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24);
        crc = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
              t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
    }
    // The up to seven bytes left over go one at a time through table 0.
    for (; i < size; ++i)
        crc = t[0][(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

uint32_t crc32(const std::string& bytes) {
    return crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// How much of a source is read at a time.
constexpr size_t READ_CHUNK = size_t(1) << 14;
// A power cut leaves zeros only where the last unsynced blocks were: a tail of a format 1 file
// that is zeros up to here is torn, a longer one is not a crash's.
constexpr uint64_t MAX_ZERO_TAIL = uint64_t(1) << 20;

// Reads from a byte range, refilled from a source when there is one; every read past the end
// sets `short_read` and yields zeros. With `tap`, the bytes read are copied there too.
struct Reader {
    // Set to null once the source has ended, so it is not asked again.
    const ByteSource* source;
    // Points into `buffer` after a refill, so a copy of a Reader made then would still read the
    // first one's buffer.
    const uint8_t* data;
    size_t size;
    size_t pos;
    // Unlike `pos`, this does not restart at a refill, so it serves as the offset for error
    // messages and for the whole size.
    uint64_t at; // bytes read in all
    bool short_read;
    std::string* tap;
    std::vector<uint8_t> buffer;

    // Says whether another byte can be had, refilling if needed, without setting `short_read`.
    // Loops call it between records, so an end exactly there is a clean end and not a short read.
    bool more() {
        if (pos < size)
            return true;
        if (!source)
            return false;
        buffer.resize(READ_CHUNK);
        const size_t n = source->read(buffer.data(), buffer.size(), source->user);
        // A count larger than the buffer is taken as the end too, since `size` would otherwise
        // reach past the bytes held.
        if (n == 0 || n > buffer.size()) {
            source = nullptr;
            return false;
        }
        data = buffer.data();
        size = n;
        pos = 0;
        return true;
    }
    uint8_t byte() {
        // Neither `at` nor the tap moves for a byte that is not there. The zero returned is only a
        // filler, so callers test `short_read` before they judge a value.
        if (!more()) {
            short_read = true;
            return 0;
        }
        ++at;
        const uint8_t b = data[pos++];
        if (tap)
            tap->push_back(char(b));
        return b;
    }
    // n bytes at once, for the tap alone: a frame's records, read whole before they are parsed.
    void take(uint64_t n) {
        while (n > 0 && more()) {
            // Copies whatever the buffer still holds, up to n, and lets more() refill for the
            // rest, so a frame may straddle several refills.
            const size_t k = size - pos < n ? size - pos : size_t(n);
            if (tap)
                tap->append(reinterpret_cast<const char*>(data + pos), k);
            pos += k;
            at += k;
            n -= k;
        }
        if (n > 0)
            short_read = true;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(byte()) << (8 * i);
        return v;
    }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(byte()) << (8 * i);
        return v;
    }
    // False when the number runs past 64 bits.
    bool varint(uint64_t& v) {
        // Ten bytes at most, at shifts 0 to 63; a tenth that still has its high bit set gives
        // false. A read past the end yields a zero byte and so returns true, which is why
        // `short_read` must be tested before the result.
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = byte();
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return true;
            if (short_read)
                return true;
        }
        return false;
    }
};

Reader memory_reader(const uint8_t* data, size_t size) {
    return Reader{nullptr, data, size, 0, 0, false, nullptr, {}};
}

DecodeResult failure(std::string what) {
    return DecodeResult{false, std::move(what), false, 0, 0, false, false};
}

std::string at_byte(uint64_t at) {
    return " at byte " + std::to_string(at);
}

// How one record parsed. ZERO is a kind byte of 0, kept apart from BAD because its meaning depends
// on the caller: perhaps a zero-filled tail in format 1, damage inside a frame that passed its
// checksum.
enum class Parsed : uint8_t { WHOLE, SHORT, BAD, ZERO };

// What parse_record carries from one record to the next. grow_recording rebuilds it from a
// GrowingRecording and copies it back by hand, so a field added here has to be added in both
// places as well.
struct Decoding {
    Recording& out;
    bool keep_steps;
    uint8_t format;
    uint64_t tick;
    // Counts steps even when they are not kept, so the limit holds for a decode without
    // `keep_steps` too.
    uint64_t steps;
    std::string error;
    uint32_t wait_ms; // a WAIT for the next step
    // Format 2: where the last PRESENT (or CLOSE) left the game. What a CLOSE finds after it
    // was never shown: the game is continued from there, so the replay ends there too.
    size_t shown_kept;
    uint64_t shown_steps;
    uint64_t shown_tick;
};

Parsed bad(Decoding& d, const std::string& what, uint64_t at) {
    d.error = "damaged: " + what + at_byte(at);
    return Parsed::BAD;
}

// One record; nothing of it is kept unless it is whole and good.
Parsed parse_record(Reader& r, Decoding& d, uint64_t record_at) {
    // An END sets the outcome to something other than OUTCOME_NONE, and from then on any further
    // record is refused.
    if (d.out.outcome != OUTCOME_NONE)
        return bad(d, "data after the end of the game", record_at);
    RecordStep step{};
    step.kind = RecordKind(r.byte());
    step.tick = d.tick;
    uint64_t n_ticks = 0;
    GameOutcome outcome = OUTCOME_NONE;
    uint8_t deepest = 0;
    switch (step.kind) {
    case RECORD_TICKS: {
        // In each case the short read is tested before the values: a record cut short must come
        // back as SHORT, not as BAD because of the zeros that filled it.
        const bool fits = r.varint(n_ticks);
        if (r.short_read)
            return Parsed::SHORT;
        if (!fits || n_ticks == 0)
            return bad(d, "a bad tick count", record_at);
        // d.tick never exceeds the limit, so this subtraction cannot wrap, whereas d.tick +
        // n_ticks could for a huge n_ticks. With 4194300 ticks run, at most 4 more are accepted.
        if (n_ticks > MAX_RECORDING_TICKS - d.tick)
            return bad(d,
                       "a bad tick count (more than the " + std::to_string(MAX_RECORDING_TICKS) +
                           " frame ticks a recording may hold)",
                       record_at);
        break;
    }
    case RECORD_KEY: {
        const uint8_t code = r.byte();
        const uint8_t bits = r.byte();
        if (r.short_read)
            return Parsed::SHORT;
        // Checked before key_event is given the code. Only bits 0 and 1 have a meaning, so 3 is
        // the largest value allowed.
        if (code >= KEY_COUNT || bits > 3)
            return bad(d, "a bad key", record_at);
        step.event = key_event(code, bits & 1);
        step.cancelling = bits & 2;
        break;
    }
    case RECORD_BUTTONS: {
        const uint8_t b = r.byte();
        if (r.short_read)
            return Parsed::SHORT;
        if (b > 3)
            return bad(d, "bad mouse buttons", record_at);
        step.event = mouse_buttons_event(b);
        break;
    }
    case RECORD_MOVE: {
        uint64_t x = 0, y = 0;
        const bool fits = r.varint(x) && r.varint(y);
        if (r.short_read)
            return Parsed::SHORT;
        // unzigzag keeps 32 bits only; without this a larger number would quietly turn into
        // another position.
        if (!fits || x > UINT32_MAX || y > UINT32_MAX)
            return bad(d, "a bad mouse position", record_at);
        step.event = mouse_move_event(unzigzag(x), unzigzag(y));
        break;
    }
    case RECORD_HASH:
        step.scene = r.byte();
        step.hash = r.u64();
        if (r.short_read)
            return Parsed::SHORT;
        break;
    case RECORD_END: {
        const uint8_t o = r.byte();
        deepest = r.byte();
        if (r.short_read)
            return Parsed::SHORT;
        // OUTCOME_NONE is refused because it marks a game still going on: accepting it would let
        // records follow the END.
        if (o == OUTCOME_NONE || o > OUTCOME_ABANDONED)
            return bad(d, "a bad outcome", record_at);
        outcome = GameOutcome(o);
        break;
    }
    case RECORD_WAIT: {
        uint64_t ms = 0;
        const bool fits = r.varint(ms);
        if (r.short_read)
            return Parsed::SHORT;
        if (d.format == RECORDING_FORMAT_UNFRAMED)
            return bad(d, "an unknown record", record_at);
        if (!fits || ms == 0 || ms > UINT32_MAX)
            return bad(d, "a bad wait", record_at);
        // Held until the next record that makes a step, which takes it over. A run of ticks in
        // between leaves it pending.
        d.wait_ms = uint32_t(ms);
        d.out.waited_ms += ms;
        return Parsed::WHOLE;
    }
    case RECORD_PRESENT:
    case RECORD_CLOSE:
        break;
    default:
        // Left to the caller, as this function cannot tell a zero-filled tail from a stray zero.
        if (uint8_t(step.kind) == 0)
            return Parsed::ZERO;
        return bad(d, "an unknown record", record_at);
    }
    // Ticks and the end of the game make no step of their own; they only change the totals.
    // Everything else that gets here becomes a step stamped with the current tick.
    if (step.kind == RECORD_TICKS) {
        d.tick += n_ticks;
    } else if (step.kind == RECORD_END) {
        d.out.outcome = outcome;
        d.out.deepest_level = deepest;
    } else {
        const bool framed = d.format != RECORDING_FORMAT_UNFRAMED;
        // Goes back to the last shown state before the CLOSE itself is added. With a PRESENT as
        // step 5 at tick 10, a key at tick 12 and the CLOSE at tick 15, the key is dropped and the
        // CLOSE becomes step 6 at tick 10. If nothing was shown yet, the saved values are 0 and
        // every step goes. In format 1 a CLOSE is an ordinary step.
        if (framed && step.kind == RECORD_CLOSE) {
            if (d.keep_steps)
                d.out.steps.resize(d.shown_kept);
            d.steps = d.shown_steps;
            d.tick = d.shown_tick;
            step.tick = d.tick;
        }
        step.wait_ms = d.wait_ms;
        d.wait_ms = 0;
        // Counted after the roll-back above, so steps that a CLOSE dropped do not use up the
        // limit.
        if (++d.steps > MAX_RECORDING_STEPS)
            return bad(d,
                       "more than the " + std::to_string(MAX_RECORDING_STEPS) +
                           " steps a recording may hold",
                       record_at);
        if (d.keep_steps)
            d.out.steps.push_back(step);
        // Saved after the step is added, so the PRESENT or CLOSE itself stays when a later CLOSE
        // rolls back.
        if (step.kind == RECORD_PRESENT || step.kind == RECORD_CLOSE) {
            d.shown_kept = d.out.steps.size();
            d.shown_steps = d.steps;
            d.shown_tick = d.tick;
        }
    }
    d.out.ticks = d.tick;
    return Parsed::WHOLE;
}

// `at` is the start of the record or frame that failed, so the whole part ends there. In a file of
// 1000 bytes torn at 960, 40 are reported as dropped; with an unknown length the count is 0.
DecodeResult torn(const ByteSource* source, uint64_t total, uint64_t at) {
    const uint64_t known = source ? source->size : total;
    const uint64_t dropped = known != UINT64_MAX && known > at ? known - at : 0;
    return DecodeResult{false, "truncated" + at_byte(at), true, at, dropped, false, false};
}

// True when the rest of the file, up to MAX_ZERO_TAIL bytes, is zeros.
bool only_zeros_follow(Reader& r, uint64_t from) {
    while (r.more()) {
        if (r.byte() != 0 || r.at - from > MAX_ZERO_TAIL)
            return false;
    }
    return true;
}

DecodeResult decode_unframed(Reader& r, Decoding& d, uint64_t total) {
    while (r.more()) {
        const uint64_t record_at = r.at;
        switch (parse_record(r, d, record_at)) {
        case Parsed::WHOLE:
            break;
        case Parsed::SHORT:
            return torn(r.source, total, record_at);
        case Parsed::ZERO:
            // Zeros to the end are a tail to cut off; a zero followed by anything else, or by too
            // many zeros, is damage and fails the decode.
            if (only_zeros_follow(r, record_at))
                return torn(r.source, total, record_at);
            return failure("damaged: an unknown record" + at_byte(record_at));
        case Parsed::BAD:
            return failure(d.error);
        }
    }
    return DecodeResult{true, "", false, r.at, 0, false, false};
}

// Frames until the end, or until the first that is short or fails its checksum: what a crash
// leaves, whatever garbage follows. A frame that passes its checksum holds whole, good records.
DecodeResult decode_framed(Reader& r, Decoding& d, uint64_t total) {
    std::string framed;
    std::vector<uint8_t> records;
    while (r.more()) {
        const uint64_t frame_at = r.at;
        framed.clear();
        // The tap gathers the length and the records as they are read, because the checksum covers
        // both.
        r.tap = &framed;
        uint64_t n = 0;
        const bool fits = r.varint(n);
        // The length is judged before take() reads that much, so a garbage length cannot make
        // `framed` grow beyond the limit.
        if (r.short_read || !fits || n == 0 || n > MAX_FRAME_SIZE) {
            r.tap = nullptr;
            return torn(r.source, total, frame_at);
        }
        r.take(n);
        // Taken off before the checksum is read, or those four bytes would be counted in the sum
        // they are compared with.
        r.tap = nullptr;
        const uint32_t sum = r.u32();
        if (r.short_read || sum != crc32(framed))
            return torn(r.source, total, frame_at);
        // What the varint took: 200 bytes of records make `framed` 202 bytes long, so the records
        // start at 2. It also turns a position in the frame into one in the file for the messages.
        const size_t length_size = framed.size() - size_t(n);
        Reader fr =
            memory_reader(reinterpret_cast<const uint8_t*>(framed.data()) + length_size, size_t(n));
        while (fr.more()) {
            const uint64_t record_at = frame_at + length_size + fr.at;
            switch (parse_record(fr, d, record_at)) {
            case Parsed::WHOLE:
                break;
            // The checksum has already matched, so a fault in here cannot be a torn write. It is
            // an error, where a failing frame is a tail to drop.
            case Parsed::SHORT:
                return failure("damaged: a record cut short inside its frame" + at_byte(record_at));
            case Parsed::ZERO:
                return failure("damaged: an unknown record" + at_byte(record_at));
            case Parsed::BAD:
                return failure(d.error);
            }
        }
    }
    return DecodeResult{true, "", false, r.at, 0, false, false};
}

// The header's write torn by a crash as a new game began: its bytes cut short, or zeros where
// the rest should be. No game was saved yet.
DecodeResult torn_header(const char* what) {
    DecodeResult d = failure(what);
    d.no_game = true;
    return d;
}

DecodeResult decode(Reader& r, Recording& out, bool keep_steps, uint64_t total) {
    // Cleared first, so whatever the caller had in `out` is gone even if decoding fails.
    out = Recording{};
    std::string header;
    r.tap = &header;
    if (!r.more())
        return torn_header("the file is empty");
    for (size_t i = 0; i < RECORDING_MAGIC_SIZE; ++i) {
        const uint8_t b = r.byte();
        if (r.short_read)
            return torn_header("truncated in its header");
        if (b != uint8_t(RECORDING_MAGIC[i])) {
            // The tap comes off before the scan for zeros, so `header` holds only the bytes up to
            // the mismatch. Those decide between the two messages below.
            r.tap = nullptr;
            if (b == 0 && only_zeros_follow(r, r.at))
                return torn_header(header.find_first_not_of('\0') == std::string::npos
                                       ? "the file holds only zeros"
                                       : "truncated in its header");
            return failure("not a sparkbunnies recording");
        }
    }
    const uint8_t format = r.byte();
    if (!r.short_read && format == 0 && only_zeros_follow(r, r.at))
        return torn_header("truncated in its header");
    // Tested before any later field is read, since nothing is known of how a newer format lays
    // them out.
    if (!r.short_read && format > RECORDING_FORMAT) {
        DecodeResult d =
            failure("recorded by a newer version of the game (format " + std::to_string(format) +
                    "; this one reads up to " + std::to_string(RECORDING_FORMAT) + ")");
        d.newer = true;
        return d;
    }
    if (!r.short_read && format == 0)
        return failure("damaged: format 0 does not exist");
    out.format = format;
    // From here to the checksum the fields are read unchecked: past the end they come out as
    // zeros, at most 255 of them for the version, and one test of `short_read` afterwards covers
    // them all.
    const uint8_t n = r.byte();
    for (int i = 0; i < n; ++i)
        out.program_version.push_back(char(r.byte()));
    GameStart& s = out.start;
    s.started_at = r.u64();
    s.seed = r.u32();
    s.rng_state = r.u32();
    for (uint8_t& b : s.key_bits)
        b = r.byte();
    s.mouse_buttons = r.byte();
    s.mouse_x = int32_t(r.u32());
    s.mouse_y = int32_t(r.u32());
    r.tap = nullptr;
    // The order matters: the checksum is read only if the fields were all there, and `short_read`
    // is looked at again in case the checksum itself was cut short, which the test further down
    // reports as a torn header.
    if (format != RECORDING_FORMAT_UNFRAMED && !r.short_read && r.u32() != crc32(header) &&
        !r.short_read) {
        if (only_zeros_follow(r, r.at))
            return torn_header("truncated in its header");
        return failure("damaged: its header fails its checksum");
    }
    if (r.short_read)
        return torn_header("truncated in its header");
    Decoding d{out, keep_steps, format, 0, 0, "", 0, 0, 0, 0};
    return format == RECORDING_FORMAT_UNFRAMED ? decode_unframed(r, d, total)
                                               : decode_framed(r, d, total);
}

} // namespace

const char* outcome_name(GameOutcome outcome) {
    switch (outcome) {
    case OUTCOME_WON:
        return "won";
    case OUTCOME_LOST:
        return "lost";
    case OUTCOME_ABANDONED:
        return "abandoned";
    case OUTCOME_NONE:
        break;
    }
    return "in progress";
}

// The order of the fields must match what decode reads and what header_size adds up; a change to
// one needs a change to all three.
std::string encode_header(const std::string& program_version, const GameStart& s, uint8_t format) {
    std::string out(RECORDING_MAGIC, RECORDING_MAGIC_SIZE);
    out.push_back(char(format));
    // The length is stored in one byte, so a longer version string is cut to its first 255 bytes.
    const size_t n = program_version.size() < 255 ? program_version.size() : 255;
    out.push_back(char(uint8_t(n)));
    out.append(program_version, 0, n);
    put_u64(out, s.started_at);
    put_u32(out, s.seed);
    put_u32(out, s.rng_state);
    out.append(reinterpret_cast<const char*>(s.key_bits), KEY_BITS_SIZE);
    out.push_back(char(s.mouse_buttons));
    put_u32(out, uint32_t(s.mouse_x));
    put_u32(out, uint32_t(s.mouse_y));
    // The sum is worked out before put_u32 adds to `out`, so it covers everything up to itself and
    // nothing of itself.
    if (format != RECORDING_FORMAT_UNFRAMED)
        put_u32(out, crc32(out));
    return out;
}

// The caller must pass between 1 and MAX_FRAME_SIZE bytes: the decoders refuse a length of 0 or a
// larger one. A single PRESENT makes 6 bytes: the length 01, the record, and 4 of checksum.
std::string encode_frame(const std::string& records) {
    std::string out;
    put_varint(out, records.size());
    out += records;
    put_u32(out, crc32(out));
    return out;
}

// `ticks` must not be 0, which parse_record refuses.
std::string encode_ticks(uint64_t ticks) {
    std::string out(1, char(RECORD_TICKS));
    put_varint(out, ticks);
    return out;
}

std::string encode_event(const InputEvent& e, bool cancelling) {
    std::string out;
    switch (e.kind) {
    case InputKind::KEY:
        out.push_back(char(RECORD_KEY));
        out.push_back(char(e.code));
        // A cancelling release is 2, a plain press 1, a plain release 0. For the mouse events
        // `cancelling` is ignored.
        out.push_back(char((e.down ? 1 : 0) | (cancelling ? 2 : 0)));
        break;
    case InputKind::MOUSE_BUTTONS:
        out.push_back(char(RECORD_BUTTONS));
        out.push_back(char(e.buttons & 3));
        break;
    case InputKind::MOUSE_MOVE:
        out.push_back(char(RECORD_MOVE));
        // A position of -3, 4 is written as the bytes 05 08 after the kind.
        put_varint(out, zigzag(e.x));
        put_varint(out, zigzag(e.y));
        break;
    }
    return out;
}

std::string encode_present() {
    return std::string(1, char(RECORD_PRESENT));
}

std::string encode_hash(uint8_t scene, uint64_t hash) {
    std::string out(1, char(RECORD_HASH));
    out.push_back(char(scene));
    put_u64(out, hash);
    return out;
}

std::string encode_close() {
    return std::string(1, char(RECORD_CLOSE));
}

// `ms` must not be 0, and the record belongs in format 2 only; parse_record refuses it otherwise.
std::string encode_wait(uint32_t ms) {
    std::string out(1, char(RECORD_WAIT));
    put_varint(out, ms);
    return out;
}

std::string encode_end(GameOutcome outcome, uint8_t deepest_level) {
    std::string out(1, char(RECORD_END));
    out.push_back(char(outcome));
    out.push_back(char(deepest_level));
    return out;
}

DecodeResult decode_recording(const ByteSource& source, Recording& out, bool keep_steps) {
    // Starts with an empty range, so the first call of more() fetches the first chunk.
    Reader r{&source, nullptr, 0, 0, 0, false, nullptr, {}};
    return decode(r, out, keep_steps, source.size);
}

DecodeResult decode_recording(const uint8_t* data, size_t size, Recording& out) {
    Reader r = memory_reader(data, size);
    return decode(r, out, true, size);
}

namespace {

// The header's bytes: magic, format, the version's length and bytes, start time, seed,
// generator, keys, buttons, mouse position, and in format 2 its checksum.
size_t header_size(uint8_t format, uint8_t version_length) {
    return RECORDING_MAGIC_SIZE + 2 + version_length + 8 + 4 + 4 + KEY_BITS_SIZE + 1 + 4 + 4 +
           (format == RECORDING_FORMAT_UNFRAMED ? 0 : CHECKSUM_SIZE);
}

// The header once it is whole; 0 while it is not. False when it is not a recording's.
bool take_header(GrowingRecording& g, size_t& size, std::string& error) {
    size = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(g.pending.data());
    const size_t have = g.pending.size();
    // Whatever of the magic is there must be the magic, and a format this version reads.
    for (size_t i = 0; i < have && i < RECORDING_MAGIC_SIZE; ++i)
        if (bytes[i] != uint8_t(RECORDING_MAGIC[i])) {
            error = "not a sparkbunnies recording";
            return false;
        }
    // The format and the version's length sit at offsets 8 and 9, so ten bytes are needed before
    // the header's size can be known.
    if (have <= RECORDING_MAGIC_SIZE + 1)
        return true;
    const size_t need = header_size(bytes[RECORDING_MAGIC_SIZE], bytes[RECORDING_MAGIC_SIZE + 1]);
    // Waits only for a format that can be read. With format 0 or a newer one it goes straight on,
    // and decode_recording puts the refusal in its own words.
    if (have < need && bytes[RECORDING_MAGIC_SIZE] <= RECORDING_FORMAT &&
        bytes[RECORDING_MAGIC_SIZE] != 0)
        return true;
    Recording header;
    // Only the header's bytes are passed, so a good header decodes as a recording without steps
    // and the frames behind it are left for grow_recording.
    const DecodeResult d = decode_recording(bytes, have < need ? have : need, header);
    if (!d.ok) {
        error = d.error;
        return false;
    }
    g.recording = header;
    g.has_header = true;
    size = need;
    return true;
}

} // namespace

// Each call adds to `pending`, takes what it can from the front and keeps the rest. `at` is how
// far into `pending` it has got; `taken` is where `pending` starts in the recording.
bool grow_recording(GrowingRecording& g, const char* data, size_t size, std::string& error) {
    g.pending.append(data, size);
    size_t at = 0;
    if (!g.has_header) {
        if (!take_header(g, at, error))
            return false;
        // The header is still incomplete: not an error, the bytes stay in `pending` for the next
        // call.
        if (!g.has_header)
            return true;
    }
    // Refers to g.recording directly, so parsed steps land there at once; the plain values are
    // copies and are written back after the loop.
    Decoding d{g.recording, true,      g.recording.format, g.tick,        g.steps,
               "",          g.wait_ms, g.shown_kept,       g.shown_steps, g.shown_tick};
    // Valid only while `pending` is unchanged, so the bytes taken are erased after the loop and
    // not inside it.
    const auto* bytes = reinterpret_cast<const uint8_t*>(g.pending.data());
    bool ok = true;
    while (ok && at < g.pending.size()) {
        const uint64_t here = g.taken + at;
        Reader r = memory_reader(bytes + at, g.pending.size() - at);
        if (d.format == RECORDING_FORMAT_UNFRAMED) {
            const Parsed p = parse_record(r, d, here);
            // A record cut short, or zeros where one should start, waits for what follows.
            if (p == Parsed::SHORT || p == Parsed::ZERO)
                break;
            if (p == Parsed::BAD) {
                error = d.error;
                ok = false;
                break;
            }
            // The reader was made for this record alone, so its count of bytes read is the
            // record's length.
            at += size_t(r.at);
            continue;
        }
        uint64_t n = 0;
        const bool fits = r.varint(n);
        if (r.short_read)
            break;
        if (!fits || n == 0 || n > MAX_FRAME_SIZE) {
            error = "damaged: a bad frame length" + at_byte(here);
            ok = false;
            break;
        }
        const size_t length_size = size_t(r.at);
        const size_t whole = length_size + size_t(n) + CHECKSUM_SIZE;
        // Waits for the frame and its checksum together, so no record is parsed before its frame
        // is verified: a length of 200 needs 206 bytes.
        if (g.pending.size() - at < whole)
            break;
        const std::string framed(g.pending, at, length_size + size_t(n));
        Reader sum = memory_reader(bytes + at + length_size + size_t(n), CHECKSUM_SIZE);
        // An error here, although decode_framed treats the same bytes as a torn tail: the whole
        // frame has arrived, so waiting longer would not mend it.
        if (sum.u32() != crc32(framed)) {
            error = "damaged: a frame fails its checksum" + at_byte(here);
            ok = false;
            break;
        }
        Reader fr = memory_reader(bytes + at + length_size, size_t(n));
        while (ok && fr.more()) {
            const uint64_t record_at = here + length_size + fr.at;
            switch (parse_record(fr, d, record_at)) {
            case Parsed::WHOLE:
                break;
            case Parsed::SHORT:
                error = "damaged: a record cut short inside its frame" + at_byte(record_at);
                ok = false;
                break;
            case Parsed::ZERO:
                error = "damaged: an unknown record" + at_byte(record_at);
                ok = false;
                break;
            case Parsed::BAD:
                error = d.error;
                ok = false;
                break;
            }
        }
        // Moves past a frame only when every record in it was good, so `taken` stays at the start
        // of a bad one.
        if (ok)
            at += whole;
    }
    g.tick = d.tick;
    g.steps = d.steps;
    g.wait_ms = d.wait_ms;
    g.shown_kept = d.shown_kept;
    g.shown_steps = d.shown_steps;
    g.shown_tick = d.shown_tick;
    // Raised by exactly what is erased next, so that `taken` plus a position in `pending` remains
    // an offset in the recording.
    g.taken += at;
    g.pending.erase(0, at);
    // No frame is longer than this: more bytes that are not one are not a recording's.
    if (ok && g.pending.size() > MAX_FRAME_SIZE + 16) {
        error = "damaged: no whole record" + at_byte(g.taken);
        ok = false;
    }
    return ok;
}
