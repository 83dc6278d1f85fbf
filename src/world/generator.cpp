/*
 * Builds a cave level from a seed. Rooms are placed first as a tree joined by doors, then drawn as
 * walls and floor, then filled with trainers, ladder, shop and trapdoor, and last come the
 * trainers' teams and the shop's stock. Everything but the fog's decoration draws from the one
 * shared generator, so the order and number of draws are part of the result: adding, removing or
 * moving one changes all that follows for the same seed. The level returned owns its arrays until
 * release_level.
 */
#include "world/generator.h"

#include <algorithm>
#include <new>

#include "creatures/species.h"
#include "engine/engine.h"
#include "game/direction.h"
#include "game/game_state.h"
#include "game/rng.h"

const char decorations[8] = {'.', ':', ',', ';', 'x', '+', '*', '\''};

namespace {

// A side is a draw modulo 6 plus 5, so rooms measure 5 to 10 cells inside their walls.
constexpr int32_t ROOM_MIN_SIDE = 5;
constexpr uint32_t ROOM_SIDE_CHOICES = 6;
constexpr int32_t FIRST_ROOM_CENTRE_X = 30;
constexpr int32_t FIRST_ROOM_CENTRE_Y = 12;
// A room gets up to one trainer per this many interior cells (at least one), plus one.
constexpr int32_t CELLS_PER_TRAINER = 32;
// Seven draws in eight add the extra trainer. The extra creature further down works the other way
// round and comes once in eight.
constexpr uint32_t EXTRA_TRAINER_ODDS = 8;
constexpr uint32_t DECORATION_ODDS = 25;
constexpr uint32_t MAX_ATTEMPTS = 3000;
constexpr uint32_t EXTRA_CREATURE_ODDS = 8;
constexpr uint32_t LEVEL_SPREAD = 3;
constexpr uint32_t STOCK_CHOICES = 6;

// The working list while rooms are being placed. Its arrays have a fixed size, so the stop draw in
// place_rooms must end the list within MAX_LEVEL_ROOMS.
struct RoomList {
    Room rooms[MAX_LEVEL_ROOMS];
    Point doors[MAX_LEVEL_ROOMS]; // doors[i] belongs to rooms[i + 1]
    uint8_t trainers[MAX_LEVEL_ROOMS];
    int count;
    uint32_t total_trainers;
};

uint32_t draw_side() {
    return rng_draw() % ROOM_SIDE_CHOICES + ROOM_MIN_SIDE;
}

// Appends a room and draws its trainers: b % n, plus one unless a % 8 is 0.
void add_room(RoomList& list, const Room& room) {
    // The division rounds down: a 5 by 5 room gives 25 / 32 = 0, raised to 1, so it has 0 or 1
    // trainer. A 10 by 10 room gives 3, so it has 0 to 3.
    const int32_t n = std::max(1, room.width * room.height / CELLS_PER_TRAINER);
    const uint32_t a = rng_draw();
    const uint32_t b = rng_draw();
    const uint8_t count = uint8_t(b % uint32_t(n) + (a % EXTRA_TRAINER_ODDS != 0 ? 1 : 0));
    list.trainers[list.count] = count;
    list.total_trainers += count;
    // The room itself is not stored here. The caller must have written it to rooms[count] before
    // the call, since the count moves on now.
    ++list.count;
}

void start_list(RoomList& list) {
    // Setting the counts back is enough to start over, as entries past the count are not read
    // before they are written again.
    list.count = 0;
    list.total_trainers = 0;
    Room first{};
    first.width = int32_t(draw_side());
    first.height = int32_t(draw_side());
    // A width of 7 gives x = 30 - 3 = 27, so the room spans 27 to 33 around column 30.
    first.x = FIRST_ROOM_CENTRE_X - first.width / 2;
    first.y = FIRST_ROOM_CENTRE_Y - first.height / 2;
    list.rooms[0] = first;
    add_room(list, first);
}

// Keeps a border of one cell free for the walls, which lets the drawing code write them without
// bounds checks.
bool inside_map(const Room& n) {
    return n.x >= 1 && n.x + n.width <= MAP_WIDTH - 1 && n.y >= 1 &&
           n.y + n.height <= MAP_HEIGHT - 1;
}

// True when n's interior meets r or r's walls.
bool touches(const Room& n, const Room& r) {
    // Rooms may share a wall but no more. With r at x 10 and width 5, its right wall is at 15: a
    // room starting at 15 touches it, one starting at 16 does not.
    return n.x <= r.x + r.width && n.x + n.width - 1 >= r.x - 1 && n.y <= r.y + r.height &&
           n.y + n.height - 1 >= r.y - 1;
}

bool fits(const RoomList& list, const Room& n) {
    if (!inside_map(n))
        return false;
    for (int i = 0; i < list.count; ++i)
        if (touches(n, list.rooms[i]))
            return false;
    return true;
}

// Rooms form a tree: each new one is set against a side of an earlier one. Placement stops
// only through the stop draw; after too many attempts it starts over from a new first room,
// drawing on from wherever the generator stands.
void place_rooms(RoomList& list, const LevelInfo& row) {
    start_list(list);
    uint32_t attempts = 0;
    for (;;) {
        const uint32_t parent = rng_draw() % uint32_t(list.count);
        const uint8_t side = uint8_t(rng_draw() % DIRECTION_COUNT);
        Point door{};
        const Room n = place_room_next_to(list.rooms[parent], side, door);
        // Stored before the fit is known. If the room is refused, the count stays and the next try
        // overwrites this door.
        list.doors[list.count - 1] = door;
        if (fits(list, n)) {
            list.rooms[list.count] = n;
            add_room(list, n);
            // The chance to stop grows with each room. With min_rooms 5 and max_rooms 8 it is 1 in
            // 3 at five rooms, 1 in 2 at six and certain at seven, so max_rooms itself is never
            // reached. This needs min_rooms below max_rooms, or the divisor could become 0.
            if (uint32_t(list.count) >= row.min_rooms &&
                rng_draw() % (row.max_rooms - uint32_t(list.count)) == 0)
                return;
        }
        // Counts successful placements as well as refused ones.
        if (++attempts >= MAX_ATTEMPTS) {
            attempts = 0;
            start_list(list);
        }
    }
}

// Writes the character and the tile together so that what is seen and what is walked on agree.
// There is no bounds check.
void set_cell(Level& level, int32_t x, int32_t y, char ch, Tile tile) {
    level.chars.data[y * MAP_WIDTH + x] = ch;
    level.tiles[y * MAP_WIDTH + x] = tile;
}

Point centre(const Room& r) {
    return Point{r.x + r.width / 2, r.y + r.height / 2};
}

// A creature of a species at a level, raised from the species' level-0 base one level at a time.
Creature raise_creature(uint8_t species, uint8_t level) {
    Creature c = game.species_table[species].base;
    for (int i = 0; i < level; ++i)
        level_up(c);
    return c;
}

// The three draws every generated creature makes: one spent, its level, its species.
Creature draw_creature(uint8_t level_index) {
    // The value is thrown away, but the draw has to stay: without it every later draw would shift.
    rng_draw();
    // On level index 2 this gives creature levels 4 to 6.
    const uint8_t level = uint8_t(rng_draw() % LEVEL_SPREAD + 2u * level_index);
    const uint8_t species = uint8_t(rng_draw() % SPECIES_COUNT);
    return raise_creature(species, level);
}

void decorate_fog(TextImage& fog, uint32_t seed) {
    // Works on its own copy of the sequence, so the number of decorations has no effect on the
    // rooms. A decorated cell takes two steps, a plain one takes one.
    uint32_t q = seed;
    for (int i = 0; i < FOG_WIDTH * FOG_HEIGHT; ++i) {
        q = rng_step(q);
        if (rng_value(q) % DECORATION_ODDS != 0)
            continue;
        q = rng_step(q);
        fog.data[i] = decorations[rng_value(q) % 8];
    }
}

} // namespace

Level generate_level(uint32_t seed, uint8_t index, const LevelInfo& row) {
    Level level{};
    level.name = row.name;
    level.bg = row.bg;
    level.fg = row.fg;
    level.sight = row.sight;
    // The array starts zeroed. Room interiors later get only their character, so random_free_cell
    // relies on the untouched tiles reading as FLOOR.
    level.tiles = new (std::nothrow) uint8_t[MAP_CELLS]();
    level.chars = make_text_image(MAP_WIDTH, MAP_HEIGHT);
    level.fog = make_text_image(FOG_WIDTH, FOG_HEIGHT);
    if (!level.tiles || !level.chars.data || !level.fog.data)
        fatal_error("cannot allocate memory for a cave level");
    decorate_fog(level.fog, seed);

    rng.state = seed;
    RoomList list{};
    place_rooms(list, row);

    level.rooms = new (std::nothrow) Room[list.count];
    level.trainers = new (std::nothrow) Trainer[list.total_trainers]();
    if (!level.rooms || !level.trainers)
        fatal_error("cannot allocate memory for a cave level");
    level.room_count = uint8_t(list.count);
    std::copy(list.rooms, list.rooms + list.count, level.rooms);
    // Serves as the write position while trainers are placed. It ends below the number of
    // allocated records when the start room had drawn trainers.
    level.trainer_count = 0;

    int start_room = 0;
    int exit_room = 1;
    // Finds the two rooms whose centres lie farthest apart, one for the ladder and one for the
    // trapdoor. Squared distances give the same order without a root, and on a tie the first pair
    // found stays.
    int32_t best = 0;
    for (int i = 0; i < list.count; ++i) {
        const Room& r = list.rooms[i];
        for (int32_t y = r.y; y < r.y + r.height; ++y) {
            for (int32_t x = r.x; x < r.x + r.width; ++x)
                level.chars.data[y * MAP_WIDTH + x] = '.';
            set_cell(level, r.x - 1, y, '|', WALL);
            set_cell(level, r.x + r.width, y, '|', WALL);
        }
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            set_cell(level, x, r.y - 1, '-', WALL);
            set_cell(level, x, r.y + r.height, '-', WALL);
        }
        const Point ci = centre(r);
        for (int j = i + 1; j < list.count; ++j) {
            const Point cj = centre(list.rooms[j]);
            const int32_t d = (ci.x - cj.x) * (ci.x - cj.x) + (ci.y - cj.y) * (ci.y - cj.y);
            if (d > best) {
                best = d;
                start_room = i;
                exit_room = j;
            }
        }
    }

    // Corners and doors wait for a second pass because neighbouring rooms share walls: drawn in
    // the first pass, a door would be covered by the walls of the room it leads to.
    for (int i = 0; i < list.count; ++i) {
        const Room& r = list.rooms[i];
        set_cell(level, r.x - 1, r.y - 1, '+', WALL);
        set_cell(level, r.x + r.width, r.y - 1, '+', WALL);
        set_cell(level, r.x + r.width, r.y + r.height, '+', WALL);
        set_cell(level, r.x - 1, r.y + r.height, '+', WALL);
        if (i < list.count - 1)
            set_cell(level, list.doors[i].x, list.doors[i].y, '#', DOOR);
        // The player arrives in the start room, so its trainers are not placed.
        if (i == start_room)
            continue;
        for (int t = 0; t < list.trainers[i]; ++t) {
            const Point p = random_free_cell(level, r);
            // Marking the cell keeps later picks off it. Its character is left alone.
            level.tiles[p.y * MAP_WIDTH + p.x] = TRAINER_SPOT;
            Trainer& trainer = level.trainers[level.trainer_count++];
            trainer.x = p.x;
            trainer.y = p.y;
        }
    }

    const Point ladder = random_free_cell(level, list.rooms[start_room]);
    set_cell(level, ladder.x, ladder.y, 'H', LADDER);
    level.player_x = ladder.x;
    level.player_y = ladder.y;
    // Picked after the ladder's tile is set, so the two cannot share a cell.
    const Point shop = random_free_cell(level, list.rooms[start_room]);
    set_cell(level, shop.x, shop.y, '$', SHOP);
    // Zeroes the size of the room in level.rooms only; the copy in the list keeps its own.
    reveal_room(level, start_room);
    const Point trapdoor = random_free_cell(level, list.rooms[exit_room]);
    set_cell(level, trapdoor.x, trapdoor.y, 'O', TRAPDOOR);

    // The records of trainers drawn for the start room were never placed, but they are filled
    // all the same: their draws shape everything that follows.
    for (uint32_t t = 0; t < list.total_trainers; ++t) {
        Trainer& trainer = level.trainers[t];
        trainer.active = 1;
        // On level index 2 a trainer wants 3 creatures, or 4 once in eight. From index 4 on the
        // limit of five always applies.
        const uint32_t wanted = index + 1u + (rng_draw() % EXTRA_CREATURE_ODDS == 0 ? 1 : 0);
        // A team has five slots; the deep levels would draw more.
        trainer.creature_count = uint8_t(std::min<uint32_t>(TEAM_SIZE, wanted));
        for (int k = 0; k < trainer.creature_count; ++k)
            trainer.creatures[k] = draw_creature(index);
    }

    level.stock_count = uint8_t(rng_draw() % STOCK_CHOICES);
    for (int k = 0; k < level.stock_count; ++k) {
        Creature& c = level.stock[k];
        c = draw_creature(index);
        // The price of a stock creature is the experience of the level below its own.
        const uint8_t priced = c.level > 0 ? uint8_t(c.level - 1) : 0;
        // A creature of level 6 costs the experience needed for level 5, and one of level 0 is
        // priced as level 0.
        c.xp = xp_threshold(game.species_table[c.species].growth, priced);
    }
    return level;
}

// Draws a room's size and sets it against one side of the parent, with the door in the wall they
// share. It does not check the map or other rooms; the caller does.
Room place_room_next_to(const Room& parent, uint8_t side, Point& door) {
    Room n{};
    n.width = int32_t(draw_side());
    n.height = int32_t(draw_side());
    uint32_t a = 0;
    uint32_t b = 0;
    if (side == UP || side == DOWN) {
        // The first offset picks the door's place along the parent's side, the second where that
        // door falls along the new room's side. Both stay within the interiors, so a door never
        // lands on a corner of either room.
        a = rng_draw() % uint32_t(parent.width);
        b = rng_draw() % uint32_t(n.width);
    } else {
        a = rng_draw() % uint32_t(parent.height);
        b = rng_draw() % uint32_t(n.height);
    }
    switch (side) {
    case UP:
        // With the parent at (10, 20), offsets 3 and 2 and a height of 6, the door is at (13, 19)
        // and the room starts at (11, 13). Its rows end at 18, so its lower wall is the door's
        // row.
        door = Point{parent.x + int32_t(a), parent.y - 1};
        n.x = door.x - int32_t(b);
        n.y = door.y - n.height;
        break;
    case DOWN:
        door = Point{parent.x + int32_t(a), parent.y + parent.height};
        n.x = door.x - int32_t(b);
        n.y = door.y + 1;
        break;
    case LEFT:
        door = Point{parent.x - 1, parent.y + int32_t(a)};
        n.x = door.x - n.width;
        n.y = door.y - int32_t(b);
        break;
    default:
        door = Point{parent.x + parent.width, parent.y + int32_t(a)};
        n.x = door.x + 1;
        n.y = door.y - int32_t(b);
        break;
    }
    return n;
}

// Draws cells until one is free, so the room needs at least one FLOOR cell. It also needs a size
// above 0, which an already revealed entry of level.rooms no longer has.
Point random_free_cell(const Level& level, const Room& room) {
    for (;;) {
        const int32_t x = room.x + int32_t(rng_draw() % uint32_t(room.width));
        const int32_t y = room.y + int32_t(rng_draw() % uint32_t(room.height));
        if (level.tiles[y * MAP_WIDTH + x] == FLOOR)
            return Point{x, y};
    }
}

void reveal_room(Level& level, int i) {
    Room& r = level.rooms[i];
    // The opened area takes in the walls around the room, clamped to the fog's own size.
    const int32_t x0 = std::max(0, r.x - 1);
    const int32_t x1 = std::min(FOG_WIDTH - 1, r.x + r.width);
    const int32_t y0 = std::max(0, r.y - 1);
    const int32_t y1 = std::min(FOG_HEIGHT - 1, r.y + r.height);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            level.fog.data[y * FOG_WIDTH + x] = 0;
    // A size of 0 marks the room as revealed: reveal_room_at can no longer find any cell inside
    // it.
    r.width = 0;
    r.height = 0;
}

// Pointers to the level's trainers, such as game.opponent, are no longer valid after this.
void release_level(Level& level) {
    delete[] level.tiles;
    level.tiles = nullptr;
    release_text_image(level.chars);
    release_text_image(level.fog);
    delete[] level.rooms;
    level.rooms = nullptr;
    delete[] level.trainers;
    level.trainers = nullptr;
}
