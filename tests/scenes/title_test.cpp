#include "scenes/title.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "game/game_state.h"
#include "scenes/encyclopedia.h"
#include "scenes/title_fixture.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

// TITLE_SCREEN is the whole title as the program shows it at start: the cells under the
// letter's 'x' keep the blank of the cleared screen, which makes the folded corner.

// The first rows of the winner letter, where it differs from the welcome letter.
const char* const WINNER_TOP = R"txt(
+--------------------------------------_
| Hi there Winner,                      \
|                                        \
| Wow, I never thought I would say this bu\
| CONGRATULATIONS! You made it through the \
| whole cave (and even the hell, I did not  |)txt";

std::vector<std::string> rows_of(char c, int width, int height) {
    return std::vector<std::string>(size_t(height), std::string(size_t(width), c));
}

bool showing(const Scene& scene) {
    return game.current_scene.draw == scene.draw && game.current_scene.key == scene.key;
}

TEST(Title, ShowsTheWelcomeLetterTheControlsAndThePromptAtStart) {
    HeadlessGame g;
    const CellBuffer& s = g.engine->screen;
    EXPECT_EQ(screen_rows(s), fixture_rows(TITLE_SCREEN, 80));
    EXPECT_EQ(bg_rows(s), rows_of('7', 80, 25));
    EXPECT_EQ(fg_rows(s), rows_of('0', 80, 25));
    ASSERT_EQ(headless().frames.size(), 1u);
}

TEST(Title, ClearsWhateverWasOnTheScreen) {
    HeadlessGame g;
    fill_rect(g.engine, pack_cell('#', YELLOW, LIGHT_RED), 0, 0, 80, 25);
    game.redraw_flag = 1;
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen), fixture_rows(TITLE_SCREEN, 80));
    EXPECT_EQ(bg_rows(g.engine->screen), rows_of('7', 80, 25));
}

TEST(Title, ShowsTheWinnerLetterOnceTheGameIsWon) {
    HeadlessGame g;
    game.game_won = 1;
    game.redraw_flag = 1;
    g.ticks(1);
    const auto rows = screen_rows(g.engine->screen);
    EXPECT_EQ(crop(rows, 0, 0, 45, 6), fixture_rows(WINNER_TOP, 45));
    EXPECT_EQ(rows[22].substr(0, 45), "|               Your friend.                |");
    // The controls and the prompt stay.
    EXPECT_EQ(crop(rows, 47, 6, 30, 7), crop(fixture_rows(TITLE_SCREEN, 80), 47, 6, 30, 7));
    EXPECT_EQ(rows[18].substr(51, 22), "[Press Enter to start]");
}

TEST(Title, EnterReleasedStartsANewGameInTheWorld) {
    HeadlessGame g;
    game.game_won = 1;
    game.menu_cursor = 4;
    const auto before = uint32_t(std::time(nullptr));
    g.press(KEY_ENTER);
    EXPECT_TRUE(showing(title_scene)) << "a press alone changes nothing";
    EXPECT_EQ(game.game_won, 1);
    g.release(KEY_ENTER);
    const auto after = uint32_t(std::time(nullptr));
    EXPECT_TRUE(showing(world_scene));
    EXPECT_EQ(game.game_won, 0);
    EXPECT_EQ(game.money, STARTING_MONEY);
    EXPECT_GE(game.game_seed, before);
    EXPECT_LE(game.game_seed, after);
    EXPECT_EQ(game.engine, g.engine);
    EXPECT_EQ(game.redraw_flag, 0) << "the loop draws right after the input";
    const std::string money = "You have: " + std::to_string(STARTING_MONEY) + "$";
    EXPECT_NE(screen_rows(g.engine->screen)[0].find(money), std::string::npos);
    g.ticks(3);
    EXPECT_TRUE(showing(world_scene));
}

TEST(Title, OtherKeysDoNothing) {
    HeadlessGame g;
    for (KeyCode k : std::vector<KeyCode>{KEY_SPACE, KEY_UP, KEY_ESCAPE, key_for_letter('Q'),
                                          key_for_digit(1)}) {
        g.tap(k);
        EXPECT_TRUE(showing(title_scene)) << int(k);
    }
    EXPECT_EQ(game.redraw_flag, 0);
}

struct MessageCase {
    const char* name;
    const char* title;
    const char* text;
    int left; // border columns of the window
    int right;
    int title_x;
    int text_x;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageLayout : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageLayout, CentresTheWindowAndItsTexts) {
    const MessageCase& c = GetParam();
    HeadlessGame g;
    fill_rect(g.engine, pack_cell('.', LIGHT_BLUE, YELLOW), 0, 0, 80, 25);
    game.message_title = c.title;
    game.message_text = c.text;
    message_draw();

    const CellBuffer& s = g.engine->screen;
    const auto rows = screen_rows(s);
    const auto bg = bg_rows(s);
    const int w = c.right - c.left + 1;
    const std::string top = "+" + std::string(size_t(w - 2), '-') + "+";
    const std::string blank = "|" + std::string(size_t(w - 2), ' ') + "|";
    std::vector<std::string> want = {top, blank, blank, blank, blank, top};
    want[0].replace(size_t(c.title_x - c.left), strlen(c.title), c.title);
    want[2].replace(size_t(c.text_x - c.left), strlen(c.text), c.text);
    want[4].replace(size_t(28 - c.left), 24, "Press Enter to continue.");
    EXPECT_EQ(crop(rows, c.left, 9, w, 6), want);
    EXPECT_EQ(crop(bg, c.left, 9, w, 6), rows_of('7', w, 6));
    EXPECT_EQ(crop(fg_rows(s), c.left, 9, w, 6), rows_of('0', w, 6));

    // Nothing around the window is touched.
    for (int y = 8; y <= 15; ++y) {
        EXPECT_EQ(rows[size_t(y)][size_t(c.left - 1)], '.') << y;
        EXPECT_EQ(rows[size_t(y)][size_t(c.right + 1)], '.') << y;
        EXPECT_EQ(bg[size_t(y)][size_t(c.right + 1)], '4') << y;
    }
    EXPECT_EQ(rows[8], std::string(80, '.'));
    EXPECT_EQ(rows[15], std::string(80, '.'));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageLayout,
    ::testing::Values(
        MessageCase{"Victory", "You won!", "Someone actually made it through the whole game :)", 13,
                    66, 36, 15},
        MessageCase{"ShortTexts", "Note", "Short text", 26, 53, 38, 35},
        MessageCase{"OddWidthFromTheTitle", "The longest title of them all", "x", 24, 56, 26, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Message, VictoryBoxLiesOverTheLastFrameAndEnterReturnsToTheWinnerTitle) {
    HeadlessGame g;
    // What the world does when the trapdoor of the last level is taken.
    game.game_won = 1;
    switch_scene(title_scene);
    show_victory_message();
    EXPECT_TRUE(showing(message_scene));
    g.ticks(1);
    const auto rows = screen_rows(g.engine->screen);
    // The title was never drawn in between: the welcome letter still shows around the box.
    EXPECT_EQ(rows[1].substr(0, 22), "| Hi there Adventurer,");
    EXPECT_EQ(rows[9].substr(36, 8), "You won!");
    EXPECT_EQ(rows[11].substr(15, 50), "Someone actually made it through the whole game :)");

    g.press(KEY_ENTER);
    EXPECT_TRUE(showing(message_scene)) << "a press alone changes nothing";
    g.tap(KEY_SPACE);
    EXPECT_TRUE(showing(message_scene));
    g.release(KEY_ENTER);
    EXPECT_TRUE(showing(title_scene));
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen)[1].substr(0, 18), "| Hi there Winner,");
}

TEST(Message, EnterLeadsToTheTitleAlsoAfterTheEncyclopediaWasOpenedOverIt) {
    HeadlessGame g;
    game.game_won = 1;
    switch_scene(title_scene);
    show_victory_message();
    g.tap(KEY_H);
    EXPECT_TRUE(showing(encyclopedia_scene));
    g.tap(KEY_H);
    EXPECT_TRUE(showing(message_scene)) << "the encyclopedia still closes over the box";
    g.tap(KEY_ENTER);
    EXPECT_TRUE(showing(title_scene));
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen)[1].substr(0, 18), "| Hi there Winner,");
    g.tap(KEY_ENTER);
    EXPECT_TRUE(showing(world_scene)) << "a new game can be started";
}

TEST(Title, ANewGameAfterTheVictoryShowsTheWelcomeLetterAgain) {
    HeadlessGame g;
    game.game_won = 1;
    switch_scene(title_scene);
    g.ticks(1);
    g.tap(KEY_ENTER);
    // Later the title comes back, after a lost battle say.
    switch_scene(title_scene);
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen), fixture_rows(TITLE_SCREEN, 80));
}

// The rows of one grid ("chars" or "tiles") of level 0 in a golden catalogue, as the catalogue
// prints them: one JSON string a row.
std::vector<std::string> golden_level0_rows(uint32_t seed, const char* grid) {
    std::ifstream in(std::string(SPARKBUNNIES_TEST_DATA) + "/catalog/seed-" + std::to_string(seed) +
                     ".json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    const size_t level = json.find("\"index\": 0,");
    size_t at = json.find("\"" + std::string(grid) + "\": [", level);
    std::vector<std::string> rows;
    if (level == std::string::npos || at == std::string::npos)
        return rows;
    rows.reserve(MAP_HEIGHT);
    for (int y = 0; y < MAP_HEIGHT; ++y) {
        const size_t open = json.find('"', json.find('\n', at));
        if (open == std::string::npos)
            break;
        std::string row;
        size_t i = open + 1;
        for (; i < json.size() && json[i] != '"'; ++i) {
            if (json[i] == '\\')
                ++i;
            row += json[i];
        }
        rows.push_back(row);
        at = i;
    }
    return rows;
}

std::vector<std::string> level0_chars() {
    std::vector<std::string> rows;
    rows.reserve(MAP_HEIGHT);
    for (size_t y = 0; y < MAP_HEIGHT; ++y)
        rows.emplace_back(game.levels[0].chars.data + y * MAP_WIDTH, size_t(MAP_WIDTH));
    return rows;
}

std::vector<std::string> level0_tiles() {
    std::vector<std::string> rows;
    rows.reserve(MAP_HEIGHT);
    for (int y = 0; y < MAP_HEIGHT; ++y) {
        std::string row;
        for (int x = 0; x < MAP_WIDTH; ++x)
            row += char('0' + game.levels[0].tiles[y * MAP_WIDTH + x]);
        rows.push_back(row);
    }
    return rows;
}

TEST(ChosenSeed, TheFirstGameIsTheCatalogueOfThatSeed) {
    for (const uint32_t seed : {1u, 42u, 1766000000u, 4294965673u}) {
        HeadlessGame g;
        choose_first_seed(seed);
        g.tap(KEY_ENTER);
        ASSERT_TRUE(showing(world_scene)) << seed;
        EXPECT_EQ(game.game_seed, seed);
        const auto chars = golden_level0_rows(seed, "chars");
        ASSERT_EQ(chars.size(), size_t(MAP_HEIGHT)) << seed;
        EXPECT_EQ(level0_chars(), chars) << seed;
        EXPECT_EQ(level0_tiles(), golden_level0_rows(seed, "tiles")) << seed;
    }
}

TEST(ChosenSeed, LaterGamesTakeTheCalendarTimeAgain) {
    HeadlessGame g;
    choose_first_seed(42);
    g.tap(KEY_ENTER);
    ASSERT_EQ(game.game_seed, 42u);
    const auto before = uint32_t(std::time(nullptr));
    switch_scene(title_scene);
    g.tap(KEY_ENTER);
    const auto after = uint32_t(std::time(nullptr));
    EXPECT_GE(game.game_seed, before);
    EXPECT_LE(game.game_seed, after);
}

TEST(ChosenSeed, TheMessageNamesTheLastGameStarted) {
    HeadlessGame g;
    choose_first_seed(1767225600);
    g.tap(KEY_ENTER);
    EXPECT_EQ(last_seed_message(),
              "sparkbunnies: last game's seed 1767225600; play it again with --seed 1767225600\n");
    switch_scene(title_scene);
    choose_first_seed(0);
    g.tap(KEY_ENTER);
    EXPECT_EQ(last_seed_message(),
              "sparkbunnies: last game's seed 0; play it again with --seed 0\n");
}

TEST(ChosenSeed, TheMessageFitsOneLineOfAnEightyColumnTerminal) {
    // The longest seed: the line and its newline within 80 columns, so it never wraps.
    HeadlessGame g;
    choose_first_seed(UINT32_MAX);
    g.tap(KEY_ENTER);
    const std::string message = last_seed_message();
    ASSERT_FALSE(message.empty());
    EXPECT_LE(message.size() - 1, 80u) << message;
}

} // namespace
