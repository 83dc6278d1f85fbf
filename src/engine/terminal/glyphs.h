#pragma once
// How a cell's byte looks on a terminal: its code page 437 glyph in Unicode, or plain ASCII where
// the terminal's locale cannot show anything else. Pure tables, no terminal access.
#include <cstdint>

enum class GlyphSet : uint8_t {
    UTF8,  // every byte as its code page 437 glyph
    ASCII, // printable ASCII as itself, anything else as '?'
};

// The Unicode code point of a byte's code page 437 glyph; byte 0 shows as a blank.
char32_t cp437_glyph(uint8_t byte);

// The bytes that show a cell's character, 1 to 3 of them.
struct GlyphBytes {
    uint8_t length;
    char bytes[3];
};
GlyphBytes glyph_bytes(uint8_t byte, GlyphSet set);

// The glyph set for the locale's character set name (nl_langinfo(CODESET)); null means unknown.
GlyphSet glyph_set_for_codeset(const char* codeset);
