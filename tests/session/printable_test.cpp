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

} // namespace
