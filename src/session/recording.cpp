#include "session/recording.h"

#include <cstring>

namespace {

void put_varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(uint8_t(v)));
}

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

void put_u64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

uint64_t zigzag(int32_t v) {
    return uint32_t(uint32_t(v) << 1) ^ (v < 0 ? UINT32_MAX : 0u);
}

int32_t unzigzag(uint64_t v) {
    return int32_t(uint32_t(v >> 1) ^ (0 - uint32_t(v & 1)));
}

// Reads from a byte range; every read past the end sets `short_read` and yields zeros.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool short_read;

    uint8_t byte() {
        if (at >= size) {
            short_read = true;
            return 0;
        }
        return data[at++];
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

DecodeResult failure(std::string what) {
    return DecodeResult{false, std::move(what), false, 0};
}

std::string at_byte(size_t at) {
    return " at byte " + std::to_string(at);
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

std::string encode_header(const std::string& program_version, const GameStart& s) {
    std::string out(RECORDING_MAGIC, RECORDING_MAGIC_SIZE);
    out.push_back(char(RECORDING_FORMAT));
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
    return out;
}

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
        out.push_back(char((e.down ? 1 : 0) | (cancelling ? 2 : 0)));
        break;
    case InputKind::MOUSE_BUTTONS:
        out.push_back(char(RECORD_BUTTONS));
        out.push_back(char(e.buttons & 3));
        break;
    case InputKind::MOUSE_MOVE:
        out.push_back(char(RECORD_MOVE));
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

std::string encode_end(GameOutcome outcome, uint8_t deepest_level) {
    std::string out(1, char(RECORD_END));
    out.push_back(char(outcome));
    out.push_back(char(deepest_level));
    return out;
}

DecodeResult decode_recording(const uint8_t* data, size_t size, Recording& out) {
    out = Recording{};
    if (size == 0)
        return failure("the file is empty");
    if (size < RECORDING_MAGIC_SIZE || std::memcmp(data, RECORDING_MAGIC, RECORDING_MAGIC_SIZE))
        return failure("not a sparkbunnies recording");
    Reader r{data, size, RECORDING_MAGIC_SIZE, false};
    const uint8_t format = r.byte();
    if (!r.short_read && format > RECORDING_FORMAT)
        return failure("recorded by a newer version of the game (format " + std::to_string(format) +
                       "; this one reads up to " + std::to_string(RECORDING_FORMAT) + ")");
    if (!r.short_read && format == 0)
        return failure("damaged: format 0 does not exist");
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
    if (r.short_read)
        return failure("truncated in its header");

    uint64_t tick = 0;
    while (r.at < size) {
        const size_t record_at = r.at;
        const uint64_t tick_before = tick;
        if (out.outcome != OUTCOME_NONE)
            return failure("damaged: data after the end of the game" + at_byte(record_at));
        RecordStep step{};
        step.kind = RecordKind(r.byte());
        step.tick = tick;
        bool whole = true;
        switch (step.kind) {
        case RECORD_TICKS: {
            uint64_t n_ticks = 0;
            whole = r.varint(n_ticks);
            if (whole && (n_ticks == 0 || n_ticks > MAX_RECORDING_TICKS - tick))
                whole = false;
            if (!whole && !r.short_read)
                return failure("damaged: a bad tick count" + at_byte(record_at));
            tick += n_ticks;
            break;
        }
        case RECORD_KEY: {
            const uint8_t code = r.byte();
            const uint8_t bits = r.byte();
            if (!r.short_read && (code >= KEY_COUNT || bits > 3))
                return failure("damaged: a bad key" + at_byte(record_at));
            step.event = key_event(code, bits & 1);
            step.cancelling = bits & 2;
            break;
        }
        case RECORD_BUTTONS: {
            const uint8_t b = r.byte();
            if (!r.short_read && b > 3)
                return failure("damaged: bad mouse buttons" + at_byte(record_at));
            step.event = mouse_buttons_event(b);
            break;
        }
        case RECORD_MOVE: {
            uint64_t x = 0, y = 0;
            whole = r.varint(x) && r.varint(y);
            if (!r.short_read && (!whole || x > UINT32_MAX || y > UINT32_MAX))
                return failure("damaged: a bad mouse position" + at_byte(record_at));
            step.event = mouse_move_event(unzigzag(x), unzigzag(y));
            break;
        }
        case RECORD_HASH:
            step.scene = r.byte();
            step.hash = r.u64();
            break;
        case RECORD_END: {
            const uint8_t o = r.byte();
            out.deepest_level = r.byte();
            if (!r.short_read && (o == OUTCOME_NONE || o > OUTCOME_ABANDONED))
                return failure("damaged: a bad outcome" + at_byte(record_at));
            if (!r.short_read)
                out.outcome = GameOutcome(o);
            break;
        }
        case RECORD_PRESENT:
        case RECORD_CLOSE:
            break;
        default:
            return failure("damaged: an unknown record" + at_byte(record_at));
        }
        if (r.short_read) {
            out.ticks = tick_before;
            out.outcome = OUTCOME_NONE;
            return DecodeResult{false, "truncated" + at_byte(record_at), true, record_at};
        }
        if (step.kind != RECORD_TICKS && step.kind != RECORD_END)
            out.steps.push_back(step);
    }
    out.ticks = tick;
    return DecodeResult{true, "", false, size};
}
