/*
 * Checks how the game moves between scenes and when it draws, ticks and presents them, on a
 * headless engine. Two small scenes log their calls to one shared list, which the tests compare
 * with the exact expected order. Input comes either through the press, release and tap helpers or
 * as events pushed onto the backend's queue for the next tick to take. A switch made in a key
 * handler is expected on the screen at the next frame tick, not before.
 */
#include "scenes/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creatures/game_state.h"
#include "engine/headless_backend.h"
#include "scenes/encyclopedia.h"
#include "scenes/title.h"
#include "test_support.h"

namespace {

// What the two test scenes saw, in order: "A key 41 1", "B draw", "B tick", ...
std::vector<std::string> seen;

void note(const std::string& what) {
    seen.push_back(what);
}

void a_enter() {
    note("A enter");
}
// Logs nothing, so scene A shows up in the list only by its enter and its input; the frame tests
// look for the 'A' at the top left.
void a_draw() {
    put_cell(game.engine, pack_cell('A', LIGHT_GREY, BLACK), 0, 0);
}
void b_enter();
void b_tick();
void b_draw();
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
    const Scene b = {b_enter, b_tick, b_draw, empty_key, empty_mouse_button, empty_mouse_move};
    // The release of Space is ignored, so one stroke switches once.
    if (code == KEY_SPACE && down)
        switch_scene(b);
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

// Scenes are told apart by their functions. Draw alone would not do: scene_a and switching_scene
// both draw with a_draw.
bool showing(const Scene& scene) {
    return game.current_scene.draw == scene.draw && game.current_scene.key == scene.key;
}

struct Scenes : ::testing::Test {
    HeadlessGame g;
    // The list is global and outlives a test, so it is emptied here, after the member g has been
    // built.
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
    // Counting the timers, rather than finding one, also catches a frame timer armed twice.
    for (const Timer& t : g.engine->timers)
        armed += t.callback == frame_tick;
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(g.engine->key_handler, on_key);
    EXPECT_EQ(g.engine->close_handler, on_close);
}

// The count stands at 1 from the start; five ticks leave it there, and one request makes it 2.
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
    // Going back makes the left scene the previous one, so two returns in a row end on scene A
    // again. Only the second adds to the list, as the title logs nothing.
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
    // A marker: it would still be 3 if the title's enter were skipped on the way back.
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
    // The list was not cleared since the first press, so the second stroke of H added only the
    // enter of A and no key.
    EXPECT_EQ(seen, (std::vector<std::string>{"A key 41 1", "A enter"}));
    EXPECT_TRUE(showing(scene_a));
}

TEST_F(Scenes, OtherKeysAndTheMouseGoToTheCurrentScene) {
    switch_scene(scene_a);
    seen.clear();
    g.tap(KEY_SPACE);
    headless().input.push_back(mouse_buttons_event(1));
    headless().input.push_back(mouse_move_event(7, 9));
    g.ticks(1);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"A key 4 1", "A key 4 0", "A button 1 1", "A move 7 9"}));
}

TEST_F(Scenes, ASwitchInAKeyHandlerIsDrawnAtTheNextFrameTick) {
    switch_scene(switching_scene);
    // Puts the 'A' on the screen first, so that the checks after the press can tell an old picture
    // from a new one.
    g.ticks(1);
    const size_t frames = headless().frames.size();
    ASSERT_EQ(headless().frames.back()[0].ch, 'A');

    g.press(KEY_SPACE);
    EXPECT_EQ(seen, std::vector<std::string>{"B enter"}) << "no draw or tick before the frame";
    EXPECT_EQ(headless().frames.size(), frames);
    EXPECT_EQ(cell_at(g.engine->screen, 0, 0).ch, 'A');

    g.ticks(1);
    // Within one frame tick the draw comes before the scene's own tick.
    EXPECT_EQ(seen, (std::vector<std::string>{"B enter", "B draw", "B tick"}));
    ASSERT_EQ(headless().frames.size(), frames + 1);
    EXPECT_EQ(headless().frames.back()[0].ch, 'B');
}

} // namespace
