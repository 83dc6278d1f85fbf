#include "game/game_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/draw.h"
#include "game/rng.h"

namespace {

struct GameStateTest : ::testing::Test {
    Engine engine_record{};
    void SetUp() override {
        game = GameState{};
        game.engine = &engine_record;
        rng.state = 1;
    }
    void TearDown() override {
        free_game();
        game = GameState{};
        rng.state = 1;
    }
};

bool scene_is_empty(const Scene& s) {
    return !s.enter && !s.tick && !s.draw && !s.key && !s.mouse_button && !s.mouse_move;
}

// Field by field, since padding bytes carry nothing.
bool same_species(const Species& a, const Species& b) {
    const Creature& x = a.base;
    const Creature& y = b.base;
    return std::strcmp(a.name, b.name) == 0 && a.glyph == b.glyph && a.element == b.element &&
           std::memcmp(&a.growth, &b.growth, sizeof a.growth) == 0 &&
           std::memcmp(a.weights, b.weights, sizeof a.weights) == 0 && x.species == y.species &&
           x.level == y.level && x.hp == y.hp && x.max_hp == y.max_hp && x.xp == y.xp &&
           x.xp_next == y.xp_next;
}

void some_draw() {}

// The first game after program start always gets Tabsugev, whatever the seed.
TEST_F(GameStateTest, FirstGameStartsWithOneLevelOneCreature) {
    new_game(0x5eed);
    EXPECT_EQ(game.engine, &engine_record);
    EXPECT_EQ(game.game_seed, 0x5eedu);
    EXPECT_EQ(game.money, 20u);
    EXPECT_EQ(game.party_count, 1);
    const Creature& c = game.party[0];
    EXPECT_EQ(c.species, 8);
    EXPECT_STREQ(game.species_table[8].name, "Tabsugev");
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.xp, 20u);
    EXPECT_EQ(c.xp_next, 25u);
    EXPECT_EQ(c.hp, c.max_hp);
    EXPECT_EQ(c.max_hp, 5);
    EXPECT_TRUE(scene_is_empty(game.current_scene));
    EXPECT_TRUE(scene_is_empty(game.previous_scene));
    for (int i = 1; i < PARTY_SIZE; ++i)
        EXPECT_EQ(game.party[i].max_hp, 0) << "slot " << i;
}

TEST_F(GameStateTest, SpeciesDependOnTheGeneratorNotTheSeed) {
    new_game(1);
    Species first[SPECIES_COUNT];
    std::memcpy(first, game.species_table, sizeof first);
    rng.state = 1;
    new_game(0xffffffffu);
    for (int s = 0; s < SPECIES_COUNT; ++s)
        EXPECT_TRUE(same_species(game.species_table[s], first[s])) << "species " << s;
}

// The generator is not reset: a second game goes on from where the first one left it.
TEST_F(GameStateTest, SecondGameContinuesTheGenerator) {
    new_game(7);
    const uint32_t left = rng.state;
    Species first[SPECIES_COUNT];
    std::memcpy(first, game.species_table, sizeof first);
    new_game(7);
    Species second[SPECIES_COUNT];
    std::memcpy(second, game.species_table, sizeof second);

    int differ = 0;
    for (int s = 0; s < SPECIES_COUNT; ++s)
        differ += !same_species(first[s], second[s]);
    EXPECT_GT(differ, 0);
    free_game();
    game = GameState{};
    rng.state = left;
    generate_species();
    for (int s = 0; s < SPECIES_COUNT; ++s)
        EXPECT_TRUE(same_species(second[s], game.species_table[s])) << "species " << s;
}

// A reset (a saved game that cannot be carried on) and a new game both forget all of the game
// before; only the engine stays.
TEST_F(GameStateTest, ResetAndNewGameForgetThePreviousGame) {
    struct Case {
        const char* what;
        void (*start)();
        uint32_t money;
        uint8_t party_count;
    };
    const Case cases[] = {
        {"reset_game", [] { reset_game(); }, 0, 0},
        {"new_game", [] { new_game(3); }, STARTING_MONEY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        new_game(1);
        game.money = 500;
        game.party_count = 4;
        game.game_won = 1;
        game.menu_cursor = 3;
        game.scene_timer = 99;
        game.current_scene.draw = some_draw;
        game.previous_scene.draw = some_draw;
        game.xp_award[2] = 40;
        Trainer t{};
        game.opponent = &t;
        c.start();
        EXPECT_EQ(game.money, c.money);
        EXPECT_EQ(game.party_count, c.party_count);
        EXPECT_EQ(game.game_won, 0);
        EXPECT_EQ(game.menu_cursor, 0u);
        EXPECT_EQ(game.scene_timer, 0u);
        EXPECT_EQ(game.xp_award[2], 0u);
        EXPECT_EQ(game.opponent, nullptr);
        EXPECT_TRUE(scene_is_empty(game.current_scene));
        EXPECT_TRUE(scene_is_empty(game.previous_scene));
        EXPECT_EQ(game.engine, &engine_record);
    }
}

// The seed told after leaving is that of the last game begun, even once a reset has cleared it.
TEST_F(GameStateTest, TheLastGamesSeedOutlivesAReset) {
    new_game(0);
    new_game(90125);
    reset_game();
    uint32_t seed = 0;
    uint32_t state = 0;
    EXPECT_TRUE(last_game_seed(seed, state));
    EXPECT_EQ(seed, 90125u);
}

// The seed as the game tells it and --seed reads it: the generator's state only where it is
// not the program-start state, so a run's first game keeps its plain number.
TEST(SeedText, CarriesTheGeneratorsStateWhenItIsNotTheStartState) {
    const struct {
        uint32_t seed, state;
        const char* text;
    } told[] = {
        {1767225600, RNG_START_STATE, "1767225600"},
        {1767225600, 0x30d7ef2f, "1767225600:30d7ef2f"},
        {0, 0, "0:00000000"},
        {UINT32_MAX, UINT32_MAX, "4294967295:ffffffff"},
    };
    for (const auto& t : told) {
        EXPECT_EQ(seed_text(t.seed, t.state), t.text);
        uint32_t seed = 7, state = 7;
        ASSERT_TRUE(parse_seed_text(t.text, seed, state)) << t.text;
        EXPECT_EQ(seed, t.seed) << t.text;
        EXPECT_EQ(state, t.state) << t.text;
    }
    uint32_t seed = 0, state = 0;
    ASSERT_TRUE(parse_seed_text("42:1", seed, state));
    EXPECT_EQ(state, 1u);
    ASSERT_TRUE(parse_seed_text("42:ABCdef", seed, state));
    EXPECT_EQ(state, 0xabcdefu);
    for (const char* bad : {"", ":1", "42:", "42:123456789", "42:x", "42:1:2", "-1", "4294967296",
                            "42 ", " 42", "42:+1", "4294967296:1"})
        EXPECT_FALSE(parse_seed_text(bad, seed, state)) << "'" << bad << "'";
}

// A battle's arena as the first battle leaves it: owned codes and an owned picture.
void give_arena() {
    game.arena.codes = new (std::nothrow) uint8_t[ARENA_CELLS]();
    game.arena.picture = make_text_image(ARENA_WIDTH, ARENA_HEIGHT);
}

// Run under the sanitizers, a second release of the same block fails the test.
TEST_F(GameStateTest, FreeGameTwiceReleasesNothingTwice) {
    new_game(11);
    give_arena();
    free_game();
    EXPECT_EQ(game.arena.codes, nullptr);
    EXPECT_EQ(game.arena.picture.data, nullptr);
    EXPECT_EQ(game.levels_generated, 0);
    free_game();
    EXPECT_EQ(game.arena.codes, nullptr);
}

TEST_F(GameStateTest, FreeGameWithoutAGameOrABattle) {
    free_game();
    new_game(5);
    free_game();
    EXPECT_EQ(game.levels_generated, 0);
}

// A static picture is not the arena's to free.
TEST_F(GameStateTest, FreeGameLeavesAnUnownedPictureAlone) {
    static char art[] = "ab";
    game.arena.codes = new (std::nothrow) uint8_t[ARENA_CELLS]();
    game.arena.picture = TextImage{0, 0, 2, 1, art, 0, false, 2};
    free_game();
    EXPECT_EQ(game.arena.codes, nullptr);
    EXPECT_STREQ(art, "ab");
}

// A won game is not freed before the next one; the leak checker sees anything lost.
TEST_F(GameStateTest, NewGameReleasesTheGameBefore) {
    new_game(1);
    give_arena();
    new_game(2);
    EXPECT_EQ(game.arena.codes, nullptr);
    EXPECT_EQ(game.arena.picture.data, nullptr);
}

} // namespace
