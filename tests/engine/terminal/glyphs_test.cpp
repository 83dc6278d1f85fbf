/*
 * Checks how a CP437 byte becomes terminal output: its Unicode glyph, the bytes that send it as
 * UTF-8 or ASCII, and the choice between those two by codeset name.
 */
#include "engine/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Glyphs, Cp437BytesShowTheirGlyphs) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0, U' '},    {1, U'☺'},    {9, U'○'},    {0x1F, U'▼'}, {' ', U' '},
        {'A', U'A'},  {'~', U'~'},  {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xB3, U'│'},
        {0xC4, U'─'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << int(c.byte);
}

TEST(Glyphs, Utf8BytesEncodeTheGlyph) {
    struct Case {
        uint8_t byte;
        std::string bytes;
    };
    // Byte 9 is U+25CB, three bytes in UTF-8, while 0x82 takes two. Byte 0 becomes a space, so no
    // NUL is sent.
    const Case cases[] = {{'h', "h"}, {0, " "}, {9, "\xe2\x97\x8b"}, {0x82, "\xc3\xa9"}};
    for (const Case& c : cases) {
        const GlyphBytes g = glyph_bytes(c.byte, GlyphSet::UTF8);
        EXPECT_EQ(std::string(g.bytes, g.length), c.bytes) << int(c.byte);
    }
}

TEST(Glyphs, AsciiShowsPrintableAsciiAndQuestionMarksForTheRest) {
    // b is an int because a uint8_t would wrap after 255 and never end the loop. Byte 0 is '?'
    // here, though as UTF-8 it is a space.
    for (int b = 0; b < 256; ++b) {
        const GlyphBytes g = glyph_bytes(uint8_t(b), GlyphSet::ASCII);
        ASSERT_EQ(g.length, 1);
        const char want = b >= 0x20 && b < 0x7F ? char(b) : '?';
        EXPECT_EQ(g.bytes[0], want) << b;
    }
}

TEST(Glyphs, CodesetNameChoosesTheGlyphSet) {
    EXPECT_EQ(glyph_set_for_codeset("UTF-8"), GlyphSet::UTF8);
    EXPECT_EQ(glyph_set_for_codeset("utf8"), GlyphSet::UTF8);
    EXPECT_EQ(glyph_set_for_codeset("ANSI_X3.4-1968"), GlyphSet::ASCII);
    EXPECT_EQ(glyph_set_for_codeset("ISO-8859-1"), GlyphSet::ASCII);
    // The whole name must match, not just its start. A null name falls back to ASCII.
    EXPECT_EQ(glyph_set_for_codeset("UTF-8X"), GlyphSet::ASCII);
    EXPECT_EQ(glyph_set_for_codeset(nullptr), GlyphSet::ASCII);
}

} // namespace
