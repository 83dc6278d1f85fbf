// Text from files, paths and the environment as it is printed: control characters and bytes
// that are not UTF-8 are shown as codes, everything else as it was.
#include <gtest/gtest.h>

#include <string>

#include "session/printable.h"

namespace {

TEST(Printable, ControlCharactersAndBrokenUtf8AreShownAsCodes) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"/home/ann/.local/state/sparkbunnies", "/home/ann/.local/state/sparkbunnies"},
        {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x90\x87", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x90\x87"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xc2\\x9b31m"}, // U+009B is a CSI to some terminals
        {"raw \x9b"
         "2J",
         "raw \\x9b2J"}, // and so is the lone byte to others
        {"cut \xe2\x94", "cut \\xe2\\x94"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0!", 5), "nul\\x00!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

// A status line is one short line: cut at a whole character, never inside an escape or a
// UTF-8 sequence, and shown to have been cut.
TEST(Printable, StatusLineIsEscapedAndBounded) {
    const std::string long_name(STATUS_MAX_CHARS, 'a');
    const std::string rabbits(STATUS_MAX_CHARS + 1, 'b');
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Sparkbunnies - replay 2x", "Sparkbunnies - replay 2x"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {long_name, long_name},
        {rabbits, std::string(STATUS_MAX_CHARS, 'b') + "..."},
        {std::string(STATUS_MAX_CHARS - 1, 'c') + "\x1b[2J",
         std::string(STATUS_MAX_CHARS - 1, 'c') + "\\x1b..."},
        {std::string(STATUS_MAX_CHARS - 1, 'd') + "\xc3\xa9\xc3\xa9",
         std::string(STATUS_MAX_CHARS - 1, 'd') + "\xc3\xa9..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable_status(c.text.c_str()), c.shown) << c.shown;
    EXPECT_EQ(printable_status(nullptr), "");
}

} // namespace
