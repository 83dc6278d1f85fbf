#pragma once
// Gamepads as the game's own keys. A pad's buttons and its left stick hold game keys; a game
// key is pressed when its first source goes down and released when its last lets go, so two
// pads, or the D-pad and the stick together, never press a key twice or let it go early.
//
// The buttons, as SDL's game controllers name them (the south face button is A):
//   D-pad, left stick   walk (and choose in menus)
//   A                   fire
//   Start               Enter
//   Y                   the encyclopedia
//   Back                pause
//   LB, RB, LT, RT, B   creatures 1 to 5
// The creatures go where a hand can reach them mid-battle: the left thumb stays on the stick
// and the right on A, so the index fingers have the four shoulder buttons and the right thumb
// rolls from A to B for the fifth.
#include <cstdint>

#include <SDL.h>

#include "engine/input_event.h"

constexpr int PAD_SLOTS = 8;
// The left stick and the triggers, as far as SDL's axes go (32767): a key goes down when its
// axis passes PRESS and up when it falls back under RELEASE. The gap between the two keeps a
// stick resting near the edge from pressing and releasing again and again; under RELEASE is
// the dead zone, where a worn stick rests.
constexpr int16_t PAD_AXIS_PRESS = 16000;
constexpr int16_t PAD_AXIS_RELEASE = 10000;
// The most key events one pad event makes: a stick swung across at once lets one key go and
// presses another.
constexpr int PAD_EVENTS_MAX = 2;
// A removed pad lets go of everything it held.
constexpr int PAD_RELEASES_MAX = KEY_COUNT;

// What one pad holds: its buttons and where its axes are, each axis -1, 0 or 1.
struct PadHold {
    bool used;
    SDL_JoystickID id;
    uint32_t buttons; // bit n: SDL_GameControllerButton n
    int8_t axes[SDL_CONTROLLER_AXIS_MAX];
};

struct Pads {
    PadHold pad[PAD_SLOTS];
    uint64_t held;    // bit k: game key k is down as the engine was told
    uint64_t ignored; // keys the engine let go while a pad still holds them (a lost focus)
};

// A pad SDL opened; false when it is known already or every slot is taken (that pad is then
// left unread).
bool pad_added(Pads& pads, SDL_JoystickID id);
// A pad's button or axis moved: writes the key events it makes to `out`, returns how many.
int pad_button(Pads& pads, SDL_JoystickID id, uint8_t button, bool down,
               InputEvent out[PAD_EVENTS_MAX]);
int pad_axis(Pads& pads, SDL_JoystickID id, uint8_t axis, int16_t value,
             InputEvent out[PAD_EVENTS_MAX]);
// A pad went away: the releases of the keys only it held.
int pad_removed(Pads& pads, SDL_JoystickID id, InputEvent out[PAD_RELEASES_MAX]);
// The engine let go of every key: what the pads hold now stays up until it is let go and
// pressed again, as a key held through a lost focus does.
void pads_keys_cancelled(Pads& pads);
int pad_count(const Pads& pads);
