/*
 * Checks how key_for_virtual_key turns a character and a virtual-key code into a key of the game,
 * reporting by its return value whether there is one. The first test passes no character and
 * sweeps the whole 16-bit code range against a table written out here. The second pairs characters
 * with codes to settle which of the two decides.
 */
#include "engine/virtual_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Every virtual-key code that means a key of the game without a character, as Windows numbers
// them: a wrong or missing row sends a player's key nowhere, or to the wrong place.
const std::map<uint32_t, KeyCode> KEYS_WITHOUT_CHARACTERS = {
    {0x08, KEY_BACKSPACE}, {0x09, KEY_TAB}, {0x0d, KEY_ENTER},  {0x10, KEY_SHIFT},
    {0x11, KEY_CTRL},      {0x12, KEY_ALT}, {0x1b, KEY_ESCAPE}, {0x20, KEY_SPACE},
    {0x25, KEY_LEFT},      {0x26, KEY_UP},  {0x27, KEY_RIGHT},  {0x28, KEY_DOWN},
    {0x70, KEY_F1},        {0x71, KEY_F2},  {0x72, KEY_F3},     {0x73, KEY_F4},
    {0x74, KEY_F5},        {0x75, KEY_F6},  {0x76, KEY_F7},     {0x77, KEY_F8},
    {0x78, KEY_F9},        {0x79, KEY_F10}, {0x7a, KEY_F11},    {0x7b, KEY_F12},
};

TEST(VirtualKeys, ExactlyTheKeysWithoutCharactersHaveCodes) {
    // The counter is wider than the code it is cast to, since a 16-bit one would wrap at
    // UINT16_MAX and never end the loop.
    for (uint32_t vk = 0; vk <= UINT16_MAX; ++vk) {
        KeyCode got = 0;
        const bool some = key_for_virtual_key(0, uint16_t(vk), got);
        const auto want = KEYS_WITHOUT_CHARACTERS.find(vk);
        if (want == KEYS_WITHOUT_CHARACTERS.end()) {
            EXPECT_FALSE(some) << "virtual key " << vk << " gave " << int(got);
        } else {
            EXPECT_TRUE(some) << "virtual key " << vk;
            EXPECT_EQ(got, want->second) << "virtual key " << vk;
        }
    }
}

TEST(VirtualKeys, TheCharacterDecidesBeforeTheVirtualKey) {
    struct Case {
        const char* what;
        uint32_t ch;
        uint16_t virtual_key;
        // Empty when the pair must give no key.
        std::optional<KeyCode> want;
    };
    // An ASCII character wins over the code: '0' with the left arrow's code is KEY_0. One beyond
    // ASCII leaves the choice to the code, so 0x263a on the space bar is still KEY_SPACE, while
    // 0xde has no entry and gives nothing.
    const Case cases[] = {
        {"a letter on its own key", 'q', 'Q', KEY_Q},
        {"a capital", 'Q', 'Q', KEY_Q},
        {"a letter that another layout puts on the key", 'a', 'Q', KEY_A},
        {"a digit on the number pad", '7', 0x67, KEY_7},
        {"a digit on a key the table knows", '0', VK_CODE_LEFT, KEY_0},
        {"a letter's key typing a control character", 8, 'H', std::nullopt},
        {"a letter's key typing nothing", 0, 'H', std::nullopt},
        {"a character beyond ASCII", 0xe9, 0xde, std::nullopt},
        {"a character beyond ASCII on a key the table knows", 0x263a, VK_CODE_SPACE, KEY_SPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyCode got = 0;
        const bool some = key_for_virtual_key(c.ch, c.virtual_key, got);
        // The key counts only when the call reports success.
        EXPECT_EQ(some ? std::optional<KeyCode>(got) : std::nullopt, c.want);
    }
}

} // namespace
