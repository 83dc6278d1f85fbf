/*
 * Checks how a game controller's buttons, stick and triggers turn into the game's key events. Each
 * test feeds reports to a Pads value, which carries what is held from one call to the next, and
 * compares the events that come back with the ones wanted. A pad has to be added before its
 * reports count, and the order of calls within a test matters because each answer depends on what
 * earlier calls left held. Tests and table cases start from a fresh Pads, so nothing held leaks
 * between them.
 */
#include "engine/window/window_pad.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/key_map.h"

namespace {

constexpr SDL_JoystickID PAD = 7;
constexpr SDL_JoystickID OTHER_PAD = 9;

std::vector<InputEvent> button(Pads& pads, SDL_GameControllerButton b, bool down,
                               SDL_JoystickID id = PAD) {
    // The callee fills the front of this buffer and returns how many events it wrote; the entries
    // past n are never set, so only the first n are copied out.
    InputEvent out[PAD_EVENTS_MAX];
    const int n = pad_button(pads, id, uint8_t(b), down, out);
    return {out, out + n};
}

std::vector<InputEvent> axis(Pads& pads, SDL_GameControllerAxis a, int16_t value,
                             SDL_JoystickID id = PAD) {
    InputEvent out[PAD_EVENTS_MAX];
    const int n = pad_axis(pads, id, uint8_t(a), value, out);
    return {out, out + n};
}

std::vector<InputEvent> press(KeyCode code) {
    return {key_event(code, 1)};
}
std::vector<InputEvent> release(KeyCode code) {
    return {key_event(code, 0)};
}
// An empty list means that no event was given at all, which is different from a release: that is
// one event whose down value is 0.
const std::vector<InputEvent> NOTHING;

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
// used in a function that returns one.
Pads one_pad() {
    Pads pads{};
    EXPECT_TRUE(pad_added(pads, PAD));
    return pads;
}

TEST(WindowPad, EachButtonHoldsItsGameKeyForExactlyAsLongAsItIsDown) {
    struct Case {
        SDL_GameControllerButton button;
        KeyCode key;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, KEY_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KEY_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KEY_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KEY_RIGHT},
        {SDL_CONTROLLER_BUTTON_A, game_key_code(GameKey::FIRE)},
        {SDL_CONTROLLER_BUTTON_START, KEY_ENTER},
        {SDL_CONTROLLER_BUTTON_Y, game_key_code(GameKey::ENCYCLOPEDIA)},
        {SDL_CONTROLLER_BUTTON_BACK, PAUSE_KEY},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, KEY_1},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KEY_2},
        {SDL_CONTROLLER_BUTTON_B, KEY_5},
    };
    for (const Case& c : cases) {
        Pads pads = one_pad();
        EXPECT_EQ(button(pads, c.button, true), press(c.key)) << int(c.button);
        // A second report of the same state is no second press.
        EXPECT_EQ(button(pads, c.button, true), NOTHING) << int(c.button);
        EXPECT_EQ(button(pads, c.button, false), release(c.key)) << int(c.button);
        EXPECT_EQ(button(pads, c.button, false), NOTHING) << int(c.button);
    }
}

TEST(WindowPad, ButtonsWithoutAKeyAndUnknownPadsGiveNothing) {
    Pads pads = one_pad();
    // SDL_CONTROLLER_BUTTON_MAX is one past the last real button, so a number outside the mapping
    // has to be ignored as well.
    for (SDL_GameControllerButton b : {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_GUIDE,
                                       SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_MAX})
        EXPECT_EQ(button(pads, b, true), NOTHING) << int(b);
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_A, true, OTHER_PAD), NOTHING);
    // The stick is pushed fully over, so the threshold cannot be the reason for the silence: the
    // unknown id is.
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_LEFTX, 32767, OTHER_PAD), NOTHING);
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_MAX, 32767), NOTHING);
    // The right stick walks nowhere.
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_RIGHTX, 32767), NOTHING);
}

TEST(WindowPad, TheStickAndTriggersPressPastTheirThresholdAndReleaseInsideTheDeadZone) {
    struct Step {
        int16_t value;
        std::vector<InputEvent> want;
    };
    struct Case {
        SDL_GameControllerAxis axis;
        std::vector<Step> steps;
    };
    // The same value can mean two things, depending on what is held: PAD_AXIS_RELEASE presses
    // nothing from rest, yet keeps a pressed key down; one less lets it go. That gap stops a stick
    // trembling near one threshold from tapping the key. SDL's y axis grows downwards, so -32768
    // is up; its magnitude does not fit an int16_t, so negating it in that type would go wrong.
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX,
         {{PAD_AXIS_RELEASE, NOTHING},
          {PAD_AXIS_PRESS - 1, NOTHING},
          {PAD_AXIS_PRESS, press(KEY_RIGHT)},
          {32767, NOTHING},
          // Between the two thresholds the key stays down...
          {PAD_AXIS_RELEASE, NOTHING},
          // ...and inside the dead zone it is let go.
          {PAD_AXIS_RELEASE - 1, release(KEY_RIGHT)},
          {-PAD_AXIS_PRESS, press(KEY_LEFT)},
          // Swung across at once: one key up, then the other down.
          {32767, {key_event(KEY_LEFT, 0), key_event(KEY_RIGHT, 1)}},
          {0, release(KEY_RIGHT)}}},
        {SDL_CONTROLLER_AXIS_LEFTY,
         {{-32768, press(KEY_UP)},
          {0, release(KEY_UP)},
          {20000, press(KEY_DOWN)},
          {-5, release(KEY_DOWN)}}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT,
         {{PAD_AXIS_PRESS, press(KEY_3)}, {PAD_AXIS_RELEASE, NOTHING}, {0, release(KEY_3)}}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, {{32767, press(KEY_4)}, {0, release(KEY_4)}}},
    };
    for (const Case& c : cases) {
        Pads pads = one_pad();
        // The steps of a case share one Pads and must run in order, as each expects the state left
        // by the one before.
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(axis(pads, c.axis, c.steps[i].value), c.steps[i].want)
                << int(c.axis) << " step " << i;
    }
}

// Left gains three holders: the first pad's D-pad, its stick, and the second pad's D-pad. Only the
// first press and the last release give an event; the four reports between them give none.
TEST(WindowPad, AKeyHeldFromTwoPlacesIsLetGoWhenTheLastLetsGo) {
    Pads pads = one_pad();
    ASSERT_TRUE(pad_added(pads, OTHER_PAD));
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), press(KEY_LEFT));
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_LEFTX, -32768), NOTHING);
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, OTHER_PAD), NOTHING);
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), NOTHING);
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_LEFTX, 0), NOTHING);
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false, OTHER_PAD), release(KEY_LEFT));
}

TEST(WindowPad, ARemovedPadLetsGoOfWhatOnlyItHeld) {
    Pads pads = one_pad();
    ASSERT_TRUE(pad_added(pads, OTHER_PAD));
    button(pads, SDL_CONTROLLER_BUTTON_A, true);
    axis(pads, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    button(pads, SDL_CONTROLLER_BUTTON_A, true, OTHER_PAD);
    // A removal can let go of several keys at once, so it has a buffer bound of its own, apart
    // from that of a single report.
    InputEvent out[PAD_RELEASES_MAX];
    const int n = pad_removed(pads, PAD, out);
    // Fire is missing from the releases because the other pad still holds it; Down was held by the
    // removed pad's stick alone.
    EXPECT_EQ(std::vector<InputEvent>(out, out + n), release(KEY_DOWN));
    EXPECT_EQ(pad_count(pads), 1);
    EXPECT_EQ(pad_removed(pads, PAD, out), 0);
    // Its slot is free for the next pad, which starts with nothing held.
    ASSERT_TRUE(pad_added(pads, PAD));
    // Had the slot kept the old pad's hold on fire, this release would be withheld, since a key
    // goes up only with its last holder.
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_A, false, OTHER_PAD),
              release(game_key_code(GameKey::FIRE)));
}

TEST(WindowPad, APadIsAddedOnceAndOnlyWhileThereIsRoom) {
    Pads pads{};
    // Id 0 is an ordinary pad here, so a zero id alone cannot mark a slot as empty.
    for (SDL_JoystickID id = 0; id < PAD_SLOTS; ++id)
        ASSERT_TRUE(pad_added(pads, id));
    EXPECT_FALSE(pad_added(pads, 3));
    // PAD_SLOTS is the first id the loop did not use: a new pad, refused because every slot is
    // taken.
    EXPECT_FALSE(pad_added(pads, PAD_SLOTS));
    EXPECT_EQ(pad_count(pads), PAD_SLOTS);
}

TEST(WindowPad, WhatIsHeldWhenTheEngineLetsGoStaysUpUntilPressedAgain) {
    Pads pads = one_pad();
    button(pads, SDL_CONTROLLER_BUTTON_A, true);
    axis(pads, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // Cancelling hands back no events; it only makes the pads forget that their held inputs have
    // keys down.
    pads_keys_cancelled(pads);
    // Neither its release nor a stick that stays over gives anything...
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_A, false), NOTHING);
    // 30000 is well past the press threshold, so a stick must first come back to rest before it
    // can press again.
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_LEFTX, 30000), NOTHING);
    // ...while a fresh press does, and one let go and pushed again.
    EXPECT_EQ(button(pads, SDL_CONTROLLER_BUTTON_A, true), press(game_key_code(GameKey::FIRE)));
    // The return to centre gives no release, as the key is already up, but it is what lets the
    // next push count.
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_LEFTX, 0), NOTHING);
    EXPECT_EQ(axis(pads, SDL_CONTROLLER_AXIS_LEFTX, 32767), press(KEY_RIGHT));
}

} // namespace
