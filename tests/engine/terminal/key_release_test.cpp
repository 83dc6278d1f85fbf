#include "engine/terminal/key_release.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PASS_MS = 16;
// Every screen acting on a release reacts within a frame of the key's arrival.
constexpr uint32_t TAP_REACTION_MS = 50;
// A stroke that may be the first repeat is held longer than a tap when none follows: until the
// repeat interval is known, as long as a repeat surely comes, then the interval and a little.
constexpr uint32_t GUESS_REACTION_MS = 110;
// The common auto-repeat settings: plain X, and GNOME.
constexpr uint32_t X_DELAY = 660;
constexpr uint32_t X_INTERVAL = 40;
constexpr uint32_t GNOME_DELAY = 500;
constexpr uint32_t GNOME_INTERVAL = 30;

DecodedInput decoded(KeyCode code, KeyAction action) {
    return DecodedInput{DecodedKind::KEY, code, action, 0, 0, 0};
}

struct Stroke {
    uint32_t t;
    KeyCode code;
};

// What happened in the loop, in order: a frame tick, or a press or release dispatched.
struct Logged {
    uint32_t t;
    bool tick;
    KeyCode code;
    bool down;
};

// One press and its release, and how many frame ticks saw the key down in between.
struct Action {
    KeyCode code;
    uint32_t pressed;
    uint32_t released;
    int ticks;
};

std::ostream& operator<<(std::ostream& os, const Action& a) {
    return os << "{key " << int(a.code) << " " << a.pressed << ".." << a.released << ", " << a.ticks
              << " ticks}";
}

// The run loop as the terminal backend drives the synthesis: passes of 16 ms, each starting
// with the frame tick; the synthesis is ticked at each end and start of a pass, and input is
// fed and ticked as it arrives.
struct Loop {
    KeyReleaseSynth s;
    uint32_t next_pass;
    uint32_t now = 0;
    std::vector<Logged> log;

    explicit Loop(uint32_t phase = 0) : next_pass(phase) {
        synth_reset(s);
    }
    void record(const std::vector<InputEvent>& out) {
        for (const InputEvent& e : out)
            if (e.kind == InputKind::KEY)
                log.push_back(Logged{now, false, e.code, e.down != 0});
    }
    void pump() {
        std::vector<InputEvent> out;
        synth_tick(s, now, out);
        record(out);
    }
    void run_to(uint32_t t) {
        while (next_pass <= t) {
            now = next_pass;
            pump();
            log.push_back(Logged{now, true, 0, false});
            pump();
            next_pass += PASS_MS;
        }
        now = t;
    }
    void at(uint32_t t, const DecodedInput& in) {
        run_to(t);
        std::vector<InputEvent> out;
        synth_feed(s, in, now, out);
        record(out);
        pump();
    }
    void play(const std::vector<Stroke>& strokes) {
        for (const Stroke& k : strokes)
            at(k.t, decoded(k.code, KeyAction::STROKE));
    }
    // Each key's presses paired with its releases; a press with no release, or a release or
    // press out of turn, fails the test.
    std::vector<Action> actions() const {
        std::vector<Action> done;
        std::vector<int> open(KEY_COUNT, -1);
        std::vector<Action> pending(KEY_COUNT);
        for (const Logged& l : log) {
            if (l.tick) {
                for (int k = 0; k < KEY_COUNT; ++k)
                    if (open[k] >= 0)
                        ++pending[k].ticks;
                continue;
            }
            if (l.down) {
                EXPECT_LT(open[l.code], 0) << "key " << int(l.code) << " pressed twice at " << l.t;
                open[l.code] = 0;
                pending[l.code] = Action{l.code, l.t, 0, 0};
            } else {
                EXPECT_GE(open[l.code], 0) << "key " << int(l.code) << " released twice at " << l.t;
                open[l.code] = -1;
                pending[l.code].released = l.t;
                done.push_back(pending[l.code]);
            }
        }
        for (int k = 0; k < KEY_COUNT; ++k)
            EXPECT_LT(open[k], 0) << "key " << k << " still down";
        return done;
    }
};

std::vector<Stroke> taps(KeyCode code, uint32_t first, uint32_t gap, int n) {
    std::vector<Stroke> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back({first + uint32_t(i) * gap, code});
    return out;
}

// A key held from `start` for `length` ms under an auto-repeat of `delay` then `interval`.
std::vector<Stroke> held(KeyCode code, uint32_t start, uint32_t delay, uint32_t interval,
                         uint32_t length) {
    std::vector<Stroke> out{{start, code}};
    for (uint32_t t = start + delay; t <= start + length; t += interval)
        out.push_back({t, code});
    return out;
}

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a case expects of an action: its key, when it goes down, and the latest its release may
// come; a hold's release also comes no earlier than its last stroke.
struct Want {
    KeyCode code;
    uint32_t pressed;
    uint32_t released_by;
    uint32_t released_from = 0;
    bool tap = true; // seen by one or two frame ticks: a battle tap fires once, walks one cell
};

Want tap_at(KeyCode code, uint32_t t) {
    return {code, t, t + TAP_REACTION_MS};
}
Want maybe_repeat_at(KeyCode code, uint32_t t) {
    return {code, t, t + GUESS_REACTION_MS, 0, false};
}
// Held from `from` while its repeats come, the last at `last`: let go within an interval and a
// half of it and a little (a repeat read that late still keeps it held), read on the next pass.
Want hold_at(KeyCode code, uint32_t from, uint32_t last, uint32_t interval) {
    return {code, from, last + std::max(2 * interval, interval + interval / 2 + 15) + PASS_MS, last,
            false};
}

uint32_t last_of(const std::vector<Stroke>& strokes) {
    return strokes.back().t;
}

std::string describe(const std::vector<Action>& actions) {
    std::ostringstream os;
    for (const Action& a : actions)
        os << a << "\n";
    return os.str();
}

void expect_actions(const Loop& loop, const std::vector<Want>& want) {
    const std::vector<Action> got = loop.actions();
    ASSERT_EQ(got.size(), want.size()) << describe(got);
    for (size_t i = 0; i < want.size(); ++i) {
        const Action& a = got[i];
        const Want& w = want[i];
        EXPECT_EQ(a.code, w.code) << "action " << i << "\n" << describe(got);
        EXPECT_EQ(a.pressed, w.pressed) << "action " << i << "\n" << describe(got);
        EXPECT_LE(a.released, w.released_by) << "action " << i << "\n" << describe(got);
        EXPECT_GE(a.released, w.released_from) << "action " << i << "\n" << describe(got);
        EXPECT_GE(a.ticks, 1) << "no frame saw action " << i << "\n" << describe(got);
        if (w.tap) {
            EXPECT_LE(a.ticks, 2) << "action " << i << "\n" << describe(got);
        }
    }
}

struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    std::vector<Want> want;
};

std::vector<Want> taps_at(KeyCode code, uint32_t first, uint32_t gap, int n) {
    std::vector<Want> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back(tap_at(code, first + uint32_t(i) * gap));
    return out;
}

const std::vector<Stroke> X_HOLD = held(KEY_LEFT, 0, X_DELAY, X_INTERVAL, 1500);
const std::vector<Stroke> GNOME_HOLD = held(KEY_SPACE, 0, GNOME_DELAY, GNOME_INTERVAL, 1500);
const std::vector<Stroke> HOLD_AFTER_TAP = held(KEY_RIGHT, 300, X_DELAY, X_INTERVAL, 1200);
const std::vector<Stroke> LEFT_UNTIL_SPACE = held(KEY_LEFT, 0, X_DELAY, X_INTERVAL, 990);
const std::vector<Stroke> SPACE_AFTER_LEFT = held(KEY_SPACE, 1000, X_DELAY, X_INTERVAL, 900);
// A terminal with a short delay, as `xset r rate 250 40` sets: the first hold shows it.
const std::vector<Stroke> SHORT_HOLD = held(KEY_UP, 0, 250, 40, 800);
const std::vector<Stroke> SHORT_HOLD_AGAIN = held(KEY_UP, 2000, 250, 40, 800);
// The slowest repeat that still makes a hold.
const std::vector<Stroke> SLOW_HOLD = held(KEY_DOWN, 0, X_DELAY, 50, 1500);
// The letters the ready sets of keys walk with are held as the arrows are.
const std::vector<Stroke> W_HOLD = held(KEY_W, 0, X_DELAY, X_INTERVAL, 1500);
const std::vector<Stroke> H_HOLD = held(KEY_H, 0, GNOME_DELAY, GNOME_INTERVAL, 1500);
const std::vector<Stroke> L_HOLD = held(KEY_L, 0, X_DELAY, X_INTERVAL, 1500);

const Case CASES[] = {
    {"TapsATenthOfASecondApart", taps(KEY_LEFT, 0, 100, 4), taps_at(KEY_LEFT, 0, 100, 4)},
    {"TapsOneAndAHalfTenthsApart", taps(KEY_LEFT, 0, 150, 4), taps_at(KEY_LEFT, 0, 150, 4)},
    {"TapsAQuarterSecondApart", taps(KEY_DOWN, 0, 250, 6), taps_at(KEY_DOWN, 0, 250, 6)},
    {"TapsAThirdOfASecondApart", taps(KEY_RIGHT, 0, 360, 4), taps_at(KEY_RIGHT, 0, 360, 4)},
    {"TapsASecondApart", taps(KEY_ENTER, 0, 1000, 3), taps_at(KEY_ENTER, 0, 1000, 3)},
    // Taps at a steady pace, as a script sends them, a little early or late: the gap before
    // each is no delay before repeats.
    {"SteadyTapsOneAndAHalfTenthsApart",
     {{0, KEY_UP}, {151, KEY_UP}, {300, KEY_UP}, {449, KEY_UP}, {601, KEY_UP}},
     {tap_at(KEY_UP, 0), tap_at(KEY_UP, 151), tap_at(KEY_UP, 300), tap_at(KEY_UP, 449),
      tap_at(KEY_UP, 601)}},
    {"SteadyTapsAFifthApart", taps(KEY_UP, 0, 200, 6), taps_at(KEY_UP, 0, 200, 6)},
    {"TapsAtTheCommonDelayMayBeHeldALittle",
     taps(KEY_LEFT, 0, X_DELAY, 4),
     {tap_at(KEY_LEFT, 0), maybe_repeat_at(KEY_LEFT, X_DELAY),
      maybe_repeat_at(KEY_LEFT, 2 * X_DELAY), maybe_repeat_at(KEY_LEFT, 3 * X_DELAY)}},
    // A hand tapping quickly just after a stroke at the delay: the gaps stray by more than
    // auto-repeat's, so each stroke is a tap of its own. The one after the stroke at the delay
    // stays down until the next could have kept its interval.
    {"QuickTapsAfterOneAtTheDelayAllCount",
     {{0, KEY_DOWN},
      {660, KEY_DOWN},
      {770, KEY_DOWN},
      {850, KEY_DOWN},
      {980, KEY_DOWN},
      {1075, KEY_DOWN}},
     {tap_at(KEY_DOWN, 0),
      maybe_repeat_at(KEY_DOWN, 660),
      {KEY_DOWN, 770, 850, 0, false},
      tap_at(KEY_DOWN, 850),
      tap_at(KEY_DOWN, 980),
      tap_at(KEY_DOWN, 1075)}},
    {"TapsOfTwoKeysInTurn",
     {{0, KEY_LEFT}, {100, KEY_RIGHT}, {200, KEY_LEFT}, {300, KEY_RIGHT}},
     {tap_at(KEY_LEFT, 0), tap_at(KEY_RIGHT, 100), tap_at(KEY_LEFT, 200), tap_at(KEY_RIGHT, 300)}},
    {"XHoldIsATapThenAHoldFromTheFirstRepeat",
     X_HOLD,
     {tap_at(KEY_LEFT, 0), hold_at(KEY_LEFT, X_DELAY, last_of(X_HOLD), X_INTERVAL)}},
    {"AHeldLetterOfWasdIsATapThenAHold",
     W_HOLD,
     {tap_at(KEY_W, 0), hold_at(KEY_W, X_DELAY, last_of(W_HOLD), X_INTERVAL)}},
    {"AHeldLetterOfViIsATapThenAHold",
     H_HOLD,
     {tap_at(KEY_H, 0), hold_at(KEY_H, GNOME_DELAY, last_of(H_HOLD), GNOME_INTERVAL)}},
    {"AnotherHeldLetterOfViIsATapThenAHold",
     L_HOLD,
     {tap_at(KEY_L, 0), hold_at(KEY_L, X_DELAY, last_of(L_HOLD), X_INTERVAL)}},
    {"GnomeHoldIsATapThenAHoldFromTheFirstRepeat",
     GNOME_HOLD,
     {tap_at(KEY_SPACE, 0), hold_at(KEY_SPACE, GNOME_DELAY, last_of(GNOME_HOLD), GNOME_INTERVAL)}},
    {"TapThenHold",
     std::vector<Stroke>{{0, KEY_RIGHT}} + HOLD_AFTER_TAP,
     {tap_at(KEY_RIGHT, 0), tap_at(KEY_RIGHT, 300),
      hold_at(KEY_RIGHT, 300 + X_DELAY, last_of(HOLD_AFTER_TAP), X_INTERVAL)}},
    // Terminals repeat only the last key struck: Left's repeats end when Space comes.
    {"HoldOfAnotherKeyEndsTheFirst",
     LEFT_UNTIL_SPACE + SPACE_AFTER_LEFT,
     {tap_at(KEY_LEFT, 0),
      {KEY_LEFT, X_DELAY, 1000, last_of(LEFT_UNTIL_SPACE), false},
      tap_at(KEY_SPACE, 1000),
      hold_at(KEY_SPACE, 1000 + X_DELAY, last_of(SPACE_AFTER_LEFT), X_INTERVAL)}},
    // The first repeat comes earlier than the common delays: taken for a tap, and the hold
    // starts at the second; the next hold starts at the first repeat.
    {"AShortDelayIsLearnedFromTheFirstHold",
     SHORT_HOLD + SHORT_HOLD_AGAIN,
     {tap_at(KEY_UP, 0), tap_at(KEY_UP, 250), hold_at(KEY_UP, 290, last_of(SHORT_HOLD), 40),
      tap_at(KEY_UP, 2000), hold_at(KEY_UP, 2250, last_of(SHORT_HOLD_AGAIN), 40)}},
    {"TwentyRepeatsASecondHold",
     SLOW_HOLD,
     {tap_at(KEY_DOWN, 0), hold_at(KEY_DOWN, X_DELAY, last_of(SLOW_HOLD), 50)}},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StrokeTimings : public ::testing::TestWithParam<Case> {};

// Each case at several phases of the loop's passes, since where a stroke falls in a pass
// decides when its release is read.
TEST_P(StrokeTimings, GiveTheActionsAPlayerMeant) {
    const Case& c = GetParam();
    for (uint32_t phase : {0u, 1u, 5u, 9u, 15u}) {
        SCOPED_TRACE("pass phase " + std::to_string(phase));
        Loop loop(phase);
        loop.play(c.strokes);
        loop.run_to(last_of(c.strokes) + 1000);
        expect_actions(loop, c.want);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StrokeTimings, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Every auto-repeat rate keyboards offer, under the common delays and delays of a player's own.
// The first hold teaches the rate, and may act once more than a tap and a hold, at the second
// repeat (twice more where neither delay nor a fast interval shows it); from then on each hold
// is a tap, then one press held from the first repeat until its repeats stop, which is one step
// in the cave beside the tap's and a walk in battle.
TEST(KeyRelease, HoldsAreLearnedAtEveryRepeatRate) {
    const uint32_t delays[] = {250, GNOME_DELAY, X_DELAY, 1000};
    const uint32_t intervals[] = {20, 30, 40, 50, 60, 80, 100, 120, 150, 200};
    for (const uint32_t delay : delays)
        for (const uint32_t interval : intervals) {
            SCOPED_TRACE("delay " + std::to_string(delay) + " interval " +
                         std::to_string(interval));
            Loop loop(3);
            std::vector<Want> want;
            uint32_t t = 0;
            size_t first_hold_actions = 0;
            for (int n = 0; n < 3; ++n) {
                const std::vector<Stroke> h = held(KEY_RIGHT, t, delay, interval, 2000);
                loop.play(h);
                loop.run_to(t + 4000);
                if (n == 0) {
                    const std::vector<Action> first = loop.actions();
                    first_hold_actions = first.size();
                    ASSERT_GE(first.size(), 2u) << describe(first);
                    const Action& held_part = first.back();
                    EXPECT_LE(held_part.pressed, t + delay + 2 * interval) << describe(first);
                    EXPECT_GE(held_part.released, last_of(h)) << describe(first);
                    EXPECT_LE(held_part.released, last_of(h) + 2 * interval + PASS_MS)
                        << describe(first);
                    const bool shown_at_once = delay == GNOME_DELAY || delay == X_DELAY;
                    EXPECT_LE(first.size(), shown_at_once ? 3u : 4u) << describe(first);
                } else {
                    want.push_back(tap_at(KEY_RIGHT, t));
                    want.push_back(hold_at(KEY_RIGHT, t + delay, last_of(h), interval));
                }
                t += 4000;
            }
            EXPECT_EQ(loop.s.repeat_delay_ms, delay);
            const std::vector<Action> got = loop.actions();
            ASSERT_GE(got.size(), first_hold_actions);
            const std::vector<Action> rest(got.begin() + long(first_hold_actions), got.end());
            ASSERT_EQ(rest.size(), want.size()) << describe(got);
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(rest[i].pressed, want[i].pressed) << describe(rest);
                EXPECT_LE(rest[i].released, want[i].released_by) << describe(rest);
                EXPECT_GE(rest[i].released, want[i].released_from) << describe(rest);
            }
        }
}

TEST(KeyRelease, ALongerDelayIsLearnedAndForgottenAgain) {
    // A delay of one second, then the terminal is set back to X's: each first hold under a new
    // delay starts at the second repeat, the next at the first.
    Loop loop;
    uint32_t t = 0;
    std::vector<Want> want;
    for (const uint32_t delay : {1000u, 1000u, X_DELAY, X_DELAY}) {
        const bool first_of_its_delay = loop.s.repeat_delay_ms != delay;
        const std::vector<Stroke> strokes = held(KEY_LEFT, t, delay, X_INTERVAL, 1500);
        loop.play(strokes);
        want.push_back(tap_at(KEY_LEFT, t));
        if (first_of_its_delay) {
            want.push_back(tap_at(KEY_LEFT, t + delay));
            want.push_back(hold_at(KEY_LEFT, t + delay + X_INTERVAL, last_of(strokes), X_INTERVAL));
        } else {
            want.push_back(hold_at(KEY_LEFT, t + delay, last_of(strokes), X_INTERVAL));
        }
        t += 5000;
        loop.run_to(t - 1);
        EXPECT_EQ(loop.s.repeat_delay_ms, delay);
    }
    expect_actions(loop, want);
}

// Minutes of play on an X terminal: taps of a few keys at irregular gaps, pairs of taps, and a
// hold now and then. Every tap still counts, and the holds still start at the first repeat.
TEST(KeyRelease, MinutesOfIrregularTappingLeaveTapsAndHoldsIntact) {
    std::mt19937 rng(20261222);
    const KeyCode keys[] = {KEY_LEFT, KEY_RIGHT, KEY_SPACE, KEY_ENTER};
    Loop loop(7);
    std::vector<Want> want;
    KeyCode last_key = KEY_COUNT;
    uint32_t last_t = 0;
    // A stroke as long after the one before as the first repeat would be may be held a little.
    auto strike = [&](KeyCode code, uint32_t t) {
        const uint32_t gap = t - last_t;
        const bool like_a_repeat = code == last_key && gap + 80 >= X_DELAY && gap <= X_DELAY + 80;
        loop.at(t, decoded(code, KeyAction::STROKE));
        want.push_back(like_a_repeat ? maybe_repeat_at(code, t) : tap_at(code, t));
        last_key = code;
        last_t = t;
    };
    auto hold = [&](KeyCode code, uint32_t t, uint32_t length) {
        strike(code, t);
        const std::vector<Stroke> h = held(code, t, X_DELAY, X_INTERVAL, length);
        loop.play(std::vector<Stroke>(h.begin() + 1, h.end()));
        want.push_back(hold_at(code, t + X_DELAY, last_of(h), X_INTERVAL));
        last_t = last_of(h);
        return last_of(h);
    };
    // A hold first, so the terminal's delay is known.
    uint32_t t = hold(KEY_DOWN, 0, 1200) + 2000;
    while (t < 5 * 60 * 1000) {
        const KeyCode code = keys[rng() % 4];
        const int shape = int(rng() % 10);
        if (shape == 0) {
            t = hold(code, t, 700 + rng() % 1500);
        } else {
            strike(code, t);
            // Half of them a pair of taps of one key, 0.1 to 2.4 s apart.
            if (shape < 5) {
                t += 100 + rng() % 2300;
                strike(code, t);
            }
        }
        t += 100 + rng() % 2500;
    }
    hold(KEY_UP, t, 1200);
    loop.run_to(last_t + 1000);
    expect_actions(loop, want);
    EXPECT_EQ(loop.s.repeat_delay_ms, X_DELAY);
}

TEST(KeyRelease, StrokesReadTogetherAreTapsOneAfterAnother) {
    // A paste, or strokes a slow link delivered at once: each acts, none is lost.
    Loop loop;
    for (int i = 0; i < 3; ++i)
        loop.at(100, decoded(KEY_DOWN, KeyAction::STROKE));
    loop.run_to(1000);
    const std::vector<Action> got = loop.actions();
    ASSERT_EQ(got.size(), 3u) << describe(got);
    EXPECT_EQ(got[0].pressed, 100u);
    for (const Action& a : got)
        EXPECT_GE(a.ticks, 1) << describe(got);
    EXPECT_LE(got[2].released, 100u + 3 * TAP_REACTION_MS) << describe(got);
}

TEST(KeyRelease, AKeyStruckAgainWhileItsTapIsDownCountsTwice) {
    // Left, Right and Left again within a tap's time: the second Left waits for the first.
    Loop loop;
    loop.at(0, decoded(KEY_LEFT, KeyAction::STROKE));
    loop.at(3, decoded(KEY_RIGHT, KeyAction::STROKE));
    loop.at(6, decoded(KEY_LEFT, KeyAction::STROKE));
    loop.run_to(1000);
    const std::vector<Action> got = loop.actions();
    ASSERT_EQ(got.size(), 3u) << describe(got);
    for (const Action& a : got)
        EXPECT_GE(a.ticks, 1) << describe(got);
}

TEST(KeyRelease, RealEventsPassThrough) {
    KeyReleaseSynth s;
    synth_reset(s);
    std::vector<InputEvent> out;
    synth_feed(s, decoded(KEY_H, KeyAction::PRESS), 0, out);
    synth_feed(s, decoded(KEY_H, KeyAction::REPEAT), 10, out);
    synth_feed(s, decoded(KEY_H, KeyAction::RELEASE), 20, out);
    synth_feed(s, DecodedInput{DecodedKind::MOUSE_BUTTONS, 0, KeyAction::STROKE, 3, 0, 0}, 30, out);
    synth_feed(s, DecodedInput{DecodedKind::MOUSE_MOVE, 0, KeyAction::STROKE, 0, 4, 7}, 30, out);
    for (DecodedKind kind : {DecodedKind::INTERRUPT, DecodedKind::SUSPEND,
                             DecodedKind::KITTY_FLAGS_REPLY, DecodedKind::DEVICE_ATTRIBUTES})
        synth_feed(s, DecodedInput{kind, 0, KeyAction::STROKE, 0, 0, 0}, 40, out);
    synth_tick(s, 5000, out);
    EXPECT_EQ(
        out, (std::vector<InputEvent>{key_event(KEY_H, 1), key_event(KEY_H, 1), key_event(KEY_H, 0),
                                      mouse_buttons_event(3), mouse_move_event(4, 7)}));
    EXPECT_EQ(synth_wait_ms(s, 5000), UINT32_MAX);
}

TEST(KeyRelease, ARealPressHeldLongerThanATapIsNotLetGo) {
    // A kitty press stays down until its release, whatever the time.
    Loop loop;
    loop.at(0, decoded(KEY_LEFT, KeyAction::PRESS));
    loop.at(5000, decoded(KEY_LEFT, KeyAction::RELEASE));
    loop.run_to(6000);
    const std::vector<Action> got = loop.actions();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].released, 5000u);
}

TEST(KeyRelease, ARealReleaseEndsTheSynthesis) {
    Loop loop;
    loop.at(0, decoded(KEY_H, KeyAction::STROKE));
    loop.at(10, decoded(KEY_H, KeyAction::RELEASE));
    loop.run_to(3000);
    const std::vector<Action> got = loop.actions();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].released, 10u);
}

// A backend that sleeps until input while nothing happens must wake for the releases it owes.
TEST(KeyRelease, TheWaitEndsWhenTheNextReleaseIsDue) {
    KeyReleaseSynth s;
    synth_reset(s);
    std::vector<InputEvent> out;
    synth_feed(s, decoded(KEY_H, KeyAction::STROKE), 100, out);
    EXPECT_EQ(synth_wait_ms(s, 100), TAP_MS);
    EXPECT_EQ(synth_wait_ms(s, 100 + TAP_MS - 1), 1u);
    EXPECT_EQ(synth_wait_ms(s, 100 + TAP_MS + 5), 0u) << "overdue";
    synth_tick(s, 100 + TAP_MS, out);
    EXPECT_EQ(out, (std::vector<InputEvent>{key_event(KEY_H, 1), key_event(KEY_H, 0)}));
    EXPECT_EQ(synth_wait_ms(s, 100 + TAP_MS), UINT32_MAX);
}

TEST(KeyRelease, TimesSurviveTheClockWrapping) {
    // The clock wraps after 49.7 days; a tap and a hold across it behave as anywhere else.
    KeyReleaseSynth s;
    synth_reset(s);
    const uint32_t start = UINT32_MAX - 5;
    std::vector<InputEvent> out;
    synth_feed(s, decoded(KEY_H, KeyAction::STROKE), start, out);
    synth_tick(s, start + 10, out);
    EXPECT_EQ(out.size(), 1u) << "released too early";
    synth_tick(s, start + TAP_MS, out);
    EXPECT_EQ(out, (std::vector<InputEvent>{key_event(KEY_H, 1), key_event(KEY_H, 0)}));
    out.clear();
    for (uint32_t t = start + X_DELAY; t != start + X_DELAY + 10 * X_INTERVAL; t += X_INTERVAL) {
        synth_feed(s, decoded(KEY_H, KeyAction::STROKE), t, out);
        synth_tick(s, t, out);
    }
    EXPECT_EQ(out, (std::vector<InputEvent>{key_event(KEY_H, 1)}));
}

TEST(KeyRelease, ReleaseAllLetsGoOfEveryKeyOnce) {
    Loop loop;
    loop.at(0, decoded(KEY_SHIFT, KeyAction::PRESS));
    loop.at(10, decoded(KEY_H, KeyAction::STROKE));
    loop.at(11, decoded(KEY_H, KeyAction::STROKE)); // queued behind the first
    std::vector<InputEvent> out;
    synth_release_all(loop.s, out);
    EXPECT_EQ(out, (std::vector<InputEvent>{key_event(KEY_SHIFT, 0), key_event(KEY_H, 0)}));
    const size_t before = loop.log.size();
    loop.run_to(3000);
    for (size_t i = before; i < loop.log.size(); ++i)
        EXPECT_TRUE(loop.log[i].tick) << "key " << int(loop.log[i].code) << " at " << loop.log[i].t;
    out.clear();
    synth_release_all(loop.s, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(synth_wait_ms(loop.s, 3000), UINT32_MAX);
}

} // namespace
