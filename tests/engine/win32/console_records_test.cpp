/*
 * Holds the Windows console's translations to tables of cases: key and mouse records into input
 * events, colours into an attribute, a window's rectangle into the screen's corner, and its size
 * into the notice asking for more room. Most tests build their input by hand and compare one
 * answer. The KeyWatch tests run a script over time instead: play_watch sets the pretended
 * keyboard, gives a record to the game's held keys and to the watch, then asks the watch whether a
 * key was let go. The order of those steps, and the times between them, decide the answer.
 */
#include "engine/win32/console_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/draw.h"

namespace {

// Virtual-key codes as a Windows keyboard reports them.
constexpr uint16_t VK_BACK = 8, VK_RETURN = 13, VK_SHIFT_KEY = 16, VK_CONTROL_KEY = 17;
constexpr uint16_t VK_SPACE_BAR = 32, VK_PRIOR = 33, VK_END_KEY = 35, VK_HOME_KEY = 36;
constexpr uint16_t VK_LEFT_ARROW = 37, VK_UP_ARROW = 38, VK_NUMPAD7 = 103, VK_F5 = 116;
// Letters and digits have their capital ASCII character as virtual key, in lower case too.
constexpr uint16_t VK_DIGIT_7 = '7', VK_LETTER_H = 'H';

struct KeyCase {
    const char* what;
    // The character the record carries, 0 for a key that types none.
    char ch;
    uint16_t virtual_key;
    uint32_t control_keys;
    // Empty where the record must give no event at all.
    std::optional<KeyCode> want;
};

// Checks the event's kind and direction here, so that the tables need to compare only the code. A
// refused record comes back empty.
std::optional<KeyCode> translate(const KeyCase& c, bool down) {
    InputEvent event{};
    if (!console_key_event(ConsoleKey{down, c.virtual_key, c.ch, c.control_keys}, event))
        return std::nullopt;
    EXPECT_EQ(event.kind, InputKind::KEY);
    EXPECT_EQ(event.down, down ? 1 : 0);
    return event.code;
}

// The pad's 7 with Num Lock on has its own virtual key and is known by its character, while F5 has
// no character and is known by its key: 116 becomes code 16. Ctrl+H carries Backspace's character
// on H's key and must give neither of the two.
TEST(ConsoleKeys, TranslateByCharacterFirstThenVirtualKey) {
    const KeyCase cases[] = {
        {"h", 'h', VK_LETTER_H, 0, KEY_H},
        {"H with Shift", 'H', VK_LETTER_H, 0x10, KEY_H},
        {"7 on the main keys", '7', VK_DIGIT_7, 0, key_for_digit(7)},
        {"7 on the number pad, Num Lock on", '7', VK_NUMPAD7, 0, key_for_digit(7)},
        {"7 on the number pad, Num Lock off: Home", 0, VK_HOME_KEY, 0, std::nullopt},
        {"F5", 0, VK_F5, 0, KeyCode(16)},
        {"Home", 0, VK_HOME_KEY, 0, std::nullopt},
        {"End", 0, VK_END_KEY, 0, std::nullopt},
        {"Page Up", 0, VK_PRIOR, 0, std::nullopt},
        {"Space through its virtual key", ' ', VK_SPACE_BAR, 0, KEY_SPACE},
        {"Enter", '\r', VK_RETURN, 0, KEY_ENTER},
        {"Backspace", '\b', VK_BACK, 0, KEY_BACKSPACE},
        {"Ctrl+H: a control character and a letter's key", '\b', VK_LETTER_H, LEFT_CTRL_HELD,
         std::nullopt},
        {"Ctrl alone", 0, VK_CONTROL_KEY, LEFT_CTRL_HELD, KEY_CTRL},
        {"Shift alone", 0, VK_SHIFT_KEY, 0x10, KEY_SHIFT},
        {"Up", 0, VK_UP_ARROW, 0, KEY_UP},
        {"Left", 0, VK_LEFT_ARROW, 0, KEY_LEFT},
        {"a character beyond ASCII", char(0xe9), 0xde, 0, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(translate(c, true), c.want);
        // The release must give the press's code, or the game would clear another key than the one
        // it holds.
        EXPECT_EQ(translate(c, false), c.want);
    }
}

TEST(ConsoleKeys, EveryFunctionKeyAndLetterHasItsCode) {
    for (uint16_t vk = VK_CODE_F1; vk <= VK_CODE_F12; ++vk)
        EXPECT_EQ(translate({"F", 0, vk, 0, {}}, true), KeyCode(vk - 100));
    for (char c = 'a'; c <= 'z'; ++c) {
        // Letter codes run on from 34 in both cases: 'h' and 'H' are 7 past the first letter, so
        // both give 41.
        EXPECT_EQ(translate({"lower", c, uint16_t(c - 'a' + 'A'), 0, {}}, true), 34 + (c - 'a'));
        EXPECT_EQ(translate({"upper", char(c - 'a' + 'A'), uint16_t(c - 'a' + 'A'), 0, {}}, true),
                  34 + (c - 'a'));
    }
}

TEST(ConsoleKeys, CtrlCIsTheInterrupt) {
    struct Case {
        const char* what;
        ConsoleKey key;
        bool want;
    };
    // The key and the Ctrl state decide, not the character, which may be 3 or 0. Windows reports
    // AltGr as left Ctrl with right Alt, so a held right Alt must rule the interrupt out.
    const Case cases[] = {
        {"Ctrl+C", {true, VK_CODE_C, 3, LEFT_CTRL_HELD}, true},
        {"Ctrl+C on the right Ctrl", {true, VK_CODE_C, 3, RIGHT_CTRL_HELD}, true},
        {"Ctrl+C without a control character", {true, VK_CODE_C, 0, LEFT_CTRL_HELD}, true},
        {"its release", {false, VK_CODE_C, 3, LEFT_CTRL_HELD}, false},
        {"c alone", {true, VK_CODE_C, 'c', 0}, false},
        {"AltGr+C, which types a character",
         {true, VK_CODE_C, 0, LEFT_CTRL_HELD | RIGHT_ALT_HELD},
         false},
        {"Ctrl alone", {true, VK_CONTROL_KEY, 0, LEFT_CTRL_HELD}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console_key_is_interrupt(c.key), c.want);
    }
}

TEST(ConsoleMouse, ButtonsMovesAndIgnoredRecords) {
    struct Case {
        const char* what;
        ConsoleMouse mouse;
        std::optional<InputEvent> want;
    };
    // Button events carry no position, so the cell 5,6 is absent from what is wanted. In 0x7 the
    // middle button's bit is dropped, leaving 3. A double click gives nothing even though its left
    // button is held, and negative cells pass through unclamped.
    const Case cases[] = {
        {"left pressed", {LEFT_BUTTON_HELD, 0, 5, 6}, mouse_buttons_event(1)},
        {"right pressed", {RIGHT_BUTTON_HELD, 0, 5, 6}, mouse_buttons_event(2)},
        {"both, and a middle button that is no button of the game",
         {0x7, 0, 5, 6},
         mouse_buttons_event(3)},
        {"all released", {0, 0, 5, 6}, mouse_buttons_event(0)},
        {"moved", {0, MOUSE_MOVED_FLAG, 12, 3}, mouse_move_event(12, 3)},
        {"moved to a negative cell", {0, MOUSE_MOVED_FLAG, -2, -1}, mouse_move_event(-2, -1)},
        {"double click", {LEFT_BUTTON_HELD, 2, 5, 6}, std::nullopt},
        {"wheel", {0x00780000, 4, 5, 6}, std::nullopt},
        {"horizontal wheel", {0x00780000, 8, 5, 6}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputEvent got{};
        const bool some = console_mouse_event(c.mouse, 0, 0, got);
        // The event is compared only when the call accepted the record.
        EXPECT_EQ(some ? std::optional<InputEvent>(got) : std::nullopt, c.want);
    }
}

TEST(ConsoleMouse, CellsCountFromTheScreensCorner) {
    InputEvent got{};
    // With the screen's corner at 20,2, the console's cell 30,12 is the screen's cell 10,10.
    ASSERT_TRUE(console_mouse_event({0, MOUSE_MOVED_FLAG, 30, 12}, 20, 2, got));
    EXPECT_EQ(got, mouse_move_event(10, 10));
}

TEST(ConsoleAttribute, BackgroundHighForegroundLow) {
    struct Case {
        uint8_t bg, fg;
        uint16_t want;
    };
    // The background fills the upper four bits: LIGHT_GREY is 7 and BLACK 0, so the pair gives
    // 0x70 one way round and 0x07 the other.
    const Case cases[] = {
        {LIGHT_GREY, BLACK, 0x70}, {LIGHT_GREEN, BLACK, 0xa0}, {LIGHT_RED, LIGHT_GREY, 0xc7},
        {BLACK, LIGHT_GREY, 0x07}, {YELLOW, LIGHT_BLUE, 0xe9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console_attribute(c.bg, c.fg), c.want) << int(c.bg) << "/" << int(c.fg);
}

TEST(ConsoleLayout, CentredWhereItFitsNowhereElse) {
    struct Case {
        const char* what;
        int32_t left, top, width, height;
        ConsoleLayout want;
    };
    // Half the excess is added to the window's own corner: 120 by 30 leaves 40 and 5 over, giving
    // 20 and 2, and a window 100 wide with its top at 300 gives 10 and 300. A window too small in
    // either direction has its origin at 0,0.
    const Case cases[] = {
        {"exactly 80 by 25", 0, 0, 80, 25, {true, 0, 0}},
        {"a larger window", 0, 0, 120, 30, {true, 20, 2}},
        {"an odd excess rounds down", 0, 0, 81, 26, {true, 0, 0}},
        {"a window scrolled down the buffer", 0, 300, 100, 25, {true, 10, 300}},
        {"too narrow", 0, 0, 79, 40, {false, 0, 0}},
        {"too short", 0, 0, 200, 24, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConsoleLayout got = console_layout(c.left, c.top, c.width, c.height);
        EXPECT_EQ(got.fits, c.want.fits);
        EXPECT_EQ(got.origin_x, c.want.origin_x);
        EXPECT_EQ(got.origin_y, c.want.origin_y);
    }
}

// The notice's lines, without their places, which the layout's own tests hold.
std::vector<std::string> notice_lines(const Notice& n) {
    std::vector<std::string> lines;
    // Each line is a start and a length within the one text, so the length must be passed along.
    for (int32_t i = 0; i < n.line_count; ++i)
        lines.emplace_back(n.text + n.lines[i].start, size_t(n.lines[i].length));
    return lines;
}

TEST(ConsoleNotice, SaysConsoleWindowAndHowToGetTheSizeBack) {
    struct Case {
        const char* what;
        int32_t width, height;
        bool offer_enter;
        std::vector<std::string> lines;
    };
    // Lines break between words: at 20 columns "Please enlarge the" takes 18, and "console" no
    // longer fits beside it. Where Enter is not offered, the whole second sentence goes, the hint
    // about the edges included.
    const Case cases[] = {
        {"Enter offered",
         70,
         20,
         true,
         {"Please enlarge the console window to 80x25 (now 70x20)",
          "Drag its edges, or press Enter"}},
        {"Enter refused before",
         70,
         20,
         false,
         {"Please enlarge the console window to 80x25 (now 70x20)"}},
        {"Wine's smallest window",
         20,
         20,
         true,
         {"Please enlarge the", "console window to", "80x25 (now 20x20)", "Drag its edges, or",
          "press Enter"}},
        {"no window at all", 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(notice_lines(console_notice(c.width, c.height, c.offer_enter)), c.lines);
    }
}

// Only the press counts, so one stroke asks once.
TEST(ConsoleNotice, EnterPressedAsksForTheSize) {
    EXPECT_TRUE(console_key_asks_for_size({true, VK_CODE_RETURN, '\r', 0}));
    EXPECT_FALSE(console_key_asks_for_size({false, VK_CODE_RETURN, '\r', 0}));
    EXPECT_FALSE(console_key_asks_for_size({true, VK_CODE_SPACE, ' ', 0}));
}

// The keyboard as Windows reports it, and the game's held keys, for the watch.
std::set<uint16_t> keyboard_down;
// Stands in for the keyboard query handed to the watch. It is given nothing but a virtual key, so
// the state it answers from has to be a global.
bool scripted_keyboard(uint16_t vk) {
    return keyboard_down.count(vk) > 0;
}

struct WatchStep {
    uint32_t at;
    std::set<uint16_t> keyboard;      // the keys the keyboard has down from now on
    std::optional<ConsoleKey> record; // a key record the game is given first
    bool let_go;                      // what the look at the keyboard says
};

// Plays the steps: each record reaches the game (key_down) and the watch, then the watch looks.
void play_watch(const std::vector<WatchStep>& steps) {
    KeyWatch watch{};
    // Indexed by the game's key codes, whereas keyboard_down holds virtual keys.
    uint8_t key_down[KEY_COUNT] = {};
    for (const WatchStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "at " << step.at << " ms");
        // Set before the look below, which asks for the keyboard as it is at this step.
        keyboard_down = step.keyboard;
        if (step.record) {
            InputEvent event{};
            // A refused record ends the whole script here, since the later steps would build on a
            // key never pressed.
            ASSERT_TRUE(console_key_event(*step.record, event));
            key_down[event.code] = event.down;
            // The watch gets the record as well as the code, because several virtual keys can give
            // one code and it must ask for the one pressed.
            watch_key(watch, event.code, *step.record);
        }
        const bool let_go = watched_keys_let_go(watch, key_down, scripted_keyboard, step.at);
        EXPECT_EQ(let_go, step.let_go);
        // Without this the key would still count as held at the next look.
        if (let_go)
            std::fill(std::begin(key_down), std::end(key_down), 0); // as the game cancels them
    }
}

constexpr ConsoleKey LEFT_DOWN{true, VK_LEFT_ARROW, 0, 0};
constexpr ConsoleKey LEFT_UP{false, VK_LEFT_ARROW, 0, 0};
constexpr ConsoleKey PAD_7_DOWN{true, VK_NUMPAD7, '7', 0};

// The key is first seen up at 32 ms. At 131 that is 99 ms ago, still too short, and at 132 it is
// 100, which is enough.
TEST(KeyWatch, AKeyLetGoElsewhereIsLetGoOnceItHasBeenUpForAWhile) {
    play_watch({
        {0, {VK_LEFT_ARROW}, LEFT_DOWN, false},
        {16, {VK_LEFT_ARROW}, {}, false},
        {32, {}, {}, false}, // let go in another window: no release record comes
        {131, {}, {}, false},
        {132, {}, {}, true},
        {148, {}, {}, false}, // cancelled, so nothing is held any more
    });
}

// The release record comes 64 ms after the key is first seen up, within the wait, and clears the
// held key, so nothing is left to let go at 200.
TEST(KeyWatch, AReleaseThatFollowsTheKeyboardLateIsNoLettingGo) {
    play_watch({
        {0, {VK_LEFT_ARROW}, LEFT_DOWN, false},
        {16, {}, {}, false},
        {80, {}, LEFT_UP, false},
        {200, {}, {}, false},
    });
}

// A key must have been seen down by a look before its being up means anything, however long that
// lasts.
TEST(KeyWatch, AKeyboardThatNeverSaysDownChangesNothing) {
    // No access to the keyboard's state (another desktop in front): the records alone count.
    play_watch({
        {0, {}, LEFT_DOWN, false},
        {500, {}, {}, false},
        {5000, {}, {}, false},
    });
}

// The wait counts from 106, not from 16: at 200 only 94 ms have passed, at 206 the full 100.
// Counted from the first time up, the look at 200 would already report it.
TEST(KeyWatch, AKeyDownAgainStartsItsWaitAfresh) {
    play_watch({
        {0, {VK_LEFT_ARROW}, LEFT_DOWN, false},
        {16, {}, {}, false},
        {90, {VK_LEFT_ARROW}, LEFT_DOWN, false}, // the key's auto-repeat
        {106, {}, {}, false},
        {200, {}, {}, false},
        {206, {}, {}, true},
    });
}

TEST(KeyWatch, AKeyIsAskedForByTheVirtualKeyThatPressedIt) {
    // The number pad's 7 is the game's 7: the keyboard's main-row 7 being up says nothing of it.
    play_watch({
        {0, {VK_NUMPAD7}, PAD_7_DOWN, false},
        {500, {VK_NUMPAD7}, {}, false},
        {516, {VK_DIGIT_7}, {}, false},
        {616, {VK_DIGIT_7}, {}, true},
    });
}

} // namespace
