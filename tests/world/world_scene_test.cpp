/*
 * Tests how the world scene moves the player, shows hidden rooms and lets trainers start battles.
 * The first half calls the scene's functions directly on a small hand-made level whose cells are
 * known, so distances and tick counts can be checked exactly. The second half taps arrow keys in a
 * headless game on a generated cave, with routes found by a search over its tiles. Both halves
 * share the global game state: a level must be current before the player moves, and trainers must
 * be quieted on each new level before a long walk.
 */
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "battle/outcome.h"
#include "game/direction.h"
#include "game/game_state.h"
#include "scenes/title.h"
#include "shop/shop.h"
#include "support/test_support.h"
#include "world/generator.h"

namespace {

// A hand-made level: room A (columns 10..19, rows 5..9, already revealed) and room B
// (columns 21..30, rows 5..9) share the wall at column 20, with a closed door at (20, 7).
struct HandMadeLevel {
    // The level below holds bare pointers into these vectors and arrays, so an object of this type
    // must stay where it was built and outlive the use of game.current_level.
    std::vector<uint8_t> tiles = std::vector<uint8_t>(MAP_CELLS, FLOOR);
    std::vector<char> chars = std::vector<char>(MAP_CELLS, ' ');
    std::vector<char> fog = std::vector<char>(FOG_WIDTH * FOG_HEIGHT, ' ');
    // A width of 0 marks a room as already revealed, which is why room A has no size here. Room
    // B's numbers cover columns 21 to 30 and rows 5 to 9.
    Room rooms[2] = {{10, 5, 0, 0}, {21, 5, 10, 5}};
    // Room for three trainers; add_trainer does not check the count.
    Trainer trainers[3] = {};
    Level level{};

    HandMadeLevel() {
        for (int y = 4; y <= 10; ++y)
            for (int x = 9; x <= 31; ++x) {
                const bool wall = y == 4 || y == 10 || x == 9 || x == 20 || x == 31;
                set(x, y, wall ? WALL : FLOOR, wall ? '|' : '.');
            }
        set(20, 7, DOOR, '#');
        // A fog cell of 0 is clear and a space still covers the map. The cleared part takes in
        // room A's walls, including the shared one at column 20.
        for (int y = 4; y <= 10; ++y)
            for (int x = 9; x <= 20; ++x)
                fog[size_t(y * FOG_WIDTH + x)] = 0;
        level.name = "Hand-Made";
        level.tiles = tiles.data();
        level.chars = TextImage{0, 0, MAP_WIDTH, MAP_HEIGHT, chars.data(), 0, false, MAP_WIDTH};
        level.fog = TextImage{0, 0, FOG_WIDTH, FOG_HEIGHT, fog.data(), 0, false, FOG_WIDTH};
        level.rooms = rooms;
        level.room_count = 2;
        level.trainers = trainers;
        level.sight = 4;
        game.current_level = &level;
        // On level 0 a ladder does nothing, so the test of a spotted step onto a ladder needs
        // another index to prove anything.
        game.current_level_index = 3;
    }
    // Writes the tile that the rules read and the character that is drawn, so the two stay in
    // step.
    void set(int x, int y, Tile t, char c) {
        tiles[size_t(y * MAP_WIDTH + x)] = t;
        chars[size_t(y * MAP_WIDTH + x)] = c;
    }
    // Trainers join the list in call order, which decides who comes first when several see the
    // player. The returned reference stays good because the array never grows.
    Trainer& add_trainer(int x, int y) {
        Trainer& t = trainers[level.trainer_count++];
        t.active = 1;
        t.x = x;
        t.y = y;
        set(x, y, TRAINER_SPOT, '.');
        return t;
    }
    // Places the player without a move, so no sight check, door or shop is set off.
    void put_player(int x, int y) {
        level.player_x = x;
        level.player_y = y;
    }
    // Plain floor everywhere, for tests that bring their own walls.
    void open_ground() {
        // Resets the tiles but not the characters or the fog. It also wipes trainer spots, so call
        // it before add_trainer.
        std::fill(tiles.begin(), tiles.end(), uint8_t(FLOOR));
    }
    uint8_t tile(int x, int y) const {
        return tiles[size_t(y * MAP_WIDTH + x)];
    }
    char fog_at(int x, int y) const {
        return fog[size_t(y * FOG_WIDTH + x)];
    }
};

class WorldSceneTest : public ::testing::Test {
  protected:
    HeadlessGame session{false};
    void SetUp() override {
        switch_scene(world_scene);
        // Cleared so that a 1 seen later comes from the call under test.
        game.redraw_flag = 0;
    }
};

// A scene counts as shown when all three of its handlers are the current ones.
bool showing(const Scene& s) {
    return game.current_scene.draw == s.draw && game.current_scene.key == s.key &&
           game.current_scene.tick == s.tick;
}

// Calls the scene's tick directly, without the frame loop, so a test can name the exact tick on
// which something happens.
void tick(int n) {
    for (int i = 0; i < n; ++i)
        world_tick();
}

} // namespace

struct SightCase {
    const char* what;
    int px, py;
    std::vector<std::pair<int, int>> walls;
    std::vector<std::pair<int, int>> doors;
    // Empty when the trainer must not see the player; otherwise the direction from the trainer to
    // the player.
    std::optional<Direction> seen;
};

// Besides the reach, the table fixes what a door does under the player's own feet: it hides the
// player to the left of or above the trainer, but not to the right or below. A wall counts only
// when it lies between the two.
TEST_F(WorldSceneTest, CheckSightLooksAlongRowAndColumn) {
    // Trainer at (20, 10) with sight 4: four cells left and up, three right and down.
    const std::vector<SightCase> cases = {
        {"four to the left", 16, 10, {}, {}, LEFT},
        {"five to the left", 15, 10, {}, {}, std::nullopt},
        {"three to the right", 23, 10, {}, {}, RIGHT},
        {"four to the right", 24, 10, {}, {}, std::nullopt},
        {"four above", 20, 6, {}, {}, UP},
        {"five above", 20, 5, {}, {}, std::nullopt},
        {"three below", 20, 13, {}, {}, DOWN},
        {"four below", 20, 14, {}, {}, std::nullopt},
        {"diagonal", 21, 11, {}, {}, std::nullopt},
        {"wall between on the left", 17, 10, {{18, 10}}, {}, std::nullopt},
        {"closed door between on the right", 23, 10, {}, {{22, 10}}, std::nullopt},
        {"wall between below", 20, 13, {{20, 12}}, {}, std::nullopt},
        {"wall beyond the player", 18, 10, {{17, 10}}, {}, LEFT},
        {"player on a door to the left", 17, 10, {}, {{17, 10}}, std::nullopt},
        {"player on a door above", 20, 8, {}, {{20, 8}}, std::nullopt},
        {"player on a door to the right", 22, 10, {}, {{22, 10}}, RIGHT},
        {"player on a door below", 20, 12, {}, {{20, 12}}, DOWN},
    };
    for (const SightCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the opponent and approach left by the case before. It comes first because the
        // hand-made level then makes itself the current one.
        reset_game();
        HandMadeLevel h;
        // The usual walls at column 20 and row 10 would run through the trainer's cell at (20,
        // 10).
        h.open_ground();
        Trainer& t = h.add_trainer(20, 10);
        for (auto [x, y] : c.walls)
            h.set(x, y, WALL, '|');
        for (auto [x, y] : c.doors)
            h.set(x, y, DOOR, '#');
        h.put_player(c.px, c.py);
        EXPECT_EQ(check_sight(), c.seen.has_value());
        if (c.seen) {
            EXPECT_EQ(game.opponent, &t);
            EXPECT_EQ(game.approaching, 1);
            // The wait before the trainer's first step, counted down by world_tick.
            EXPECT_EQ(game.scene_timer, 60u);
            EXPECT_EQ(game.approach_dir, *c.seen);
        } else {
            EXPECT_EQ(game.opponent, nullptr);
            EXPECT_EQ(game.approaching, 0);
        }
    }
}

// All three trainers have the player within reach: the inactive one 2 cells away, the next 1 cell
// and the last 4 cells. The inactive one is passed over although it heads the list.
TEST_F(WorldSceneTest, FirstActiveTrainerInTheListComes) {
    HandMadeLevel h;
    Trainer& gone = h.add_trainer(14, 7);
    Trainer& first = h.add_trainer(12, 6);
    h.add_trainer(16, 7);
    gone.active = 0;
    h.put_player(12, 7);
    EXPECT_TRUE(check_sight());
    EXPECT_EQ(game.opponent, &first);
    EXPECT_EQ(game.approach_dir, DOWN);
}

// The wall at column 9 stops the step, yet the trainer at column 14 sees the player 4 cells to its
// left, just within reach.
TEST_F(WorldSceneTest, BumpingIntoAWallStillLooksForTrainers) {
    HandMadeLevel h;
    h.add_trainer(14, 7);
    h.put_player(10, 7);
    world_move(LEFT);
    EXPECT_EQ(h.level.player_x, 10);
    EXPECT_EQ(game.approaching, 1);
    EXPECT_EQ(game.approach_dir, LEFT);
    EXPECT_EQ(game.redraw_flag, 1);
}

// Both corners are plain floor in this level, so only the check of the map's bounds can stop the
// player. Without it, each of these steps would index outside the tiles.
TEST_F(WorldSceneTest, TheGridEdgeCountsAsWall) {
    HandMadeLevel h;
    h.put_player(0, 0);
    world_move(UP);
    world_move(LEFT);
    EXPECT_EQ(h.level.player_x, 0);
    EXPECT_EQ(h.level.player_y, 0);
    h.put_player(MAP_WIDTH - 1, MAP_HEIGHT - 1);
    world_move(DOWN);
    world_move(RIGHT);
    EXPECT_EQ(h.level.player_x, MAP_WIDTH - 1);
    EXPECT_EQ(h.level.player_y, MAP_HEIGHT - 1);
}

TEST_F(WorldSceneTest, ADoorRevealsTheRoomBehindAndOpens) {
    HandMadeLevel h;
    h.put_player(19, 7);
    world_key(KEY_RIGHT, 1);
    EXPECT_EQ(h.level.player_x, 20);
    EXPECT_EQ(h.tile(20, 7), FLOOR);
    EXPECT_EQ(h.chars[7 * MAP_WIDTH + 20], '.');
    EXPECT_EQ(h.rooms[1].width, 0);
    // The revealed area is room B with its ring of walls: columns 20 to 31 and rows 4 to 10.
    // Column 32 lies just outside and stays covered.
    for (int y = 4; y <= 10; ++y)
        for (int x = 20; x <= 31; ++x)
            EXPECT_EQ(h.fog_at(x, y), 0) << x << "," << y;
    EXPECT_EQ(h.fog_at(32, 7), ' ');
    EXPECT_EQ(game.redraw_flag, 1);
}

// The trainer at column 17 sees the player on the door at column 20, 3 cells to its right. The
// room is revealed before the sighting cuts the step short, and the door would open only after it.
TEST_F(WorldSceneTest, ADoorSteppedOnWhileSpottedRevealsButStaysClosed) {
    HandMadeLevel h;
    h.add_trainer(17, 7);
    h.put_player(19, 7);
    world_move(RIGHT);
    EXPECT_EQ(h.level.player_x, 20);
    EXPECT_EQ(game.approaching, 1);
    EXPECT_EQ(h.rooms[1].width, 0);
    EXPECT_EQ(h.fog_at(25, 7), 0);
    EXPECT_EQ(h.tile(20, 7), DOOR);
    EXPECT_EQ(h.chars[7 * MAP_WIDTH + 20], '#');
}

TEST_F(WorldSceneTest, KeyReleasesAndOtherKeysDoNothing) {
    HandMadeLevel h;
    h.put_player(12, 7);
    world_key(KEY_RIGHT, 0);
    world_key(KEY_ENTER, 1);
    EXPECT_EQ(h.level.player_x, 12);
    EXPECT_EQ(game.redraw_flag, 0);
    // Each row starts from the cell the row before ended on, so the order matters: (12, 7) goes up
    // to (12, 6), back down, left to (11, 7) and right again.
    const std::pair<KeyCode, std::pair<int, int>> moves[] = {
        {KEY_UP, {12, 6}}, {KEY_DOWN, {12, 7}}, {KEY_LEFT, {11, 7}}, {KEY_RIGHT, {12, 7}}};
    for (const auto& [key, cell] : moves) {
        world_key(key, 1);
        EXPECT_EQ(h.level.player_x, cell.first);
        EXPECT_EQ(h.level.player_y, cell.second);
    }
}

TEST_F(WorldSceneTest, ASpottingTrainerWalksUpAndOpensTheVersusScreen) {
    HandMadeLevel h;
    Trainer& t = h.add_trainer(16, 7);
    h.put_player(11, 7);
    // The step ends on column 12, exactly 4 cells to the trainer's left.
    world_move(RIGHT);
    ASSERT_EQ(game.opponent, &t);
    ASSERT_EQ(game.approach_dir, LEFT);

    // The player is frozen: no move and no redraw.
    game.redraw_flag = 0;
    world_key(KEY_DOWN, 1);
    EXPECT_EQ(h.level.player_y, 7);
    EXPECT_EQ(game.redraw_flag, 0);

    // The trainer waits 60 ticks and takes its first step on the last of them, from column 16 to
    // 15. Each further step takes 6 ticks: column 14 at tick 66 and 13 at tick 72. Now beside the
    // player, it starts the battle at tick 78 instead of moving.
    tick(59);
    EXPECT_EQ(t.x, 16);
    EXPECT_EQ(game.redraw_flag, 0);
    tick(1);
    EXPECT_EQ(t.x, 15);
    EXPECT_EQ(game.redraw_flag, 1);
    tick(6);
    EXPECT_EQ(t.x, 14);
    tick(6);
    EXPECT_EQ(t.x, 13);
    tick(5);
    EXPECT_EQ(t.active, 1);
    EXPECT_FALSE(showing(versus_scene));
    tick(1);
    EXPECT_EQ(t.x, 13) << "stays beside the player";
    EXPECT_EQ(t.active, 0);
    EXPECT_EQ(game.approaching, 0);
    EXPECT_EQ(game.opponent, &t);
    EXPECT_TRUE(showing(versus_scene));
    // Inactive, it never sees the player again.
    game.opponent = nullptr;
    EXPECT_FALSE(check_sight());
}

TEST_F(WorldSceneTest, ATrainerThatSpotsThePlayerOnItsOwnCellStillStartsTheBattle) {
    // From the closed door the player is hidden from the trainer just behind it; the next step
    // lands on the trainer's own cell, where it sees the player at distance 0.
    HandMadeLevel h;
    Trainer& t = h.add_trainer(21, 7);
    h.put_player(19, 7);
    // The sight check has to run while the cell still holds a door. If the door opened first, the
    // trainer at column 21 would see the player at column 20 at once.
    world_move(RIGHT);
    ASSERT_EQ(game.approaching, 0);
    world_move(RIGHT);
    ASSERT_EQ(h.level.player_x, 21);
    ASSERT_EQ(game.opponent, &t);
    tick(59);
    EXPECT_EQ(t.active, 1);
    EXPECT_EQ(t.x, 21);
    tick(1);
    EXPECT_EQ(t.x, 21);
    EXPECT_EQ(t.y, 7);
    EXPECT_EQ(t.active, 0);
    EXPECT_EQ(game.approaching, 0);
    EXPECT_TRUE(showing(versus_scene));
}

TEST_F(WorldSceneTest, ANeighbourStartsTheBattleAtTheSixtiethTick) {
    HandMadeLevel h;
    Trainer& t = h.add_trainer(14, 8);
    h.put_player(14, 6);
    // The step ends on (14, 7), right above the trainer. With no cell left to cross, the end of
    // the first wait starts the battle where a more distant trainer would take its first step.
    world_move(DOWN);
    ASSERT_EQ(game.approach_dir, UP);
    tick(59);
    EXPECT_EQ(t.active, 1);
    tick(1);
    EXPECT_EQ(t.active, 0);
    EXPECT_EQ(t.y, 8);
    EXPECT_TRUE(showing(versus_scene));
}

TEST_F(WorldSceneTest, TheShopCellOpensTheShop) {
    HandMadeLevel h;
    h.set(15, 6, SHOP, '$');
    h.put_player(15, 7);
    world_move(UP);
    EXPECT_TRUE(showing(shop_scene));
    EXPECT_EQ(h.level.player_y, 6);
}

// The trainer at (15, 8) sees the player arrive 2 cells above it. The sighting must win over the
// cell's own effect, or the player would change level with a trainer still approaching.
TEST_F(WorldSceneTest, ASpottedStepOntoATrapdoorOrLadderDoesNotTakeIt) {
    for (Tile t : {TRAPDOOR, LADDER}) {
        reset_game();
        HandMadeLevel h;
        h.set(15, 6, t, t == LADDER ? 'H' : 'O');
        h.add_trainer(15, 8);
        h.put_player(14, 6);
        world_move(RIGHT);
        EXPECT_EQ(h.level.player_x, 15);
        EXPECT_EQ(game.approaching, 1);
        EXPECT_EQ(game.current_level, &h.level);
        EXPECT_EQ(game.levels_generated, 0);
    }
}

namespace {

// The frame loop test below relies on this seed's starting cell and the floor to its right;
// another seed needs new coordinates there.
constexpr uint32_t SEED = 42;

// Trainers would spot the walker; these tests are about where the walking leads.
void calm_trainers() {
    // Works on the current level alone, so call it again after reaching a newly generated one.
    // Levels already visited are kept, with their trainers still inactive.
    Level& lv = *game.current_level;
    for (int i = 0; i < lv.trainer_count; ++i)
        lv.trainers[i].active = 0;
}

struct Cell2 {
    int x, y;
};

// Scans row by row and gives the first match, or (-1, -1) when the level has no such tile.
Cell2 find_tile(const Level& lv, Tile t) {
    for (int i = 0; i < MAP_CELLS; ++i)
        if (lv.tiles[i] == t)
            return {i % MAP_WIDTH, i / MAP_WIDTH};
    return {-1, -1};
}

// The arrow key presses that walk the player to (x, y) through rooms and doors, passing no
// ladder or trapdoor on the way.
std::vector<Direction> path_to(const Level& lv, int tx, int ty) {
    // A breadth-first search, so the path found is a shortest one. Each entry holds the cell from
    // which its own cell was first reached, with -1 for cells not reached yet.
    std::vector<int> from(MAP_CELLS, -1);
    const int start = lv.player_y * MAP_WIDTH + lv.player_x;
    const int target = ty * MAP_WIDTH + tx;
    // The start is its own predecessor, which marks it as reached and keeps the search from
    // entering it again.
    from[size_t(start)] = start;
    std::deque<int> queue{start};
    while (!queue.empty() && from[size_t(target)] < 0) {
        const int c = queue.front();
        queue.pop_front();
        for (int d = 0; d < DIRECTION_COUNT; ++d) {
            const int x = c % MAP_WIDTH + direction_dx[d], y = c / MAP_WIDTH + direction_dy[d];
            if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT)
                continue;
            const int n = y * MAP_WIDTH + x;
            const uint8_t t = lv.tiles[n];
            // The target is let through whatever its tile, so a ladder or trapdoor can end a path
            // but not lie along it. Closed doors are passable because stepping on one opens it.
            const bool passable =
                t == FLOOR || t == DOOR || t == TRAINER_SPOT || t == SHOP || n == target;
            if (from[size_t(n)] >= 0 || !passable)
                continue;
            from[size_t(n)] = c;
            queue.push_back(n);
        }
    }
    std::vector<Direction> path;
    // An empty path means the target cannot be reached, but also that the player already stands on
    // it, since the loop below then has nothing to do.
    if (from[size_t(target)] < 0)
        return path;
    // Follows the predecessors back from the target and puts each step at the front. Neighbouring
    // cells differ in one coordinate: from (20, 7) to (21, 7) dx is 1, which gives RIGHT.
    for (int c = target; c != start; c = from[size_t(c)]) {
        const int p = from[size_t(c)];
        const int dx = c % MAP_WIDTH - p % MAP_WIDTH, dy = c / MAP_WIDTH - p / MAP_WIDTH;
        path.insert(path.begin(), dx < 0 ? LEFT : dx > 0 ? RIGHT : dy < 0 ? UP : DOWN);
    }
    return path;
}

// Indexed by Direction, so the order must match that type's values. Opposite arrows sit in pairs,
// 0 with 1 and 2 with 3, which lets d ^ 1 turn a step around.
const KeyCode arrow_keys[DIRECTION_COUNT] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};

// A shop on the way opens; leaving it goes back to the world, as the shop's own exit does.
void walk(HeadlessGame& g, const std::vector<Direction>& path) {
    for (Direction d : path) {
        g.tap(arrow_keys[d]);
        // Searched paths may cross a shop cell. Unless the shop is left here, the remaining taps
        // would go to it and not to the walk.
        if (showing(shop_scene) && !showing(world_scene))
            return_to_previous_scene();
    }
}

// Walks to a cell through the keyboard, as a player would.
void walk_to(HeadlessGame& g, int x, int y) {
    const std::vector<Direction> path = path_to(*game.current_level, x, y);
    // A failed assertion leaves only this helper; the calling test runs on to its own checks. It
    // also fails when the player already stands on the cell.
    ASSERT_FALSE(path.empty()) << "no way to " << x << "," << y << " from "
                               << game.current_level->player_x << ","
                               << game.current_level->player_y;
    walk(g, path);
}

// The player arrives standing on the ladder or trapdoor: step off and on again to use it.
void step_off_and_back(HeadlessGame& g) {
    const Level& lv = *game.current_level;
    // Takes the first neighbouring cell that has no effect of its own, then the opposite key
    // brings the player back.
    for (int d = 0; d < DIRECTION_COUNT; ++d) {
        const int x = lv.player_x + direction_dx[d], y = lv.player_y + direction_dy[d];
        const uint8_t t = lv.tiles[y * MAP_WIDTH + x];
        if (t != FLOOR && t != TRAINER_SPOT)
            continue;
        g.tap(arrow_keys[d]);
        g.tap(arrow_keys[d ^ 1]);
        return;
    }
    FAIL() << "no floor beside the player";
}

class WalkingTest : public ::testing::Test {
  protected:
    HeadlessGame g;
    void SetUp() override {
        // The game has to exist first: calm_trainers reads the current level that new_game makes.
        new_game(SEED);
        switch_scene(world_scene);
        calm_trainers();
    }
};

} // namespace

TEST_F(WalkingTest, EveryRoomOfLevelZeroCanBeWalkedInto) {
    Level& lv = *game.current_level;
    // Copied before walking, because entering a room sets its width to 0 and its size would be
    // lost for the fog check at the end.
    std::vector<Room> rooms(lv.rooms, lv.rooms + lv.room_count);
    for (const Room& r : rooms) {
        if (r.width == 0)
            continue;
        // Aims for the middle of the room. If something other than floor is there, such as a
        // ladder or trapdoor that could end the walk on another level, the leftmost cell of the
        // same row is used.
        int x = r.x + r.width / 2, y = r.y + r.height / 2;
        if (lv.tiles[y * MAP_WIDTH + x] != FLOOR && lv.tiles[y * MAP_WIDTH + x] != TRAINER_SPOT)
            x = r.x;
        walk_to(g, x, y);
        EXPECT_EQ(lv.player_x, x);
        EXPECT_EQ(lv.player_y, y);
    }
    // Every door lies between two rooms on the only way from one to the other.
    EXPECT_EQ(find_tile(lv, DOOR).x, -1) << "every door was opened";
    for (int i = 0; i < lv.room_count; ++i)
        EXPECT_EQ(lv.rooms[i].width, 0) << "room " << i;
    for (const Room& r : rooms) {
        if (r.width == 0)
            continue;
        for (int y = r.y - 1; y <= r.y + r.height; ++y)
            for (int x = r.x - 1; x <= r.x + r.width; ++x)
                EXPECT_EQ(lv.fog.data[y * FOG_WIDTH + x], 0);
    }
    EXPECT_TRUE(showing(world_scene));
}

TEST_F(WalkingTest, LadderOfLevelZeroDoesNothing) {
    step_off_and_back(g);
    EXPECT_EQ(game.current_level_index, 0);
    // The one level counted is level 0 itself.
    EXPECT_EQ(game.levels_generated, 1);
    EXPECT_TRUE(showing(world_scene));
}

TEST_F(WalkingTest, DownAllEightLevelsAndBackThenTheLastTrapdoorWins) {
    // Stops on the last level without using its trapdoor, which would win the game.
    for (uint8_t n = 0; n + 1 < LEVEL_COUNT; ++n) {
        const Cell2 trapdoor = find_tile(*game.current_level, TRAPDOOR);
        walk_to(g, trapdoor.x, trapdoor.y);
        ASSERT_EQ(game.current_level_index, n + 1);
        calm_trainers();
        const Level& below = *game.current_level;
        const Cell2 ladder = find_tile(below, LADDER);
        EXPECT_EQ(below.player_x, ladder.x) << "a new level starts on its ladder";
        EXPECT_EQ(below.player_y, ladder.y);
    }
    EXPECT_EQ(game.levels_generated, LEVEL_COUNT);

    for (uint8_t n = LEVEL_COUNT - 1; n > 0; --n) {
        const Level& here = *game.current_level;
        const Cell2 ladder = find_tile(here, LADDER);
        // On the bottom level the player still stands on the ladder after arriving, where walk_to
        // would find an empty path. On the levels above, the player arrives on the trapdoor and
        // has to cross to the ladder.
        if (here.player_x == ladder.x && here.player_y == ladder.y)
            step_off_and_back(g);
        else
            walk_to(g, ladder.x, ladder.y);
        ASSERT_EQ(game.current_level_index, n - 1);
        const Level& above = *game.current_level;
        const Cell2 trapdoor = find_tile(above, TRAPDOOR);
        EXPECT_EQ(above.player_x, trapdoor.x) << "back up on the trapdoor it was left by";
        EXPECT_EQ(above.player_y, trapdoor.y);
    }

    // Down again through the kept levels, each time arriving on the ladder it was left on.
    step_off_and_back(g);
    for (uint8_t n = 1; n + 1 < LEVEL_COUNT; ++n) {
        ASSERT_EQ(game.current_level_index, n);
        const Cell2 trapdoor = find_tile(*game.current_level, TRAPDOOR);
        walk_to(g, trapdoor.x, trapdoor.y);
        ASSERT_EQ(game.current_level_index, n + 1);
        const Cell2 ladder = find_tile(*game.current_level, LADDER);
        EXPECT_EQ(game.current_level->player_x, ladder.x);
    }
    // The count has not moved since the first descent, so going back up and down made no new
    // levels.
    EXPECT_EQ(game.levels_generated, LEVEL_COUNT);
    EXPECT_EQ(game.game_won, 0);

    const Cell2 last = find_tile(*game.current_level, TRAPDOOR);
    walk_to(g, last.x, last.y);
    EXPECT_EQ(game.game_won, 1);
    EXPECT_TRUE(showing(message_scene));
    EXPECT_EQ(game.previous_scene.draw, title_scene.draw) << "the message lies over the title";
}

TEST_F(WalkingTest, ATrainerThatSeesThePlayerWalksUpThroughTheFrameLoop) {
    Level& lv = *game.current_level;
    ASSERT_EQ(lv.player_x, 21);
    ASSERT_EQ(lv.player_y, 11);
    // Borrows a trainer that calm_trainers had switched off and puts it on the player's row. After
    // the step right to column 22 it is 3 cells away.
    Trainer& t = lv.trainers[0];
    t.active = 1;
    t.x = 25;
    t.y = 11;
    g.tap(KEY_RIGHT);
    ASSERT_EQ(game.opponent, &t);
    g.tap(KEY_DOWN);
    EXPECT_EQ(lv.player_y, 11) << "frozen while the trainer comes";
    // Still within the first wait: the trainer has not left column 25, and the mark shows above
    // its head.
    g.passes(30);
    const CellBuffer& s = g.engine->screen;
    EXPECT_EQ(cell_at(s, 25, 10).ch, '!');
    EXPECT_EQ(cell_at(s, 25, 11).ch, '@');
    // Long enough for the rest of the approach: column 24 at tick 60, column 23 at tick 66 and the
    // battle at tick 72.
    g.passes(80);
    EXPECT_TRUE(showing(versus_scene));
    EXPECT_EQ(t.active, 0);
    EXPECT_EQ(t.x, 23);
    EXPECT_EQ(game.opponent, &t);
}
