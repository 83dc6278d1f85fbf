/*
 * Walks a string once from left to right, copying printable ASCII and well-formed UTF-8, doubling
 * backslashes and writing each remaining byte as a hex escape. Both public functions share that
 * loop and differ in the limit they pass. No state is kept between calls.
 */
#include "session/printable.h"

#include <cstdint>
#include <cstdio>

namespace {

void escape(std::string& out, uint8_t byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02x", unsigned(byte));
    out += code;
}

// The length of the well-formed UTF-8 sequence at `at` that is no C1 control, or 0.
size_t printable_sequence(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    size_t n = 0;
    uint32_t code = 0;
    // 0xc0 and 0xc1 could only begin overlong forms, and 0xf5 upwards only codes past 0x10ffff.
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past a sequence cut short.
    if (at + n > text.size())
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (byte(at + i) & 0x3fu);
    }
    // Smallest code that needs n bytes: e0 80 af decodes to 0x2f, below 0x800, and is refused.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
        (code >= 0x80 && code < 0xa0))
        return 0;
    return n;
}

} // namespace

namespace {

// Escapes text until `most` characters have been written; true when all of it fitted.
bool escape_into(std::string& out, const std::string& text, size_t most) {
    size_t shown = 0;
    for (size_t at = 0; at < text.size(); ++shown) {
        // Tested only while text remains, so exactly `most` characters still count as fitting.
        if (shown == most)
            return false;
        const auto b = uint8_t(text[at]);
        if (b == '\\') {
            out += "\\\\";
            ++at;
        } else if (b >= 0x20 && b < 0x7f) {
            out += char(b);
            ++at;
        } else if (const size_t n = b >= 0x80 ? printable_sequence(text, at) : 0) {
            out.append(text, at, n);
            at += n;
        } else {
            // Consumes one byte, so c2 9b becomes \xc2 and then \x9b.
            escape(out, b);
            ++at;
        }
    }
    return true;
}

} // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    escape_into(out, text, SIZE_MAX);
    return out;
}

std::string printable_status(const char* text) {
    std::string out;
    // The dots come on top of the limit.
    if (text && !escape_into(out, text, STATUS_MAX_CHARS))
        out += "...";
    return out;
}
