/*
 * Checks how key releases are made up for terminals that report strokes but no key-up. A stroke
 * becomes a press, further strokes of the same key keep it down, and a tick releases it once the
 * expected gap has run out. Clock drives a KeyReleaseSynth millisecond by millisecond and records
 * what it emits with the time, and the tests compare that record with down() and up() entries. The
 * synth keeps its learned repeat delay and interval from one hold to the next, so the order of
 * strokes within a test matters.
 */
#include "engine/key_release.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The three zeros fill the places of the mouse buttons and the two coordinates.
DecodedInput decoded(KeyCode code, KeyAction action) {
    return DecodedInput{DecodedKind::KEY, code, action, 0, 0, 0};
}
// A stroke does not say whether it is a first press or a repeat; the synth has to work that out
// from its timing.
DecodedInput stroke(KeyCode code) {
    return decoded(code, KeyAction::STROKE);
}

// An emitted event with the millisecond in which it came out, so that one comparison covers time,
// key and direction.
struct Timed {
    uint32_t t;
    InputEvent e;
    bool operator==(const Timed&) const = default;
};

Timed down(uint32_t t, KeyCode code) {
    return Timed{t, key_event(code, 1)};
}
Timed up(uint32_t t, KeyCode code) {
    return Timed{t, key_event(code, 0)};
}

// Lets GoogleTest print a mismatched list as readable entries.
std::ostream& operator<<(std::ostream& os, const Timed& x) {
    return os << "{" << x.t << " key " << int(x.e.code) << (x.e.down ? " down}" : " up}");
}

// A scripted clock: inputs arrive at their times, and the synthesis is ticked every millisecond
// in between, the way the run loop ticks it on every pass.
struct Clock {
    // Open to the tests, which also read the learned repeat_delay_ms and repeat_interval_ms from
    // it.
    KeyReleaseSynth s;
    uint32_t now = 0;
    std::vector<Timed> events;

    Clock() {
        synth_reset(s);
    }
    // Stamps events with the clock's own time, as an InputEvent is compared here without one.
    void collect(const std::vector<InputEvent>& out) {
        for (const InputEvent& e : out)
            events.push_back(Timed{now, e});
    }
    // Steps of one millisecond make a release appear in the first millisecond it is due; larger
    // steps would shift the expected times. The tick at t itself runs before any input fed at t.
    void run_to(uint32_t t) {
        while (now < t) {
            now++;
            std::vector<InputEvent> out;
            synth_tick(s, now, out);
            collect(out);
        }
    }
    // Calls have to come in order of time: for a t before now no tick runs and the input is fed at
    // now instead.
    void at(uint32_t t, const DecodedInput& in) {
        run_to(t);
        std::vector<InputEvent> out;
        synth_feed(s, in, now, out);
        collect(out);
    }
    // A key held from `t`: the first repeat after `delay`, then one every `interval`, the last
    // stroke no later than `last`. Returns when the last stroke came.
    uint32_t hold(KeyCode code, uint32_t t, uint32_t delay, uint32_t interval, uint32_t last) {
        at(t, stroke(code));
        uint32_t when = t + delay;
        uint32_t final = t;
        // The interval must be above 0, or the loop never ends. If the first repeat would already
        // fall after last, the key gets a single stroke and t is returned.
        for (; when <= last; when += interval) {
            at(when, stroke(code));
            final = when;
        }
        return final;
    }
    // Empties the record, so the next comparison sees only newer events, while the clock and the
    // learned estimates carry on.
    std::vector<Timed> take() {
        std::vector<Timed> e;
        e.swap(events);
        return e;
    }
};

// How long after its last stroke a held key is released, for an expected gap.
uint32_t release_after(uint32_t gap) {
    // The gap, a quarter of it rounded down and 40 ms may pass; the key goes up on the next tick.
    // A gap of 500 gives 500 + 125 + 40 + 1 = 666.
    return gap + gap / 4 + 40 + 1;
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
    // These kinds are neither key nor mouse input, so they must add nothing to out.
    for (DecodedKind kind : {DecodedKind::INTERRUPT, DecodedKind::SUSPEND,
                             DecodedKind::KITTY_FLAGS_REPLY, DecodedKind::DEVICE_ATTRIBUTES})
        synth_feed(s, DecodedInput{kind, 0, KeyAction::STROKE, 0, 0, 0}, 40, out);
    // The real release left nothing pending, so even a much later tick must not add another.
    synth_tick(s, 5000, out);
    EXPECT_EQ(
        out, (std::vector<InputEvent>{key_event(KEY_H, 1), key_event(KEY_H, 1), key_event(KEY_H, 0),
                                      mouse_buttons_event(3), mouse_move_event(4, 7)}));
}

TEST(KeyRelease, TapIsOnePressAndOneRelease) {
    Clock c;
    // With no repeat seen yet, the wait is measured by the repeat delay rather than by the
    // interval.
    c.at(100, stroke(KEY_H));
    c.run_to(3000);
    EXPECT_EQ(c.take(), (std::vector<Timed>{
                            down(100, KEY_H),
                            up(100 + release_after(DEFAULT_REPEAT_DELAY_MS), KEY_H),
                        }));
}

TEST(KeyRelease, HoldStaysDownThroughTheRepeats) {
    Clock c;
    // Once repeats arrive only the interval counts, so the release is reckoned from the last
    // stroke with that gap.
    uint32_t last = c.hold(KEY_LEFT, 0, DEFAULT_REPEAT_DELAY_MS, DEFAULT_REPEAT_INTERVAL_MS, 2000);
    c.run_to(3000);
    EXPECT_EQ(c.take(), (std::vector<Timed>{
                            down(0, KEY_LEFT),
                            up(last + release_after(DEFAULT_REPEAT_INTERVAL_MS), KEY_LEFT),
                        }));
}

TEST(KeyRelease, LongerRepeatDelayIsLearnedFromALateStroke) {
    Clock c;
    // The first repeat comes after the default timeout: the key was let go too early.
    uint32_t last = c.hold(KEY_SPACE, 0, 800, DEFAULT_REPEAT_INTERVAL_MS, 1500);
    c.run_to(3000);
    uint32_t early = release_after(DEFAULT_REPEAT_DELAY_MS);
    EXPECT_EQ(c.take(), (std::vector<Timed>{
                            down(0, KEY_SPACE),
                            up(early, KEY_SPACE),
                            down(800, KEY_SPACE),
                            up(last + release_after(DEFAULT_REPEAT_INTERVAL_MS), KEY_SPACE),
                        }));
    // The learned delay runs from the first press at 0 to the late stroke at 800, not from the
    // early release.
    EXPECT_EQ(c.s.repeat_delay_ms, 800u);
    // The next hold of the same terminal stays down the whole time.
    last = c.hold(KEY_SPACE, 5000, 800, DEFAULT_REPEAT_INTERVAL_MS, 6000);
    c.run_to(8000);
    EXPECT_EQ(c.take(), (std::vector<Timed>{
                            down(5000, KEY_SPACE),
                            up(last + release_after(DEFAULT_REPEAT_INTERVAL_MS), KEY_SPACE),
                        }));
}

TEST(KeyRelease, SlowerRepeatRateIsLearnedFromALateStroke) {
    Clock c;
    uint32_t last = c.hold(KEY_UP, 0, DEFAULT_REPEAT_DELAY_MS, 100, 1500);
    c.run_to(3000);
    // The repeat after the delay comes in time, but the one 100 ms later finds the key already
    // released. The literal 600 below is the default delay of 500 plus that interval.
    uint32_t early = DEFAULT_REPEAT_DELAY_MS + release_after(DEFAULT_REPEAT_INTERVAL_MS);
    EXPECT_EQ(c.take(), (std::vector<Timed>{
                            down(0, KEY_UP),
                            up(early, KEY_UP),
                            down(600, KEY_UP),
                            up(last + release_after(100), KEY_UP),
                        }));
    EXPECT_EQ(c.s.repeat_interval_ms, 100u);
}

TEST(KeyRelease, ShorterRepeatDelayIsLearnedGradually) {
    Clock c;
    uint32_t previous = c.s.repeat_delay_ms;
    for (uint32_t hold = 0; hold < 12; hold++) {
        uint32_t t = hold * 5000;
        uint32_t last = c.hold(KEY_RIGHT, t, 250, DEFAULT_REPEAT_INTERVAL_MS, t + 1000);
        c.run_to(t + 2000);
        // Each hold is still one press and one release while the estimate comes down.
        EXPECT_EQ(c.take(), (std::vector<Timed>{
                                down(t, KEY_RIGHT),
                                up(last + release_after(DEFAULT_REPEAT_INTERVAL_MS), KEY_RIGHT),
                            }))
            << "hold " << hold;
        // The estimate has to fall with every hold, yet not below the terminal's real delay of
        // 250, or the first repeat could come too late.
        EXPECT_LT(c.s.repeat_delay_ms, previous);
        EXPECT_GE(c.s.repeat_delay_ms, 250u);
        previous = c.s.repeat_delay_ms;
    }
    // A tap on that terminal is released much sooner than at the start.
    c.at(100000, stroke(KEY_H));
    c.run_to(102000);
    std::vector<Timed> tap = c.take();
    ASSERT_EQ(tap.size(), 2u);
    // To stay under 400 the estimate must have come down to 287 or less: 287 + 71 + 40 + 1 = 399.
    EXPECT_LT(tap[1].t - 100000, 400u);
}

TEST(KeyRelease, QuickDoubleTapDoesNotMakeTheDelayTooShort) {
    Clock c;
    c.at(0, stroke(KEY_H));
    c.at(180, stroke(KEY_H)); // taken for the first repeat
    c.run_to(2000);
    EXPECT_EQ(c.take().size(), 2u);
    // A real hold with the default delay is not cut short.
    uint32_t last = c.hold(KEY_H, 3000, DEFAULT_REPEAT_DELAY_MS, DEFAULT_REPEAT_INTERVAL_MS, 4000);
    // The 180 ms gap may lower the estimate only a little. It must still be at least 368, as 368 +
    // 92 + 40 + 1 = 501 just outlasts the first repeat at 500.
    c.run_to(5000);
    EXPECT_EQ(c.take(), (std::vector<Timed>{
                            down(3000, KEY_H),
                            up(last + release_after(DEFAULT_REPEAT_INTERVAL_MS), KEY_H),
                        }));
}

TEST(KeyRelease, StrokeOfAnotherKeyReleasesTheHeldOne) {
    Clock c;
    c.hold(KEY_LEFT, 0, DEFAULT_REPEAT_DELAY_MS, DEFAULT_REPEAT_INTERVAL_MS, 600);
    c.at(610, stroke(KEY_UP));
    c.run_to(3000);
    // Within the same millisecond the old key goes up before the new one goes down, and the new
    // key starts with the full delay again.
    EXPECT_EQ(c.take(), (std::vector<Timed>{
                            down(0, KEY_LEFT),
                            up(610, KEY_LEFT),
                            down(610, KEY_UP),
                            up(610 + release_after(DEFAULT_REPEAT_DELAY_MS), KEY_UP),
                        }));
}

TEST(KeyRelease, SameKeyTappedAgainLaterIsANewPress) {
    Clock c;
    c.at(0, stroke(KEY_H));
    c.run_to(1500);
    c.at(1500, stroke(KEY_H));
    c.run_to(3000);
    uint32_t after = release_after(DEFAULT_REPEAT_DELAY_MS);
    EXPECT_EQ(c.take(), (std::vector<Timed>{down(0, KEY_H), up(after, KEY_H), down(1500, KEY_H),
                                            up(1500 + after, KEY_H)}));
    // A lone stroke long after the release is no evidence of a slow repeat, so the estimate stays
    // as it was.
    EXPECT_EQ(c.s.repeat_delay_ms, DEFAULT_REPEAT_DELAY_MS);
}

TEST(KeyRelease, TapsAtAHumanPaceStayOneStrokeEach) {
    Clock c;
    // Paging with an arrow a little slower than the default delay: each tap lands soon after
    // the previous one was released, like a late first repeat, but no quick repeat follows.
    for (uint32_t t = 0; t < 9000; t += 900)
        c.at(t, stroke(KEY_DOWN));
    c.run_to(11000);
    // Ten taps, at 0, 900 and so on to 8100, give twenty events with presses at the even places.
    const std::vector<Timed> events = c.take();
    ASSERT_EQ(events.size(), 20u);
    for (size_t i = 0; i < events.size(); i += 2) {
        EXPECT_EQ(events[i], down(uint32_t(i / 2 * 900), KEY_DOWN)) << i;
        EXPECT_EQ(events[i + 1].e, key_event(KEY_DOWN, 0)) << i;
        // A release at or after the next tap would merge two taps into one hold.
        EXPECT_LT(events[i + 1].t, uint32_t(i / 2 * 900 + 900)) << i;
    }
    EXPECT_EQ(c.s.repeat_delay_ms, DEFAULT_REPEAT_DELAY_MS);
}

TEST(KeyRelease, RealReleaseEndsTheSynthesis) {
    Clock c;
    c.at(0, stroke(KEY_H));
    // The real release also cancels the pending timeout, so running on to 3000 must not bring a
    // second one.
    c.at(100, decoded(KEY_H, KeyAction::RELEASE));
    c.run_to(3000);
    EXPECT_EQ(c.take(), (std::vector<Timed>{down(0, KEY_H), up(100, KEY_H)}));
}

TEST(KeyRelease, ReleaseAllLetsGoOfEveryKeyOnce) {
    Clock c;
    c.at(0, decoded(KEY_SHIFT, KeyAction::PRESS));
    c.at(10, stroke(KEY_H));
    std::vector<InputEvent> out;
    // Shift arrived as a real press and H as a stroke; both count as held and go up in the order
    // they were pressed.
    synth_release_all(c.s, out);
    EXPECT_EQ(out, (std::vector<InputEvent>{key_event(KEY_SHIFT, 0), key_event(KEY_H, 0)}));
    // Drops the two presses; the releases went to out and not into the clock's record.
    c.take();
    c.run_to(3000);
    EXPECT_TRUE(c.take().empty());
    out.clear();
    synth_release_all(c.s, out);
    EXPECT_TRUE(out.empty());
}

} // namespace
