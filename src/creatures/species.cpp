#include "creatures/species.h"

#include <cctype>

#include "game/game_state.h"
#include "game/rng.h"

const uint8_t element_bg[ELEMENT_COUNT] = {2, 4, 3, 5, 1, 0};
const uint8_t element_fg[ELEMENT_COUNT] = {0, 0, 0, 0, 0, 7};
const StatRange stat_ranges[STAT_COUNT] = {{1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 3}, {5, 10}};

namespace {

constexpr char VOWELS[] = "aeiou";
constexpr char CONSONANTS[] = "bcdfghjklmnpqrstvwxyz";
// Consonants that are usually taken back again, so that names stay pronounceable. The q at the
// end of the list is never reached.
constexpr char RARE_CONSONANTS[] = "cjxyzq";
constexpr int RARE_TESTED = 5;

constexpr uint32_t MIN_NAME_LENGTH = 3;
constexpr uint32_t NAME_LENGTH_CHOICES = 6;
constexpr uint32_t VOWEL_AFTER_CONSONANT = 10; // a vowel unless r % 10 == 0
constexpr uint32_t VOWEL_OTHERWISE = 15;       // a vowel only when r % 15 == 0
constexpr uint32_t KEEP_RARE_ONE_IN = 4;       // a rare consonant stays when r % 4 == 0

constexpr uint32_t MAX_RESHUFFLES = 10;
constexpr uint8_t BASE_LEVEL_BEFORE_WRAP = 255;

int range_width(int k) {
    return stat_ranges[k].max - stat_ranges[k].min + 1;
}

} // namespace

void make_name(char* out) {
    const int length = int(rng_draw() % NAME_LENGTH_CHOICES + MIN_NAME_LENGTH);
    int i = 0;
    bool after_consonant = false;
    while (i < length) {
        const uint32_t r = rng_draw();
        const bool vowel =
            after_consonant ? r % VOWEL_AFTER_CONSONANT != 0 : r % VOWEL_OTHERWISE == 0;
        if (vowel) {
            out[i] = VOWELS[rng_draw() % (sizeof VOWELS - 1)];
            after_consonant = false;
        } else {
            out[i] = CONSONANTS[rng_draw() % (sizeof CONSONANTS - 1)];
            if (rng_draw() % KEEP_RARE_ONE_IN != 0) {
                // Each match steps back one letter, so the rest of the list is compared with
                // the letter before it.
                for (int t = 0; t < RARE_TESTED && i >= 0; ++t)
                    if (out[i] == RARE_CONSONANTS[t])
                        --i;
            }
            after_consonant = true;
        }
        ++i;
    }
    out[length] = 0;
    out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
}

void generate_species() {
    for (int s = 0; s < SPECIES_COUNT; ++s) {
        Species& sp = game.species_table[s];
        // The base creature is levelled against an empty entry: growth and weights 0.
        sp = Species{};

        char name[NAME_SIZE];
        make_name(name);

        const uint32_t r1 = rng_draw();
        const uint32_t r2 = rng_draw();
        const char glyph = char((r1 % 2 != 0 ? 'a' : 'A') + r2 % 26);

        float v[STAT_COUNT];
        for (int k = 0; k < STAT_COUNT; ++k)
            // The middle of the range is a whole number: the division drops the remainder.
            v[k] =
                float(stat_ranges[k].min + range_width(k) / 2); // NOLINT(bugprone-integer-division)

        const uint32_t count = rng_draw() % MAX_RESHUFFLES;
        for (uint32_t n = 0; n < count; ++n) {
            const float f = rng_draw() % 3 != 0 ? 20.0f / 100.0f : 30.0f / 100.0f;
            const int a = int(rng_draw() % STAT_COUNT);
            const int b = int((a + 1 + rng_draw() % 5) % STAT_COUNT);
            const float raised = v[a] * f;
            const float up_f = raised + v[a];
            const float lowered = v[b] * f;
            const float down_f = v[b] - lowered;
            const uint8_t up = uint8_t(int32_t(up_f));
            const uint8_t down = uint8_t(int32_t(down_f));
            if (up <= stat_ranges[a].max && down >= stat_ranges[b].min) {
                v[a] = float(up);
                v[b] = float(down);
            }
        }

        float weights[STAT_COUNT];
        float growth = 0.0f;
        for (int k = 0; k < STAT_COUNT; ++k) {
            const uint8_t p = uint8_t(int32_t(v[k]));
            const float above = float(p) - float(stat_ranges[k].min);
            weights[k] = above / float(range_width(k));
            growth = growth + weights[k];
        }

        Creature base{};
        base.species = uint8_t(s);
        base.level = BASE_LEVEL_BEFORE_WRAP;
        level_up(base);

        for (int c = 0; c < NAME_SIZE; ++c)
            sp.name[c] = name[c];
        sp.glyph = glyph;
        sp.element = uint8_t(s / SPECIES_PER_ELEMENT);
        sp.growth = growth;
        for (int k = 0; k < STAT_COUNT; ++k)
            sp.weights[k] = weights[k];
        sp.base = base;
    }
}
