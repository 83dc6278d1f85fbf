/*
 * Holds the one global game block and takes it through its life: reset, filling from a seed,
 * freeing. new_game goes through reset_game, which frees what the last game held before the block
 * is zeroed. The seed and the generator state a game began from are kept outside the block, so a
 * reset leaves them. seed_text and parse_seed_text turn that pair into text and back.
 */
#include "game/game_state.h"

#include <cstdio>

#include "game/rng.h"
#include "world/generator.h"

GameState game;

namespace {
bool a_game_began = false;
uint32_t seed_of_last_game = 0;
uint32_t rng_of_last_game = RNG_START_STATE;
} // namespace

void reset_game() {
    // A won game is never freed before the next one starts; release it here so that nothing
    // of it is lost when the block is zeroed.
    free_game();
    Engine* engine = game.engine;
    game = GameState{};
    game.engine = engine;
}

void new_game(uint32_t seed) {
    reset_game();
    a_game_began = true;
    seed_of_last_game = seed;
    // Read before the draws below move the generator on, so that the pair can begin the same game
    // again.
    rng_of_last_game = rng.state;
    game.game_seed = seed;

    generate_species();
    const uint32_t starter = rng_draw() % SPECIES_COUNT;
    game.party_count = 1;
    game.money = STARTING_MONEY;
    Creature& first = game.party[0];
    first = game.species_table[starter].base;
    first.xp = first.xp_next;
    level_up(first);

    enter_level(0);
}

bool last_game_seed(uint32_t& seed, uint32_t& rng_state) {
    seed = seed_of_last_game;
    rng_state = rng_of_last_game;
    return a_game_began;
}

void set_last_game_seed(bool began, uint32_t seed, uint32_t rng_state) {
    a_game_began = began;
    seed_of_last_game = seed;
    rng_of_last_game = rng_state;
}

std::string seed_text(uint32_t seed, uint32_t rng_state) {
    std::string text = std::to_string(seed);
    if (rng_state != RNG_START_STATE) {
        char state[16];
        std::snprintf(state, sizeof state, ":%08x", unsigned(rng_state));
        text += state;
    }
    return text;
}

namespace {

// Decimal digits alone, no sign or space, within 32 bits.
const char* parse_decimal(const char* p, uint32_t& out) {
    // 64 bits leave room for the digit that goes too far: 4294967296 is seen as over the limit and
    // refused, where 32 bits would wrap to 0.
    uint64_t value = 0;
    const char* start = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX)
            return nullptr;
    }
    out = uint32_t(value);
    return p == start ? nullptr : p;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool parse_seed_text(const char* text, uint32_t& seed, uint32_t& rng_state) {
    uint32_t s = 0;
    const char* p = parse_decimal(text, s);
    if (!p)
        return false;
    uint32_t state = RNG_START_STATE;
    if (*p == ':') {
        constexpr int MAX_STATE_DIGITS = 8;
        int digits = 0;
        state = 0;
        for (++p; *p; ++p, ++digits) {
            const int d = hex_digit(*p);
            if (d < 0 || digits == MAX_STATE_DIGITS)
                return false;
            // Eight digits of four bits fill the state, so a ninth is refused above. ":1f" gives
            // 1, then 1 << 4 | 15 = 31.
            state = state << 4 | uint32_t(d);
        }
        if (digits == 0)
            return false;
    } else if (*p) {
        return false;
    }
    // Written only once the whole text is accepted, so a refused one leaves the caller's values
    // alone.
    seed = s;
    rng_state = state;
    return true;
}

void free_game() {
    delete[] game.arena.codes;
    game.arena.codes = nullptr;
    release_text_image(game.arena.picture);
    for (int i = 0; i < game.levels_generated && i < LEVEL_COUNT; ++i)
        if (game.levels[i].tiles)
            release_level(game.levels[i]);
    // With the count at 0 a second call finds no level to release.
    game.levels_generated = 0;
}
