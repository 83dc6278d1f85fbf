/*
 * Checks generated levels against rules worked out from the finished level, and pins down the
 * order in which the generator draws random numbers. The helpers first rebuild the room list,
 * since the start room's size is already zeroed in a new level; expect_sound_level then runs the
 * checks on it one after another. Other tests set rng.state and repeat the draws to compare them
 * with the level. That state is global, so a test that replays draws has to set it first and let
 * nothing else draw in between.
 */
#include "world/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "creatures/species.h"
#include "game/direction.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "support/test_support.h"
#include "world/level_fixtures.h"

namespace {

// Generation reads the species table, so every test runs in a seeded game.
class GeneratorTest : public ::testing::Test {
  protected:
    HeadlessGame session{false};
    void SetUp() override {
        new_game(42);
    }
};

uint8_t tile(const Level& lv, int x, int y) {
    return lv.tiles[y * MAP_WIDTH + x];
}
char map_char(const Level& lv, int x, int y) {
    return lv.chars.data[y * MAP_WIDTH + x];
}
char fog_char(const Level& lv, int x, int y) {
    return lv.fog.data[y * FOG_WIDTH + x];
}

// Interior cells only: a room at x = 20 with width 7 holds columns 20 to 26, and 27 is its wall.
bool inside(const Room& r, int x, int y) {
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// The start room is revealed at generation, which zeroes its size in `rooms`; the fog still
// shows where it was: the rectangle of cleared cells is the room with its walls.
Room revealed_room(const Level& lv) {
    int x0 = FOG_WIDTH, y0 = FOG_HEIGHT, x1 = -1, y1 = -1;
    for (int y = 0; y < FOG_HEIGHT; ++y)
        for (int x = 0; x < FOG_WIDTH; ++x)
            if (fog_char(lv, x, y) == 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // Takes one wall off each side: cleared columns 9 to 15 give x = 10 and width 15 - 9 - 1 = 5.
    // This holds only while no second room has been revealed, which would widen the rectangle.
    return Room{x0 + 1, y0 + 1, x1 - x0 - 1, y1 - y0 - 1};
}

int start_index(const Level& lv) {
    for (int i = 0; i < lv.room_count; ++i)
        if (lv.rooms[i].width == 0)
            return i;
    return -1;
}

// Every room as generated, the start room included.
std::vector<Room> all_rooms(const Level& lv) {
    std::vector<Room> rooms(lv.rooms, lv.rooms + lv.room_count);
    const int s = start_index(lv);
    // Only the copy is repaired. The order stays the same, so an index means the same room here
    // and in lv.rooms.
    if (s >= 0)
        rooms[size_t(s)] = revealed_room(lv);
    return rooms;
}

// -1 stands for walls, doors and anything else outside the interiors. Interiors must not overlap,
// as expect_rooms_sound checks, so at most one room fits.
int room_of(const std::vector<Room>& rooms, int x, int y) {
    for (size_t i = 0; i < rooms.size(); ++i)
        if (inside(rooms[i], x, y))
            return int(i);
    return -1;
}

struct Cell2 {
    int x, y;
};

std::vector<Cell2> cells_with(const Level& lv, Tile t) {
    std::vector<Cell2> found;
    for (int y = 0; y < MAP_HEIGHT; ++y)
        for (int x = 0; x < MAP_WIDTH; ++x)
            if (tile(lv, x, y) == t)
                found.push_back({x, y});
    return found;
}

void expect_room_counts(const Level& lv, uint8_t index) {
    const LevelInfo& row = level_table[index];
    EXPECT_GE(lv.room_count, row.min_rooms);
    EXPECT_LT(lv.room_count, row.max_rooms);
}

void expect_rooms_sound(const std::vector<Room>& rooms) {
    for (size_t i = 0; i < rooms.size(); ++i) {
        const Room& r = rooms[i];
        SCOPED_TRACE(::testing::Message() << "room " << i);
        EXPECT_GE(r.width, 5);
        EXPECT_LE(r.width, 10);
        EXPECT_GE(r.height, 5);
        EXPECT_LE(r.height, 10);
        EXPECT_GE(r.x, 1);
        EXPECT_GE(r.y, 1);
        EXPECT_LE(r.x + r.width, MAP_WIDTH - 1);
        EXPECT_LE(r.y + r.height, MAP_HEIGHT - 1);
        for (size_t j = 0; j < rooms.size(); ++j) {
            if (i == j)
                continue;
            // Rooms may share a wall but no more: beside a room in columns 10 to 14, whose right
            // wall is 15, the next may begin at 16 at the earliest.
            const Room& o = rooms[j];
            // No interior cell of r may lie on o or its walls.
            const bool apart = r.x > o.x + o.width || r.x + r.width - 1 < o.x - 1 ||
                               r.y > o.y + o.height || r.y + r.height - 1 < o.y - 1;
            EXPECT_TRUE(apart) << "room " << j << " too close";
        }
    }
}

// One door per room after the first, each between the interiors of two rooms.
void expect_doors(const Level& lv, const std::vector<Room>& rooms) {
    const std::vector<Cell2> doors = cells_with(lv, DOOR);
    EXPECT_EQ(int(doors.size()), lv.room_count - 1);
    int hashes = 0;
    // Counting '#' over the whole map also catches one drawn where no door tile lies.
    for (int i = 0; i < MAP_CELLS; ++i)
        hashes += lv.chars.data[i] == '#';
    EXPECT_EQ(hashes, int(doors.size()));
    for (const Cell2& d : doors) {
        EXPECT_EQ(map_char(lv, d.x, d.y), '#');
        // A door lies in a wall, so the rooms it joins are on opposite sides of it: left and
        // right, or above and below. room_of gives -1 where a side is wall.
        const int left = room_of(rooms, d.x - 1, d.y), right = room_of(rooms, d.x + 1, d.y);
        const int up = room_of(rooms, d.x, d.y - 1), down = room_of(rooms, d.x, d.y + 1);
        const bool joins =
            (left >= 0 && right >= 0 && left != right) || (up >= 0 && down >= 0 && up != down);
        EXPECT_TRUE(joins) << "door at " << d.x << "," << d.y;
    }
}

// Every floor cell of every room can be walked to from the ladder.
void expect_connected(const Level& lv, const std::vector<Room>& rooms) {
    // A flood fill over everything that is not wall, so doors, trainer spots, ladder and shop can
    // be walked through. A cell is marked when queued, not when taken out, so it enters the queue
    // only once.
    std::vector<bool> seen(MAP_CELLS, false);
    std::deque<Cell2> queue{{lv.player_x, lv.player_y}};
    seen[size_t(lv.player_y * MAP_WIDTH + lv.player_x)] = true;
    while (!queue.empty()) {
        const Cell2 c = queue.front();
        queue.pop_front();
        const int dx[] = {0, 0, -1, 1}, dy[] = {-1, 1, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const int x = c.x + dx[k], y = c.y + dy[k];
            if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT)
                continue;
            if (seen[size_t(y * MAP_WIDTH + x)] || tile(lv, x, y) == WALL)
                continue;
            seen[size_t(y * MAP_WIDTH + x)] = true;
            queue.push_back({x, y});
        }
    }
    for (size_t i = 0; i < rooms.size(); ++i)
        for (int y = rooms[i].y; y < rooms[i].y + rooms[i].height; ++y)
            for (int x = rooms[i].x; x < rooms[i].x + rooms[i].width; ++x)
                ASSERT_TRUE(seen[size_t(y * MAP_WIDTH + x)]) << "room " << i << " unreachable";
}

// The fog is cleared exactly over the start room and its walls, ladder and shop inside it.
void expect_start_room(const Level& lv, const std::vector<Room>& rooms) {
    const int s = start_index(lv);
    ASSERT_GE(s, 0);
    int zeroed = 0;
    // start_index stops at the first hit, so this makes sure there is no second revealed room.
    for (int i = 0; i < lv.room_count; ++i)
        zeroed += lv.rooms[i].width == 0;
    EXPECT_EQ(zeroed, 1);
    const Room& r = rooms[size_t(s)];
    EXPECT_EQ(lv.rooms[s].x, r.x);
    EXPECT_EQ(lv.rooms[s].y, r.y);
    for (int y = 0; y < FOG_HEIGHT; ++y)
        for (int x = 0; x < FOG_WIDTH; ++x) {
            // Both ends are included: the walls at x - 1 and x + width are cleared along with the
            // interior.
            const bool in =
                r.x - 1 <= x && x <= r.x + r.width && r.y - 1 <= y && y <= r.y + r.height;
            ASSERT_EQ(fog_char(lv, x, y) == 0, in) << x << "," << y;
            if (!in) {
                // strchr would also find a 0, the end of the string, but the check above has ruled
                // that out here.
                ASSERT_NE(std::strchr(" .:,;x+*'", fog_char(lv, x, y)), nullptr);
            }
        }
    // The walls of the cleared rectangle are walls of the map.
    for (int x = r.x - 1; x <= r.x + r.width; ++x) {
        // Not FLOOR rather than WALL, because a door may lie in these rows.
        EXPECT_NE(tile(lv, x, r.y - 1), FLOOR);
        EXPECT_NE(tile(lv, x, r.y + r.height), FLOOR);
    }
    const std::vector<Cell2> ladders = cells_with(lv, LADDER), shops = cells_with(lv, SHOP);
    ASSERT_EQ(ladders.size(), 1u);
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_TRUE(inside(r, ladders[0].x, ladders[0].y));
    EXPECT_TRUE(inside(r, shops[0].x, shops[0].y));
    EXPECT_EQ(map_char(lv, ladders[0].x, ladders[0].y), 'H');
    EXPECT_EQ(map_char(lv, shops[0].x, shops[0].y), '$');
    EXPECT_EQ(lv.player_x, ladders[0].x);
    EXPECT_EQ(lv.player_y, ladders[0].y);
}

// Start and exit rooms are the pair of centres farthest apart, the earlier pair on a tie.
void expect_farthest_pair(const Level& lv, const std::vector<Room>& rooms) {
    // Distances are compared squared, in whole numbers. Only a strictly greater one replaces the
    // pair, which keeps the earlier pair on a tie, and since j > i the start is the room with the
    // lower index.
    int best = 0, start = 0, exit = 1;
    for (size_t i = 0; i < rooms.size(); ++i)
        for (size_t j = i + 1; j < rooms.size(); ++j) {
            const int dx = (rooms[i].x + rooms[i].width / 2) - (rooms[j].x + rooms[j].width / 2);
            const int dy = (rooms[i].y + rooms[i].height / 2) - (rooms[j].y + rooms[j].height / 2);
            if (dx * dx + dy * dy > best) {
                best = dx * dx + dy * dy;
                start = int(i);
                exit = int(j);
            }
        }
    EXPECT_EQ(start_index(lv), start);
    const std::vector<Cell2> trapdoors = cells_with(lv, TRAPDOOR);
    ASSERT_EQ(trapdoors.size(), 1u);
    EXPECT_EQ(room_of(rooms, trapdoors[0].x, trapdoors[0].y), exit);
    EXPECT_EQ(map_char(lv, trapdoors[0].x, trapdoors[0].y), 'O');
}

Creature raised(uint8_t species, uint8_t level) {
    // Builds the expected creature from the species' base by calling level_up once per level;
    // level 0 is the base as it is.
    Creature c = game.species_table[species].base;
    for (int i = 0; i < level; ++i)
        level_up(c);
    return c;
}

void expect_same_creature(const Creature& a, const Creature& b) {
    // Compares every byte, so a field added to Creature is covered without a change here, and any
    // padding must match too.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

void expect_trainers(const Level& lv, uint8_t index, const std::vector<Room>& rooms) {
    const int s = start_index(lv);
    EXPECT_EQ(cells_with(lv, TRAINER_SPOT).size(), size_t(lv.trainer_count));
    std::vector<int> per_room(rooms.size(), 0);
    for (int t = 0; t < lv.trainer_count; ++t) {
        const Trainer& tr = lv.trainers[t];
        SCOPED_TRACE(::testing::Message() << "trainer " << t);
        EXPECT_EQ(tr.active, 1);
        EXPECT_EQ(tile(lv, tr.x, tr.y), TRAINER_SPOT);
        EXPECT_EQ(map_char(lv, tr.x, tr.y), '.');
        const int room = room_of(rooms, tr.x, tr.y);
        ASSERT_GE(room, 0);
        EXPECT_NE(room, s) << "a trainer was placed in the start room";
        ++per_room[size_t(room)];
        // Five slots: the deep levels cut their teams down to five.
        const int lo = std::min(TEAM_SIZE, index + 1), hi = std::min(TEAM_SIZE, index + 2);
        // At index 2 a team has 3 or 4 creatures; from index 4 on both bounds are 5.
        EXPECT_GE(tr.creature_count, lo);
        EXPECT_LE(tr.creature_count, hi);
        for (int k = 0; k < tr.creature_count; ++k) {
            const Creature& c = tr.creatures[k];
            EXPECT_LT(c.species, SPECIES_COUNT);
            EXPECT_GE(c.level, 2 * index);
            EXPECT_LE(c.level, 2 * index + 2);
            EXPECT_EQ(c.xp, 0u);
            expect_same_creature(c, raised(c.species, c.level));
        }
    }
    // Room area sets the limit: 5 x 5 gives 25 / 32 = 0, raised to 1, while 10 x 10 gives 3.
    for (size_t i = 0; i < rooms.size(); ++i)
        EXPECT_LE(per_room[i], std::max(1, rooms[i].width * rooms[i].height / 32));
}

void expect_stock(const Level& lv, uint8_t index) {
    EXPECT_LE(lv.stock_count, 5);
    for (int k = 0; k < lv.stock_count; ++k) {
        // A copy, because xp holds the price in the stock and has to be cleared before the
        // comparison with a freshly raised creature.
        Creature c = lv.stock[k];
        EXPECT_GE(c.level, 2 * index);
        EXPECT_LE(c.level, 2 * index + 2);
        // The price is the experience at which the species reached the level below.
        const uint8_t below = c.level > 0 ? uint8_t(c.level - 1) : 0;
        // A level 5 creature is priced at the threshold of level 4. At level 0 below stays 0,
        // where 0 - 1 would wrap to 255.
        EXPECT_EQ(c.xp, xp_threshold(game.species_table[c.species].growth, below));
        c.xp = 0;
        expect_same_creature(c, raised(c.species, c.level));
    }
}

void expect_sound_level(const Level& lv, uint8_t index) {
    // The checks measure rooms by this list, as lv.rooms has lost the start room's size. An ASSERT
    // that fails in one of them ends only that helper, and the next still runs.
    const std::vector<Room> rooms = all_rooms(lv);
    EXPECT_STREQ(lv.name, level_table[index].name);
    EXPECT_EQ(lv.sight, level_table[index].sight);
    expect_room_counts(lv, index);
    expect_rooms_sound(rooms);
    expect_doors(lv, rooms);
    expect_start_room(lv, rooms);
    expect_connected(lv, rooms);
    expect_farthest_pair(lv, rooms);
    expect_trainers(lv, index, rooms);
    expect_stock(lv, index);
}

// Room 0 is sized by the first two draws of the seed unless placement had to start over.
bool restarted(uint32_t seed, const Level& lv) {
    rng.state = seed;
    const int w = int(rng_draw() % 6 + 5), h = int(rng_draw() % 6 + 5);
    const Room r0 = all_rooms(lv)[0];
    // A restart whose new first room happens to have the same size is missed, so false does not
    // prove that there was none.
    return r0.width != w || r0.height != h;
}

} // namespace

TEST_F(GeneratorTest, LevelsOfManySeedsAreSound) {
    for (uint32_t seed = 0; seed < 40; ++seed)
        for (uint8_t index = 0; index < LEVEL_COUNT; ++index) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " level " << int(index));
            Generated g(seed * 7919u + 1766000000u, index);
            expect_sound_level(g.level, index);
        }
}

TEST_F(GeneratorTest, RoomCountsFollowTheStopDraws) {
    // Level 0 stops at four or five rooms, level 1 at five or six, both seen over enough seeds.
    bool seen[2][2] = {};
    for (uint32_t seed = 0; seed < 60; ++seed)
        for (uint8_t index = 0; index < 2; ++index) {
            Generated g(seed, index);
            const int extra = g.level.room_count - int(level_table[index].min_rooms);
            // extra is an index into seen, so both limits must hold before it is used.
            ASSERT_GE(extra, 0);
            ASSERT_LE(extra, 1);
            seen[index][extra] = true;
        }
    EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}

TEST_F(GeneratorTest, FirstRoomIsCentredAndSizedByTheFirstDraws) {
    for (uint32_t seed = 100; seed < 140; ++seed) {
        Generated g(seed, 0);
        const Room r0 = all_rooms(g.level)[0];
        // The fog decorations use a sequence of their own, so the seed's first draws size room 0.
        rng.state = seed;
        EXPECT_EQ(r0.width, int(rng_draw() % 6 + 5));
        EXPECT_EQ(r0.height, int(rng_draw() % 6 + 5));
        // The room is centred on (30, 12): width 7 gives x = 30 - 3 = 27 and columns 27 to 33.
        EXPECT_EQ(r0.x, 30 - r0.width / 2);
        EXPECT_EQ(r0.y, 12 - r0.height / 2);
    }
}

TEST_F(GeneratorTest, PlacementStartsOverAfterThreeThousandAttempts) {
    // Fourteen rooms do not always fit: the generator then throws its rooms away and starts
    // again from a new first room drawn on from the current state, never from the seed again.
    int found = 0;
    // Three examples are enough, and the search ends there. The check after the loop makes sure
    // they were found; otherwise the test could pass without testing anything.
    for (uint32_t seed = 0; seed < 300 && found < 3; ++seed) {
        Generated g(seed, LEVEL_COUNT - 1);
        if (!restarted(seed, g.level))
            continue;
        ++found;
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const Room r0 = all_rooms(g.level)[0];
        EXPECT_EQ(r0.x, 30 - r0.width / 2);
        EXPECT_EQ(r0.y, 12 - r0.height / 2);
        expect_sound_level(g.level, LEVEL_COUNT - 1);
    }
    EXPECT_EQ(found, 3);
}

TEST_F(GeneratorTest, SameSeedGivesTheSameLevelWhateverTheRngHeld) {
    for (uint8_t index = 0; index < LEVEL_COUNT; ++index) {
        rng.state = 12345;
        Generated a(777 + index, index);
        rng.state = 999;
        Generated b(777 + index, index);
        EXPECT_TRUE(same_level(a.level, b.level)) << "level " << int(index);
        // Both runs above end in the same state if the seed decides everything, so the third must
        // get there too.
        const uint32_t after_a = rng.state;
        rng.state = 5;
        Generated c(777 + index, index);
        EXPECT_EQ(rng.state, after_a) << "the Rng is left where the last draw put it";
    }
}

TEST_F(GeneratorTest, FogDecorationsAreSparseAndFromTheSet) {
    Generated g(2024, 3);
    int decorated = 0;
    for (int i = 0; i < FOG_WIDTH * FOG_HEIGHT; ++i) {
        // Cleared cells hold 0 and undecorated fog a space; neither counts. At one in 25 about 80
        // of 2000 cells are decorated, less what the start room took away, well within the limits
        // below.
        const char c = g.level.fog.data[i];
        if (c == 0 || c == ' ')
            continue;
        ASSERT_NE(std::memchr(decorations, c, sizeof decorations), nullptr);
        ++decorated;
    }
    // About one cell in 25 of the 2000.
    EXPECT_GT(decorated, 40);
    EXPECT_LT(decorated, 130);
}

TEST_F(GeneratorTest, DeepTrainersFillExactlyFiveSlots) {
    for (uint8_t index = 4; index < LEVEL_COUNT; ++index)
        for (uint32_t seed = 0; seed < 5; ++seed) {
            Generated g(seed, index);
            for (int t = 0; t < g.level.trainer_count; ++t)
                EXPECT_EQ(g.level.trainers[t].creature_count, TEAM_SIZE);
        }
}

TEST_F(GeneratorTest, StockCountAndCreatureDrawsReplayFromTheEnd) {
    // The stock is the last thing drawn: stepping the generator back over its draws and
    // replaying them gives the same count, levels and species.
    const uint32_t inverse = [] {
        uint32_t x = RNG_MULTIPLIER;
        // Newton's iteration for the inverse modulo 2^32, which needs an odd multiplier. Such a
        // number is its own inverse in the low 3 bits, and each round doubles the correct bits: 6,
        // 12, 24, 48, so five rounds are more than enough.
        for (int i = 0; i < 5; ++i)
            x *= 2 - RNG_MULTIPLIER * x;
        return x;
    }();
    for (uint8_t index = 0; index < LEVEL_COUNT; ++index) {
        Generated g(31337, index);
        uint32_t state = rng.state;
        // One draw for the count and three for each creature: a stock of 2 goes back 7 steps. A
        // step multiplies and then adds, so undoing it subtracts first.
        for (int k = 0; k < 1 + 3 * g.level.stock_count; ++k)
            state = (state - RNG_INCREMENT) * inverse;
        rng.state = state;
        ASSERT_EQ(rng_draw() % 6, g.level.stock_count);
        for (int k = 0; k < g.level.stock_count; ++k) {
            // The first of a creature's three draws is passed over; the level and the species come
            // from the second and third, in that order.
            rng_draw();
            EXPECT_EQ(g.level.stock[k].level, rng_draw() % 3 + 2 * index);
            EXPECT_EQ(g.level.stock[k].species, rng_draw() % 24);
        }
    }
}

TEST_F(GeneratorTest, PlaceRoomNextToSharesTheParentsWall) {
    const Room parent{20, 8, 7, 6};
    for (uint8_t side = 0; side < 4; ++side)
        for (uint32_t state = 1; state < 200; state += 7) {
            rng.state = state;
            Point door{};
            const Room n = place_room_next_to(parent, side, door);
            // The number of draws is fixed at four, whatever the side or the outcome; one more or
            // less would shift all that is drawn afterwards.
            uint32_t four_draws = state;
            for (int k = 0; k < 4; ++k)
                four_draws = rng_step(four_draws);
            EXPECT_EQ(rng.state, four_draws);
            EXPECT_GE(n.width, 5);
            EXPECT_LE(n.width, 10);
            EXPECT_GE(n.height, 5);
            EXPECT_LE(n.height, 10);
            // The door is beside an interior cell of both rooms, one on each side of it.
            const int dx = direction_dx[side], dy = direction_dy[side];
            // For a room on the right of the parent, whose interior ends at column 26, the door is
            // in column 27 and the new room starts at 28.
            EXPECT_TRUE(inside(parent, door.x - dx, door.y - dy)) << int(side);
            EXPECT_TRUE(inside(n, door.x + dx, door.y + dy)) << int(side);
            EXPECT_FALSE(inside(parent, door.x, door.y));
            EXPECT_FALSE(inside(n, door.x, door.y));
        }
}

TEST_F(GeneratorTest, RandomFreeCellFindsTheLastFloorCell) {
    Generated g(5, 0);
    Level& lv = g.level;
    // A made-up room whose 25 cells are all wall but (13, 8), so there is one right answer
    // whatever is drawn.
    const Room room{10, 5, 5, 5};
    for (int y = room.y; y < room.y + room.height; ++y)
        for (int x = room.x; x < room.x + room.width; ++x)
            lv.tiles[y * MAP_WIDTH + x] = WALL;
    lv.tiles[8 * MAP_WIDTH + 13] = FLOOR;
    rng.state = 77;
    const Point p = random_free_cell(lv, room);
    EXPECT_EQ(p.x, 13);
    EXPECT_EQ(p.y, 8);
}

TEST_F(GeneratorTest, RevealRoomClearsItsWallsAndForgetsIt) {
    Generated g(5, 0);
    Level& lv = g.level;
    const int s = start_index(lv);
    const int i = s == 1 ? 2 : 1;
    // Copied, not referenced: reveal_room zeroes the size that the check below still needs.
    const Room r = lv.rooms[i];
    std::vector<char> before(lv.fog.data, lv.fog.data + FOG_WIDTH * FOG_HEIGHT);
    reveal_room(lv, i);
    for (int y = 0; y < FOG_HEIGHT; ++y)
        for (int x = 0; x < FOG_WIDTH; ++x) {
            const bool in =
                r.x - 1 <= x && x <= r.x + r.width && r.y - 1 <= y && y <= r.y + r.height;
            const char want = in ? 0 : before[size_t(y * FOG_WIDTH + x)];
            ASSERT_EQ(fog_char(lv, x, y), want) << x << "," << y;
        }
    EXPECT_EQ(lv.rooms[i].width, 0);
    EXPECT_EQ(lv.rooms[i].height, 0);
    std::vector<char> once(lv.fog.data, lv.fog.data + FOG_WIDTH * FOG_HEIGHT);
    // A second call meets a size of 0 and has to leave the fog as it is.
    reveal_room(lv, i);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), lv.fog.data));
}

TEST_F(GeneratorTest, ReleaseLevelFreesAndForgets) {
    Level lv = generate_level(9, 2, level_table[2]);
    release_level(lv);
    EXPECT_EQ(lv.tiles, nullptr);
    EXPECT_EQ(lv.chars.data, nullptr);
    EXPECT_EQ(lv.fog.data, nullptr);
    EXPECT_EQ(lv.rooms, nullptr);
    EXPECT_EQ(lv.trainers, nullptr);
    // A second release finds these pointers already null and must cope with them.
    release_level(lv);
}
