// Settings files as lines of text: what each gives, and the one warning each bad line gets.
#include "program/settings.h"

#include "session/save_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Feeds text to parse_settings and files to load_settings, then checks the palette, the warnings,
// and what each pressed key becomes through map_key. Both functions append warnings to a list the
// caller owns, so a test starts a fresh list, clears it between lines or counts the running total.
// A bad line costs one warning and leaves the default in force. An Expect pairs a pressed key with
// the key it should turn into.
struct Expect {
    KeyCode key;
    KeyCode gives;
};

TEST(Settings, LinesAndWhatTheyGive) {
    struct Case {
        const char* text;
        std::vector<Expect> keys;
        const char* palette;
        std::vector<const char*> warnings; // the start of each warning, in order
    };
    const Case cases[] = {
        {"", {{KEY_A, KEY_A}}, "", {}},
        {"# a comment\n\n   \n", {{KEY_H, KEY_H}}, "", {}},
        {"keys = wasd\n", {{KEY_W, KEY_UP}, {KEY_UP, KEY_UP}}, "", {}},
        {"keys=vi", {{KEY_H, KEY_LEFT}, {KEY_I, KEY_H}}, "", {}},
        {"left = Left a h\r\n",
         {{KEY_A, KEY_LEFT}, {KEY_H, KEY_LEFT}, {KEY_LEFT, KEY_LEFT}},
         "",
         {}},
        {"\tfire =  x  Tab \n",
         {{KEY_X, KEY_SPACE}, {KEY_TAB, KEY_SPACE}, {KEY_SPACE, KEY_SPACE}},
         "",
         {}},
        {"keys = vi\nencyclopedia = u\n", {{KEY_U, KEY_H}, {KEY_I, KEY_H}}, "", {}},
        {"creature3 = e", {{KEY_E, KEY_3}}, "", {}},
        {"palette = deuteranopia\n", {}, "deuteranopia", {}},
        // Bad lines: one warning each, naming the line; the defaults stand for them and the
        // good lines around them still count.
        {"keys = emacs\nleft = a\n",
         {{KEY_A, KEY_LEFT}, {KEY_H, KEY_H}},
         "",
         {"settings line 1 ('keys = emacs'): no set of keys is called 'emacs'"}},
        {"left = a p\n",
         {{KEY_A, KEY_A}, {KEY_P, KEY_P}},
         "",
         {"settings line 1 ('left = a p'): 'p' is no key that can be given"}},
        {"up = Escape", {{KEY_ESCAPE, KEY_ESCAPE}}, "", {"settings line 1 "}},
        {"jump = Space\nleft a\n\nright =\n",
         {},
         "",
         {"settings line 1 ('jump = Space'): no setting is called 'jump'",
          "settings line 2 ('left a'): not a `name = value` line",
          "settings line 4 ('right ='): no keys are named for 'right'"}},
        {"palette =\n", {}, "", {"settings line 1 ('palette ='): a palette's name is"}},
        {"palette = sepia\npalette = tritanopia\n",
         {},
         "tritanopia",
         {"settings line 1 ('palette = sepia'): no palette is called 'sepia' (there are vga, "}},
        // Nothing of the file reaches the terminal raw.
        {"\x1b]0;owned\x07 = a\n", {}, "", {"settings line 1 ('\\x1b]0;owned\\x07 = a')"}},
    };
    for (const Case& c : cases) {
        // Fresh for each case, because the indexes below compare it with that case's own warnings
        // from 0.
        std::vector<std::string> warnings;
        const Settings got = parse_settings(c.text, warnings);
        for (const Expect& e : c.keys)
            EXPECT_EQ(map_key(got.keys, e.key), e.gives) << c.text << " key " << int(e.key);
        EXPECT_EQ(got.palette, c.palette) << c.text;
        // Must stop the test on a mismatch: the loop runs to the number of warnings received and
        // would read past the end of the expected ones.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.text;
        for (size_t i = 0; i < warnings.size(); ++i) {
            // rfind from position 0 can match only at the start, so 0 means the warning begins
            // with the expected text.
            EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << warnings[i];
            EXPECT_NE(warnings[i].find("the default stands"), std::string::npos) << warnings[i];
            EXPECT_EQ(warnings[i].find('\x1b'), std::string::npos) << warnings[i];
        }
    }
}

// The example installed with the documentation sets nothing as it is, and each of its lines
// taken out of its comment reads without a warning.
TEST(Settings, TheInstalledExampleReads) {
    std::vector<std::string> warnings;
    std::string text;
    ReadProblem problem;
    std::string error;
    // Stops here on failure, since an empty text would pass the next checks without testing the
    // example.
    ASSERT_TRUE(read_whole_file(SPARKBUNNIES_TEST_DATA "/../../data/settings.example",
                                SETTINGS_MAX_BYTES, text, problem, error))
        << error;
    const Settings as_is = parse_settings(text, warnings);
    EXPECT_TRUE(warnings.empty());
    // Under wasd, W would give UP, so this notices such a line left outside its comment.
    EXPECT_EQ(map_key(as_is.keys, KEY_W), KEY_W);
    // Counted so that the loop cannot pass by finding no example to try.
    int examples = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // For a last line without a newline, end is the text's size, so start goes one beyond it
        // and the loop ends.
        start = end + 1;
        // A setting to try has its name right after the '#', as in `#left = a`; '# ' and '##' mark
        // lines that are skipped.
        if (line.size() < 2 || line[0] != '#' || line[1] == ' ' || line[1] == '#')
            continue;
        parse_settings(line.substr(1), warnings);
        EXPECT_TRUE(warnings.empty()) << line << ": " << (warnings.empty() ? "" : warnings[0]);
        // Emptied so that one bad example does not fail the ones after it.
        warnings.clear();
        ++examples;
    }
    EXPECT_GT(examples, 0);
}

TEST(Settings, FilesThatCannotBeRead) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("settings_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what a run that stopped early may have left; a folder that does not exist is no error
    // here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Shared by the loads below and not cleared, so the sizes are running totals: 0 after the
    // missing file, 1 after the folder, 2 after the long file and still 2 after the good one.
    std::vector<std::string> warnings;
    // No file is no warning.
    Settings got = load_settings((folder / "none").string(), warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(map_key(got.keys, KEY_W), KEY_W);
    // A folder, and a file too long: the defaults and one warning.
    load_settings(folder.string(), warnings);
    EXPECT_EQ(warnings.size(), 1u);
    {
        std::ofstream big(folder / "big");
        // The 12 bytes of the first line put the file over the limit. That line is valid, so W
        // staying W shows that a file too long is refused whole, not cut short. The inner block
        // closes the stream, which writes everything out before the load.
        big << "keys = wasd\n" << std::string(SETTINGS_MAX_BYTES, '#');
    }
    got = load_settings((folder / "big").string(), warnings);
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(map_key(got.keys, KEY_W), KEY_W);
    {
        std::ofstream ok(folder / "ok");
        ok << "keys = wasd\n";
    }
    got = load_settings((folder / "ok").string(), warnings);
    EXPECT_EQ(warnings.size(), 2u);
    // The same line in a short file does count, so the length alone made the difference above.
    EXPECT_EQ(map_key(got.keys, KEY_W), KEY_UP);
    std::filesystem::remove_all(folder);
}

} // namespace
