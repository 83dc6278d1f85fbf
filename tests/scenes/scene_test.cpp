/*
 * Checks how scenes switch, hear keys, draw, tick, go idle and tell their hooks, on a headless
 * engine whose clock the tests can set. Small scenes log their calls to a shared list that is
 * compared with the exact order, and tables take the game's own scenes through the same rules. A
 * release acts only if the scene had the press as well, with H as the exception. A requested
 * redraw is presented right after the input that asked for it, while a scene's tick waits for the
 * frame timer. The last tests hold the idle promise against a whole game and pin the order of the
 * hooks.
 */
#include "scenes/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "battle/battle.h"
#include "battle/battle_fixture.h"
#include "battle/outcome.h"
#include "engine/headless_backend.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/encyclopedia.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "shop/shop.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

// What the two test scenes saw, in order: "A key 41 1", "B draw", "B tick", ...
std::vector<std::string> seen;

void note(const std::string& what) {
    seen.push_back(what);
}

void a_enter() {
    note("A enter");
}
// Logs nothing, so scene A is seen in the list only by its enter and its input. Two more scenes
// below draw with it too.
void a_draw() {
    put_cell(game.engine, pack_cell('A', LIGHT_GREY, BLACK), 0, 0);
}
void b_enter();
void b_tick();
void b_draw();
// Built from functions that are only declared so far; switching_key and the present test both
// switch to it.
Scene scene_b() {
    return {b_enter, b_tick, b_draw, empty_key, empty_mouse_button, empty_mouse_move};
}
void a_key(KeyCode code, uint8_t down) {
    note("A key " + std::to_string(code) + " " + std::to_string(down));
}
void a_mouse_button(uint8_t button, uint8_t down) {
    note("A button " + std::to_string(button) + " " + std::to_string(down));
}
void a_mouse_move(int32_t x, int32_t y) {
    note("A move " + std::to_string(x) + " " + std::to_string(y));
}
const Scene scene_a = {a_enter, empty_tick, a_draw, a_key, a_mouse_button, a_mouse_move};

// Switches to scene B on the press of Space.
void switching_key(KeyCode code, uint8_t down) {
    // Only the press switches; the release of the same stroke is ignored.
    if (code == KEY_SPACE && down)
        switch_scene(scene_b());
}
const Scene switching_scene = {empty_enter,   empty_tick,         a_draw,
                               switching_key, empty_mouse_button, empty_mouse_move};

void b_enter() {
    note("B enter");
}
void b_tick() {
    note("B tick");
}
void b_draw() {
    note("B draw");
    put_cell(game.engine, pack_cell('B', LIGHT_GREY, BLACK), 0, 0);
}

// Compares functions, and needs both: scene_a, switching_scene and doorway all draw with a_draw
// and differ in their key handlers.
bool showing(const Scene& scene) {
    return game.current_scene.draw == scene.draw && game.current_scene.key == scene.key;
}

struct Scenes : ::testing::Test {
    HeadlessGame g;
    // The list is global and outlives a test, so each test starts by emptying it.
    Scenes() {
        seen.clear();
    }
};

TEST_F(Scenes, StartShowsTheTitleInOnePresentedFrameAndArmsTheFrameTimer) {
    EXPECT_TRUE(showing(title_scene));
    EXPECT_EQ(g.engine->flags & RAW_KEYS, 0u);
    EXPECT_EQ(headless().present_count, 1u);
    EXPECT_EQ(game.redraw_flag, 0);
    int armed = 0;
    // Adds 1 for each match, so a frame timer armed twice would give 2 and fail.
    for (const Timer& t : g.engine->timers)
        armed += t.callback == frame_tick;
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(g.engine->handlers.key, on_key);
    EXPECT_EQ(g.engine->handlers.close, on_close);
}

// The count stands at 1 from the start; five ticks leave it there, and one request brings it to 2.
TEST_F(Scenes, NothingIsPresentedWithoutARedrawRequest) {
    g.ticks(5);
    EXPECT_EQ(headless().present_count, 1u);
    game.redraw_flag = 1;
    g.ticks(1);
    EXPECT_EQ(headless().present_count, 2u);
    EXPECT_EQ(game.redraw_flag, 0);
}

TEST_F(Scenes, SwitchRunsTheNewEnterBeforeItBecomesCurrent) {
    switch_scene(scene_a);
    EXPECT_EQ(seen, std::vector<std::string>{"A enter"});
    EXPECT_TRUE(showing(scene_a));
    EXPECT_TRUE(game.previous_scene.draw == title_draw);
    EXPECT_EQ(game.redraw_flag, 1);

    seen.clear();
    game.redraw_flag = 0;
    // Going back makes the scene just left the previous one, so a second return lands on scene A
    // again and runs its enter.
    return_to_previous_scene();
    EXPECT_TRUE(showing(title_scene));
    EXPECT_TRUE(game.previous_scene.draw == a_draw);
    EXPECT_EQ(game.redraw_flag, 1);
    return_to_previous_scene();
    EXPECT_EQ(seen, std::vector<std::string>{"A enter"}) << "going back runs enter again";
}

TEST_F(Scenes, HTogglesTheEncyclopediaOverTheTitleWhoseEnterRunsAgain) {
    g.tap(KEY_H);
    EXPECT_TRUE(showing(encyclopedia_scene));
    EXPECT_TRUE(game.previous_scene.draw == title_draw);
    // A marker: had the title's enter not run on the way back, the 3 would still be there.
    game.menu_cursor = 3;
    g.tap(KEY_H);
    EXPECT_TRUE(showing(title_scene));
    EXPECT_EQ(game.menu_cursor, 0u) << "title_enter ran again";
    EXPECT_TRUE(game.previous_scene.draw == encyclopedia_draw);
    g.ticks(1);
    EXPECT_EQ(screen_rows(g.engine->screen)[1],
              "| Hi there Adventurer,                  \\" + std::string(39, ' '))
        << "the title is drawn whole again";
}

TEST_F(Scenes, ThePressOfHReachesTheSceneAndItsReleaseDoesNot) {
    switch_scene(scene_a);
    seen.clear();
    g.press(KEY_H);
    EXPECT_EQ(seen, std::vector<std::string>{"A key 41 1"});
    EXPECT_TRUE(showing(scene_a));
    g.release(KEY_H);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(showing(encyclopedia_scene));
    // Over the encyclopedia the press goes to the encyclopedia; the release goes back.
    g.tap(KEY_H);
    // The list still holds the first press; the second stroke of H adds the enter of A but no key.
    EXPECT_EQ(seen, (std::vector<std::string>{"A key 41 1", "A enter"}));
    EXPECT_TRUE(showing(scene_a));
}

TEST_F(Scenes, OtherKeysAndTheMouseGoToTheCurrentScene) {
    switch_scene(scene_a);
    seen.clear();
    g.tap(KEY_SPACE);
    // Pushed events wait in the backend's queue until the tick below takes them in.
    headless().input.push_back(mouse_buttons_event(1));
    headless().input.push_back(mouse_move_event(7, 9));
    g.ticks(1);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"A key 4 1", "A key 4 0", "A button 1 1", "A move 7 9"}));
}

// Every scene that acts on a release, with a key whose release it acts on. `arrive` readies the
// scene once it is current; `acted` tells whether that release did anything.
struct ReleaseCase {
    const char* name;
    const Scene* scene;
    KeyCode key;
    void (*arrive)();
    // Reads the global game state, so it has to be false after `arrive` and before the release, or
    // the case would prove nothing.
    bool (*acted)();
};

// A cave of open floor with a shop at (15, 6), enough for the cave and the shop to draw.
struct ShopCave {
    // These vectors own the memory that the level's pointers lead to, so this object must live as
    // long as the game uses its level.
    std::vector<uint8_t> tiles = std::vector<uint8_t>(MAP_CELLS, FLOOR);
    std::vector<char> chars = std::vector<char>(MAP_CELLS, '.');
    std::vector<char> fog = std::vector<char>(FOG_WIDTH * FOG_HEIGHT, 0);
    Level level{};
    void open(int32_t player_x, int32_t player_y) {
        // Cells are stored row by row: row 6, column 15 is 6 * MAP_WIDTH + 15. The tile and its
        // character are set together, so that the two maps agree.
        tiles[6 * MAP_WIDTH + 15] = SHOP;
        chars[6 * MAP_WIDTH + 15] = '$';
        level = Level{};
        level.name = "Shop Cave";
        level.tiles = tiles.data();
        level.chars = TextImage{0, 0, MAP_WIDTH, MAP_HEIGHT, chars.data(), 0, false, MAP_WIDTH};
        level.fog = TextImage{0, 0, FOG_WIDTH, FOG_HEIGHT, fog.data(), 0, false, FOG_WIDTH};
        level.player_x = player_x;
        level.player_y = player_y;
        game.current_level = &level;
    }
};

void nothing() {}
// The won screen keeps its phase in menu_cursor. At 255 it has paid out, and Enter then leads to
// the cave.
void paid_out() {
    game.menu_cursor = 255;
}
// Puts the shop's cursor on the entry whose Enter goes back to the cave.
void on_leave_entry() {
    game.menu_cursor = 11;
}

// The Up rows start at 0 and want anything but 0, so they count on the wrap: Up on page 0 of the
// encyclopedia gives 5.
const ReleaseCase release_cases[] = {
    {"title Enter", &title_scene, KEY_ENTER, nothing, [] { return showing(world_scene); }},
    {"message Enter", &message_scene, KEY_ENTER, nothing, [] { return showing(title_scene); }},
    {"encyclopedia Up", &encyclopedia_scene, KEY_UP, nothing,
     [] { return game.encyclopedia_page != 0; }},
    {"encyclopedia Right", &encyclopedia_scene, KEY_RIGHT, nothing,
     [] { return game.encyclopedia_page != 0; }},
    {"versus Enter", &versus_scene, KEY_ENTER, nothing, [] { return showing(battle_scene); }},
    {"won Enter", &won_scene, KEY_ENTER, paid_out, [] { return showing(world_scene); }},
    {"lost Enter", &lost_scene, KEY_ENTER, nothing, [] { return showing(title_scene); }},
    {"shop Up", &shop_scene, KEY_UP, nothing, [] { return game.menu_cursor != 0; }},
    {"shop Down", &shop_scene, KEY_DOWN, nothing, [] { return game.menu_cursor != 0; }},
    {"shop Enter", &shop_scene, KEY_ENTER, on_leave_entry, [] { return showing(world_scene); }},
};

// The scene a doorway leads to at the press of any key, as the cave leads to the shop.
const Scene* doorway_to = nullptr;
// Switches on the press, so the release of the same key falls to the scene behind the door. Tests
// set doorway_to first, as the press follows the pointer.
void doorway_key(KeyCode, uint8_t down) {
    if (down)
        switch_scene(*doorway_to);
}
const Scene doorway = {empty_enter, empty_tick,         a_draw,
                       doorway_key, empty_mouse_button, empty_mouse_move};

struct ReleaseActingScenes : Scenes {
    ShopCave cave;
    // Runs before each test and again from the loops for each case, so it puts back what an
    // earlier case may have changed, such as the page number or the party. The player starts at
    // (15, 7), next to the shop at (15, 6).
    void SetUp() override {
        standard_species();
        set_party({make_creature(0)});
        set_opponent({make_creature(2)});
        cave.open(15, 7);
        game.message_title = "Note";
        game.message_text = "Text";
        game.encyclopedia_page = 0;
    }
    void TearDown() override {
        set_calendar_clock(nullptr);
    }
    // Makes a case's scene current with no key held from a doorway. It goes by way of scene A, so
    // the scene is entered anew even if the case before ended on it. `arrive` comes last, since
    // entering a scene may reset the cursor it sets.
    void enter(const ReleaseCase& c) {
        SetUp();
        switch_scene(scene_a);
        switch_scene(*c.scene);
        c.arrive();
    }
};

TEST_F(ReleaseActingScenes, IgnoreTheReleaseOfAKeyPressedBeforeTheyWereCurrent) {
    for (const ReleaseCase& c : release_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        doorway_to = c.scene;
        switch_scene(doorway);
        // The doorway takes this press and switches, so the case's scene is current with the key
        // already down, without having seen the press.
        g.press(c.key);
        ASSERT_TRUE(showing(*c.scene));
        c.arrive();
        g.release(c.key);
        EXPECT_FALSE(c.acted());
        EXPECT_TRUE(showing(*c.scene));
        // A stroke made while the scene is current still counts.
        g.tap(c.key);
        EXPECT_TRUE(c.acted());
    }
}

TEST_F(ReleaseActingScenes, SteppingOntoTheShopLeavesHealAllSelected) {
    struct Step {
        KeyCode key;
        int32_t from_y;
    };
    // Both steps end on the shop at (15, 6): up from row 7 and down from row 5. The tap's release
    // then reaches the shop, where an arrow that counted would move the cursor off its first
    // entry.
    for (const Step& step : {Step{KEY_UP, 7}, Step{KEY_DOWN, 5}}) {
        SCOPED_TRACE(int(step.key));
        cave.open(15, step.from_y);
        switch_scene(world_scene);
        g.tap(step.key);
        ASSERT_TRUE(showing(shop_scene));
        EXPECT_EQ(game.menu_cursor, 0u);
        g.ticks(1);
        const CellBuffer& s = g.engine->screen;
        EXPECT_EQ(screen_text(s, 1, 21, 33), "[Heal all 0$]");
        // A black background marks the selected entry; the other two cells checked must keep the
        // light grey one.
        EXPECT_EQ(cell_at(s, 21, 1).bg, BLACK) << "selected";
        EXPECT_EQ(cell_at(s, 34, 22).bg, LIGHT_GREY) << "[Leave shop] is not";
        EXPECT_EQ(cell_at(s, 25, 4).bg, LIGHT_GREY) << "nor the first [Heal]";
    }
}

TEST_F(ReleaseActingScenes, ForgetAKeyPressedBeforeTheEncyclopediaWasLaidOverThem) {
    for (const ReleaseCase& c : release_cases) {
        SCOPED_TRACE(c.name);
        enter(c);
        // The scene does see this press, but two strokes of H leave it and come back while the key
        // is held. The release after that must not be paired with the old press.
        g.press(c.key);
        g.tap(KEY_H);
        g.tap(KEY_H);
        ASSERT_TRUE(showing(*c.scene));
        // Coming back ran the scene's enter again, so the scene has to be readied once more.
        c.arrive();
        g.release(c.key);
        EXPECT_FALSE(c.acted());
    }
}

TEST_F(ReleaseActingScenes, DoNothingWhenAHeldKeyIsCancelled) {
    for (const ReleaseCase& c : release_cases) {
        SCOPED_TRACE(c.name);
        enter(c);
        g.press(c.key);
        // Cancelling marks the key as up without completing the stroke, so the scene must not act
        // as it would on a release.
        engine_cancel_keys(g.engine);
        EXPECT_EQ(g.engine->input.key_down[c.key], 0);
        EXPECT_FALSE(c.acted());
        EXPECT_TRUE(showing(*c.scene));
        // The next stroke of the key is a whole one again.
        g.tap(c.key);
        EXPECT_TRUE(c.acted());
    }
}

TEST_F(Scenes, TheReleaseOfHTogglesTheEncyclopediaWhicheverSceneSawThePress) {
    // The doorway switches on any key, H included, so scene A is current when H comes up, though
    // it never saw H go down. Other keys would be ignored in that position.
    doorway_to = &scene_a;
    switch_scene(doorway);
    g.press(KEY_H);
    ASSERT_TRUE(showing(scene_a));
    g.release(KEY_H);
    EXPECT_TRUE(showing(encyclopedia_scene));
}

// Tried both ways: first on the title, where a release would open the encyclopedia, then over the
// encyclopedia, where it would close it.
TEST_F(Scenes, ACancelledHNeitherOpensNorClosesTheEncyclopedia) {
    g.press(KEY_H);
    engine_cancel_keys(g.engine);
    EXPECT_TRUE(showing(title_scene));
    g.tap(KEY_H);
    ASSERT_TRUE(showing(encyclopedia_scene));
    g.press(KEY_H);
    engine_cancel_keys(g.engine);
    EXPECT_TRUE(showing(encyclopedia_scene));
}

TEST_F(Scenes, ACancelledEnterOnTheTitleStartsNoGame) {
    g.press(KEY_ENTER);
    engine_cancel_keys(g.engine);
    // Two ticks give a start that was merely put off the time to show; the scene, the level count
    // and the prompt must all be unchanged after them.
    g.ticks(2);
    EXPECT_TRUE(showing(title_scene));
    EXPECT_EQ(game.levels_generated, 0);
    EXPECT_EQ(screen_rows(g.engine->screen)[18].substr(51, 22), "[Press Enter to start]");
}

TEST_F(Scenes, ASwitchInAKeyHandlerIsDrawnRightAfterTheInputAndTickedAtTheNextFrame) {
    switch_scene(switching_scene);
    // Draws the first scene, so that the newest frame holds an 'A' before the press.
    g.ticks(1);
    const size_t frames = headless().frames.size();
    ASSERT_EQ(headless().frames.back()[0].ch, 'A');

    g.press(KEY_SPACE);
    EXPECT_EQ(seen, (std::vector<std::string>{"B enter", "B draw"})) << "no tick before the frame";
    // The press alone brings exactly one more frame, with no tick in between.
    ASSERT_EQ(headless().frames.size(), frames + 1);
    EXPECT_EQ(headless().frames.back()[0].ch, 'B');

    // B's tick comes with the frame timer. The redraw request was already met, so this pass adds
    // no frame.
    g.ticks(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"B enter", "B draw", "B tick"}));
    EXPECT_EQ(headless().frames.size(), frames + 1) << "nothing new to show";
}

TEST_F(Scenes, PresentIfAskedDrawsAndPresentsOnceAndNeverTicks) {
    switch_scene(scene_b());
    // Taken after the switch, so that only the two calls below are counted. The switch asked for a
    // redraw, which the first call meets and clears; the second finds nothing to do.
    const uint64_t presented = headless().present_count;
    present_if_asked(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"B enter", "B draw"}));
    EXPECT_EQ(headless().present_count, presented + 1);
    EXPECT_EQ(game.redraw_flag, 0);
    present_if_asked(nullptr);
    EXPECT_EQ(headless().present_count, presented + 1) << "nothing asked, nothing presented";
}

// Which screens may sleep until input: those whose tick does nothing, unless a redraw is asked.
TEST_F(Scenes, IdleWhereNoTickWouldChangeAnything) {
    // Static, because game.opponent is a global pointer and is set to this object.
    static Trainer trainer;
    struct Case {
        const char* what;
        const Scene* scene;
        Trainer* opponent;
        uint32_t menu_cursor; // the won screen's phase
        uint8_t redraw;
        bool idle;
    };
    // The won screen is idle only at 255, once paid out; the cave is idle only while no opponent
    // is set. A pending redraw rules out sleep even on screens that are idle otherwise.
    const Case cases[] = {
        {"title", &title_scene, nullptr, 0, 0, true},
        {"title asked to redraw", &title_scene, nullptr, 0, 1, false},
        {"message", &message_scene, nullptr, 0, 0, true},
        {"encyclopedia", &encyclopedia_scene, nullptr, 0, 0, true},
        {"versus", &versus_scene, &trainer, 0, 0, true},
        {"shop", &shop_scene, nullptr, 0, 0, true},
        {"lost", &lost_scene, nullptr, 0, 0, true},
        {"cave", &world_scene, nullptr, 0, 0, true},
        {"cave, a trainer walking up", &world_scene, &trainer, 0, 0, false},
        {"battle", &battle_scene, &trainer, 0, 0, false},
        {"won, pause before a slot", &won_scene, &trainer, 0, 0, false},
        {"won, paying", &won_scene, &trainer, 1, 0, false},
        {"won, pause after a level", &won_scene, &trainer, 2, 0, false},
        {"won, paid out", &won_scene, &trainer, 255, 0, true},
        {"won, paid out, asked to redraw", &won_scene, &trainer, 255, 1, false},
    };
    // The fields are set directly, since switch_scene would run the scene's enter and ask for a
    // redraw, and so spoil the values under test.
    for (const Case& c : cases) {
        game.current_scene = *c.scene;
        game.opponent = c.opponent;
        game.menu_cursor = c.menu_cursor;
        game.redraw_flag = c.redraw;
        EXPECT_EQ(scene_idle(nullptr), c.idle) << c.what;
    }
    // The game state outlives this test, so the pointer is taken out again.
    game.opponent = nullptr;
}

// The promise behind sleeping: wherever the game says it is idle, a tick changes nothing at all.
// Checked at every pass of a whole won game, byte for byte over the game state and the level.
std::map<std::string, int> idle_passes;
// Counts the passes at which an idle tick changed something; the test wants 0 at the end of the
// game.
int changed_by_idle_tick = 0;

// Runs at each pass of the autoplayed game. Where the game calls itself idle, it copies the state,
// runs one extra tick on the live game and compares. That tick leaves the play undisturbed only as
// long as the promise holds.
bool check_idle_tick() {
    // The computer player presses keys all the time, so a redraw is mostly pending here; the
    // promise is about the tick, so it is looked at as if the redraw were done.
    const uint8_t redraw = game.redraw_flag;
    // Cleared for the question alone and put back at once, so the game goes on with its redraw
    // still pending and the copy below holds the true flag.
    game.redraw_flag = 0;
    const bool idle = scene_idle(nullptr);
    game.redraw_flag = redraw;
    if (!idle)
        return false;
    static GameState before;
    // memcpy rather than assignment, because an assignment need not copy padding bytes, and memcmp
    // below reads them.
    std::memcpy(static_cast<void*>(&before), &game, sizeof game);
    std::vector<uint8_t> tiles;
    const Level* level = game.current_level;
    // The game state holds only a pointer to the level, so a changed tile would not show in its
    // bytes; the tiles are copied and compared apart. Without a level there is nothing to copy.
    if (level)
        tiles.assign(level->tiles, level->tiles + ptrdiff_t(MAP_CELLS));
    if (game.current_scene.tick)
        game.current_scene.tick();
    // Byte for byte on purpose: the copy took the padding too, and a tick that writes nothing
    // leaves every byte as it was.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    const bool same_state = std::memcmp(&before, &game, sizeof game) == 0;
    const bool same =
        same_state && (!level || std::equal(tiles.begin(), tiles.end(), level->tiles));
    changed_by_idle_tick += same ? 0 : 1;
    const auto draw = game.current_scene.draw;
    // The scene is named by its draw function. A battle is not in the chain and falls to "other",
    // which the test wants to stay at 0.
    const char* name = draw == title_draw          ? "title"
                       : draw == world_draw        ? "cave"
                       : draw == won_draw          ? "won"
                       : draw == shop_draw         ? "shop"
                       : draw == versus_draw       ? "versus"
                       : draw == message_draw      ? "message"
                       : draw == encyclopedia_draw ? "encyclopedia"
                                                   : "other";
    ++idle_passes[name];
    return false;
}

TEST_F(Scenes, AnIdleTickChangesNothingThroughAWholeGame) {
    // Otherwise the presented frames of a whole game would pile up in memory.
    headless().record_frames = false;
    idle_passes.clear();
    changed_by_idle_tick = 0;
    // A fixed seed, so that a failure can be played again.
    autoplayer_set_seed(42);
    // The callback does the checking during play; the counters it fills are read afterwards.
    const PlayResult r = autoplay(g.engine, 3'000'000, check_idle_tick);
    set_calendar_clock(nullptr);
    EXPECT_TRUE(r.won) << r.stopped_at;
    EXPECT_EQ(changed_by_idle_tick, 0);
    // The walk, the shops and the versus screens all were idle at times (the player leaves a
    // paid-out won screen in the pass it is paid out).
    for (const char* name : {"cave", "shop", "versus"})
        EXPECT_GT(idle_passes[name], 0) << name;
    EXPECT_EQ(idle_passes["other"], 0) << "a battle is never idle";
}

// Every key and tick noted with the clock; keys ask for a redraw, and so does the tick at 48 ms.
void c_tick() {
    // The clock in each entry lets the test check when a call came as well as in which order.
    note("tick " + std::to_string(headless().clock_ms));
    if (headless().clock_ms == 48)
        game.redraw_flag = 1;
}
void c_draw() {
    note("draw " + std::to_string(headless().clock_ms));
}
void c_key(KeyCode code, uint8_t down) {
    note("key " + std::to_string(code) + " " + std::to_string(down));
    game.redraw_flag = 1;
}

TEST_F(Scenes, TheLoopDrawsOnceAfterABatchAndAfterATickThatAsksAndNeverTicksMore) {
    const Scene c = {empty_enter, c_tick, c_draw, c_key, empty_mouse_button, empty_mouse_move};
    // Set directly, as a switch would ask for a redraw of its own and add a draw to the list.
    game.current_scene = c;
    game.redraw_flag = 0;
    headless().clock_ms = 0;
    // The timers from the start are silenced and a new one is armed with the clock at 0, so that
    // the ticks fall at 16, 32 and 48.
    for (Timer& t : g.engine->timers)
        t.callback = nullptr;
    arm_frame_timer(g.engine);
    // All three events arrive at 21 ms, between the ticks at 16 and 32. Each asks for a redraw,
    // yet the batch must give a single "draw 21".
    for (const InputEvent& e : {key_event(KEY_UP, 1), key_event(KEY_UP, 0), key_event(KEY_DOWN, 1)})
        headless().arrivals.push_back({21, e});
    headless_run_passes(g.engine, 4);
    // Passes start at 0, 16, 32 and 48. The batch is drawn as soon as it is in, once, and the
    // tick at 48 is drawn right after it; the ticks keep their cadence.
    const std::vector<std::string> want = {"tick 16", "key 5 1", "key 5 0", "key 6 1",
                                           "draw 21", "tick 32", "tick 48", "draw 48"};
    EXPECT_EQ(seen, want);
}

// What the scenes told their hooks, each with the id of the scene current at the time.
std::vector<std::string> told;
// The id is read while the hook runs, so it shows on which side of a switch the hook was told:
// "switched 5" means that the encyclopedia was already current.
void tell(const char* what) {
    told.push_back(std::string(what) + " " + std::to_string(game.current_scene.id));
}
// The generator's state as seen from inside the new-game hook, to be compared with the state
// before the cases.
uint32_t rng_when_told = 0;
// The first five hooks look alike to the compiler, so their order here must follow the fields of
// SceneHooks.
const SceneHooks telling_hooks = {[] { tell("switched"); },
                                  [] { tell("presented"); },
                                  [] { tell("ticked"); },
                                  [] { tell("step done"); },
                                  [] { tell("going idle"); },
                                  [](uint32_t seed) {
                                      rng_when_told = rng.state;
                                      tell(("new game " + std::to_string(seed)).c_str());
                                  }};

// One action and the exact list of hooks it must tell, which may be empty.
struct SceneHookCase {
    const char* what;
    void (*act)();
    std::vector<std::string> want;
};

// A recording's records sit where these hooks are told, so each must come at its own point of
// the step: after the switch is made, after a tick has run, after an event's handlers.
TEST_F(Scenes, TellTheirHooksEachAtItsPointOfTheStep) {
    // The cases run in order on one game, each starting where the last one stopped. H leaves the
    // encyclopedia open with a redraw pending, the next tick presents it, and the return to the
    // title makes Enter start a game.
    const std::vector<SceneHookCase> cases = {
        {"a tick on the idle title", [] { frame_tick(nullptr); }, {"ticked 1", "step done 1"}},
        {"the loop asks whether it may sleep", [] { scene_idle(nullptr); }, {"going idle 1"}},
        {"a redraw is asked for: no sleep",
         [] {
             // This request is still pending when the case ends, and the next one presents it.
             game.redraw_flag = 1;
             scene_idle(nullptr);
         },
         {}},
        {"the redraw between ticks", [] { present_if_asked(nullptr); }, {"presented 1"}},
        {"nothing more to present", [] { present_if_asked(nullptr); }, {}},
        {"H opens the encyclopedia on its release",
         [] {
             // The press ends its step on the title, id 1. The release switches, so its step ends
             // on id 5.
             on_key(KEY_H, 1, nullptr);
             on_key(KEY_H, 0, nullptr);
         },
         {"step done 1", "switched 5", "step done 5"}},
        {"a tick presents what it was asked to, told before the tick",
         [] { frame_tick(nullptr); },
         {"presented 5", "ticked 5", "step done 5"}},
        {"the mouse",
         [] {
             on_mouse_button(1, 1, nullptr);
             on_mouse_move(3, 4, nullptr);
         },
         {"step done 5", "step done 5"}},
        {"back to the title", [] { return_to_previous_scene(); }, {"switched 1"}},
        {"Enter starts a game, told before it begins",
         [] {
             // Fixes the seed that the hook will be given, so that the expected text can name it.
             choose_first_seed(77);
             on_key(KEY_ENTER, 1, nullptr);
             on_key(KEY_ENTER, 0, nullptr);
         },
         {"step done 1", "new game 77 1", "switched 3", "step done 3"}},
    };
    set_scene_hooks(telling_hooks);
    // Equal to the state seen in the hook, this shows that no random number was drawn before the
    // hook was told; the last check shows that starting the game then changed the generator.
    const uint32_t rng_before = rng.state;
    for (const SceneHookCase& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        c.act();
        EXPECT_EQ(told, c.want);
    }
    EXPECT_EQ(rng_when_told, rng_before) << "the generator's start state is the journal's to keep";
    EXPECT_NE(rng.state, rng_before);
    // The telling hooks were set for the whole program, so the journal is attached again before
    // other tests run.
    journal_attach(g.engine);
}

} // namespace
