// Prints the first game after program start for a seed as JSON: its species, the starter and
// all eight cave levels as they are generated. Comparing the output of two builds shows at once
// whether anything in species or level generation changed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "creatures/species.h"
#include "game/game_state.h"
#include "world/level.h"

using json = nlohmann::ordered_json;

namespace {

// Nine significant digits read back to the very same float.
std::string exact(float f) {
    // The longest result, such as -1.17549435e-38, takes 15 characters and the terminator, so 32
    // bytes cannot truncate it.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    return text;
}

json creature_json(const Creature& c) {
    json stats = json::array();
    for (int k = 0; k < STAT_COUNT; ++k)
        stats.push_back(stat(c, k));
    // A braced list whose items are all pairs starting with a string becomes a JSON object;
    // ordered_json keeps the keys in the order written here.
    return {{"species", c.species}, {"level", c.level}, {"stats", stats},
            {"hp", c.hp},           {"xp", c.xp},       {"xp_next", c.xp_next}};
}

json species_json(const Species& s) {
    json weights = json::array();
    for (float w : s.weights)
        weights.push_back(exact(w));
    return {{"name", s.name},
            {"glyph", std::string(1, s.glyph)},
            {"element", s.element},
            {"growth", exact(s.growth)},
            {"weights", weights}};
}

// The grid as rows of text; `digits` shows each byte as its decimal digit (tile codes).
json rows(const char* data, int width, int height, bool digits) {
    json out = json::array();
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            // The grid is stored row by row: with a width of 10, x 3 in row 2 is byte 23.
            const char c = data[y * width + x];
            // Code 3 becomes '3'. Codes must stay within 0 to 9 to read as digits, since each cell
            // gets exactly one character.
            row += digits ? char('0' + c) : c;
        }
        out.push_back(row);
    }
    return out;
}

json level_json(const Level& lv, int index) {
    json rooms = json::array();
    // Only the first room_count entries are printed; the trainers, their creatures and the stock
    // are bounded by their own counts in the same way.
    for (int i = 0; i < lv.room_count; ++i) {
        const Room& r = lv.rooms[i];
        rooms.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
    }
    json trainers = json::array();
    for (int t = 0; t < lv.trainer_count; ++t) {
        const Trainer& tr = lv.trainers[t];
        json team = json::array();
        for (int k = 0; k < tr.creature_count; ++k)
            team.push_back(creature_json(tr.creatures[k]));
        trainers.push_back({{"x", tr.x}, {"y", tr.y}, {"creatures", team}});
    }
    json stock = json::array();
    for (int k = 0; k < lv.stock_count; ++k)
        stock.push_back(creature_json(lv.stock[k]));
    return {{"index", index},
            {"name", lv.name},
            {"rooms", rooms},
            {"player", {{"x", lv.player_x}, {"y", lv.player_y}}},
            {"chars", rows(lv.chars.data, MAP_WIDTH, MAP_HEIGHT, false)},
            {"tiles", rows(reinterpret_cast<const char*>(lv.tiles), MAP_WIDTH, MAP_HEIGHT, true)},
            {"fog", rows(lv.fog.data, FOG_WIDTH, FOG_HEIGHT, false)},
            {"trainers", trainers},
            {"stock", stock}};
}

// Accepts plain decimal digits only, and leaves `seed` untouched when it returns false.
bool parse_seed(const char* text, uint32_t& seed) {
    // strtoull itself would skip leading blanks and take a sign, wrapping "-18446744073709551615"
    // round to 1, so the first character must be a digit.
    if (!text || *text < '0' || *text > '9')
        return false;
    // strtoull sets errno on overflow but never clears it; a stale value would reject a good seed.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // *end catches trailing text such as "12x". 4294967295 passes, 4294967296 does not.
    if (errno || *end || value > 0xffffffffull)
        return false;
    seed = uint32_t(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t seed = 0;
    if (argc != 2 || !parse_seed(argv[1], seed)) {
        std::fprintf(stderr, "usage: sparkbunnies-catalog SEED   (SEED: 0 to 4294967295)\n");
        return 2;
    }
    new_game(seed);
    // The loop over the levels below relies on this single call for the last index.
    enter_level(LEVEL_COUNT - 1);

    json species = json::array();
    for (const Species& s : game.species_table)
        species.push_back(species_json(s));
    json levels = json::array();
    for (int i = 0; i < LEVEL_COUNT; ++i)
        levels.push_back(level_json(game.levels[i], i));
    const json out = {{"seed", seed},
                      {"species", species},
                      {"starter", creature_json(game.party[0])},
                      {"levels", levels}};
    // dump throws on a string that is not valid UTF-8, so the grid bytes and names must be. The
    // indent of 1 puts each value on its own line, which suits a line-by-line diff.
    std::printf("%s\n", out.dump(1).c_str());
    // Comes last because the JSON is built from `game`.
    free_game();
    return 0;
}
