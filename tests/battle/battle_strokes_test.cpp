// The battle played from a terminal that sends only strokes: the release synthesis feeds the
// engine, and a frame tick runs the battle at the start of every 16 ms pass, as in the real loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_fixture.h"
#include "engine/terminal/key_release.h"

namespace {

constexpr uint32_t PASS_MS = 16;
constexpr uint32_t X_DELAY = 660;
constexpr uint32_t X_INTERVAL = 40;

std::string describe(const std::vector<uint32_t>& steps) {
    std::string out = "steps at";
    for (const uint32_t t : steps)
        out += " " + std::to_string(t);
    return out;
}

struct BattleStrokesTest : ::testing::Test {
    HeadlessGame g;
    KeyReleaseSynth synth;
    uint32_t now = 0;
    uint32_t next_pass = 0;
    int shots = 0;
    std::vector<uint32_t> steps; // when the player's fighter moved a cell

    void SetUp() override {
        standard_species();
        set_party({make_creature(0, {.hp = 200, .max_hp = 200})});
        // A fainted enemy never fires nor walks into the way.
        set_opponent({make_creature(2, {.hp = 0, .speed = 0}), make_creature(3)});
        rng.state = state_for({{2, 0}});
        switch_scene(battle_scene);
        synth_reset(synth);
    }
    void dispatch(const std::vector<InputEvent>& out) {
        for (const InputEvent& e : out)
            engine_dispatch(g.engine, e);
    }
    void pump() {
        std::vector<InputEvent> out;
        synth_tick(synth, now, out);
        dispatch(out);
    }
    void frame() {
        const int x = game.player_x, y = game.player_y;
        const uint32_t shot_time = game.player_shot_time;
        battle_tick();
        if (game.player_x != x || game.player_y != y)
            steps.push_back(now);
        if (game.player_shot_time != shot_time)
            ++shots;
    }
    void run_to(uint32_t t) {
        while (next_pass <= t) {
            now = next_pass;
            pump();
            frame();
            pump();
            next_pass += PASS_MS;
        }
        now = t;
    }
    void stroke(uint32_t t, KeyCode code) {
        run_to(t);
        std::vector<InputEvent> out;
        synth_feed(synth, DecodedInput{DecodedKind::KEY, code, KeyAction::STROKE, 0, 0, 0}, now,
                   out);
        synth_tick(synth, now, out);
        dispatch(out);
    }
    // A key held from t for length ms under an auto-repeat, X's unless told; returns its last
    // stroke.
    uint32_t hold(uint32_t t, KeyCode code, uint32_t length, uint32_t interval = X_INTERVAL) {
        stroke(t, code);
        uint32_t last = t;
        for (uint32_t r = t + X_DELAY; r <= t + length; r += interval) {
            stroke(r, code);
            last = r;
        }
        return last;
    }
};

// Speed 7 steps on every tick once an arrow has been down a tick: a tap is the shortest press
// a frame can see, and still moves at most one cell.
TEST_F(BattleStrokesTest, ATapOfAnArrowTurnsTheFighterAndMovesItAtMostOneCell) {
    for (const uint8_t speed : {uint8_t(1), uint8_t(3), uint8_t(7)}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        game.party[0].speed = speed;
        steps.clear();
        const uint32_t t = now + 500;
        stroke(t, KEY_LEFT);
        EXPECT_EQ(game.player_facing, LEFT);
        run_to(t + 1000);
        EXPECT_LE(steps.size(), 1u);
        stroke(now + 1000, KEY_UP); // turns only
        run_to(now + 1000);
        EXPECT_EQ(game.player_facing, UP);
    }
}

TEST_F(BattleStrokesTest, ATapOfSpaceFiresOneShot) {
    game.party[0].fire_rate = 13; // a shot may follow the last after one tick
    stroke(500, KEY_SPACE);
    run_to(1500);
    EXPECT_EQ(shots, 1);
}

TEST_F(BattleStrokesTest, AHeldArrowWalksFromTheFirstRepeatUntilItsRepeatsStop) {
    game.party[0].speed = 3; // a step every 5 ticks, 80 ms
    const uint32_t start = 500;
    const uint32_t last = hold(start, KEY_RIGHT, 1200);
    run_to(last + 1000);
    ASSERT_FALSE(steps.empty());
    EXPECT_GE(steps.front(), start + X_DELAY) << "the tap before the first repeat only turns";
    EXPECT_LE(steps.front(), start + X_DELAY + 5 * PASS_MS + PASS_MS);
    // Steady steps all the way, and none more than two repeat intervals and a step after the
    // last repeat.
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i] - steps[i - 1], 5 * PASS_MS) << "step " << i;
    EXPECT_LE(steps.back(), last + 2 * X_INTERVAL + 5 * PASS_MS);
    EXPECT_GE(steps.size(), size_t((last - start - X_DELAY) / (5 * PASS_MS)));
}

// Slow auto-repeat, as players set it for comfort: the first hold shows the interval by its
// second and third repeats and walks from there; every later hold walks from its first repeat.
// Steps stay steady: the key is never let go between repeats.
TEST_F(BattleStrokesTest, AHeldArrowWalksAtSlowRepeatRates) {
    game.party[0].speed = 3; // a step every 5 ticks, 80 ms
    for (const uint32_t interval : {80u, 100u, 150u, 200u}) {
        SCOPED_TRACE("interval " + std::to_string(interval));
        synth_reset(synth);
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE(n == 0 ? "first hold" : "second hold");
            const KeyCode arrow = n == 0 ? KEY_RIGHT : KEY_LEFT;
            steps.clear();
            const uint32_t start = now + 1000;
            const uint32_t last = hold(start, arrow, 1500, interval);
            run_to(last + 1000);
            ASSERT_FALSE(steps.empty());
            // Without a press each repeat the steps come at the fighter's speed to the end.
            size_t steady = steps.size() - 1;
            while (steady > 0 && steps[steady] - steps[steady - 1] == 5 * PASS_MS)
                --steady;
            const uint32_t walks_from = start + X_DELAY + (n == 0 ? 2 * interval : 0);
            EXPECT_LE(steps[steady], walks_from + 5 * PASS_MS + PASS_MS) << describe(steps);
            EXPECT_GE(steps.back(), last) << describe(steps);
            EXPECT_LE(steps.back(), last + 2 * interval + 5 * PASS_MS) << describe(steps);
        }
    }
}

TEST_F(BattleStrokesTest, AHeldSpaceKeepsFiring) {
    game.party[0].fire_rate = 10; // a shot every 31 ticks
    const uint32_t start = 500;
    const uint32_t last = hold(start, KEY_SPACE, 3000);
    run_to(last + 1000);
    // One shot for the tap, then shots all through the hold from the first repeat.
    const int ticks_held = int((last - start - X_DELAY) / PASS_MS);
    EXPECT_GE(shots, ticks_held / 31);
    EXPECT_LE(shots, ticks_held / 31 + 2);
}

} // namespace
