/*
 * Turns controller buttons and axes into key press and release events. An incoming event first
 * updates the PadHold of its pad; settle then works out the keys held across the used slots,
 * compares them with pads.held and writes out just the difference. Since that set is derived
 * afresh from the pads, two sources on one key need no counting. pads.held and pads.ignored carry
 * over between calls, so the same Pads must be passed every time and the written events must reach
 * the engine.
 */
#include "engine/window/window_pad.h"

#include "engine/key_map.h"

namespace {

struct ButtonKey {
    SDL_GameControllerButton button;
    GameKey key;
};
constexpr ButtonKey BUTTON_KEYS[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GameKey::UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GameKey::DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GameKey::LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GameKey::RIGHT},
    {SDL_CONTROLLER_BUTTON_A, GameKey::FIRE},
    {SDL_CONTROLLER_BUTTON_START, GameKey::ENTER},
    {SDL_CONTROLLER_BUTTON_Y, GameKey::ENCYCLOPEDIA},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GameKey::CREATURE_1},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GameKey::CREATURE_2},
    {SDL_CONTROLLER_BUTTON_B, GameKey::CREATURE_5},
};

// An axis's two ends; a trigger has only the positive one.
struct AxisKeys {
    SDL_GameControllerAxis axis;
    int8_t direction;
    GameKey key;
};
constexpr AxisKeys AXIS_KEYS[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, -1, GameKey::LEFT},
    {SDL_CONTROLLER_AXIS_LEFTX, 1, GameKey::RIGHT},
    {SDL_CONTROLLER_AXIS_LEFTY, -1, GameKey::UP},
    {SDL_CONTROLLER_AXIS_LEFTY, 1, GameKey::DOWN},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1, GameKey::CREATURE_3},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1, GameKey::CREATURE_4},
};

// Back pauses as the keyboard's pause key does, so it is that key rather than a game key.
constexpr SDL_GameControllerButton PAUSE_BUTTON = SDL_CONTROLLER_BUTTON_BACK;

// A set of keys is one 64-bit word, so a code passed here must be below 64: a wider shift is
// undefined.
constexpr uint64_t bit(KeyCode code) {
    return uint64_t(1) << code;
}

uint64_t keys_of(const PadHold& p) {
    uint64_t keys = 0;
    for (const ButtonKey& b : BUTTON_KEYS)
        if (p.buttons >> b.button & 1)
            keys |= bit(game_key_code(b.key));
    // A centred axis is 0 and matches neither direction, so it holds no key.
    for (const AxisKeys& a : AXIS_KEYS)
        if (p.axes[a.axis] == a.direction)
            keys |= bit(game_key_code(a.key));
    if (p.buttons >> PAUSE_BUTTON & 1)
        keys |= bit(PAUSE_KEY);
    return keys;
}

uint64_t keys_of(const Pads& pads) {
    uint64_t keys = 0;
    for (const PadHold& p : pads.pad)
        if (p.used)
            keys |= keys_of(p);
    return keys;
}

PadHold* find(Pads& pads, SDL_JoystickID id) {
    for (PadHold& p : pads.pad)
        if (p.used && p.id == id)
            return &p;
    return nullptr;
}

// Tells the engine what changed since it was last told, releases first.
int settle(Pads& pads, InputEvent* out, int room) {
    const uint64_t now = keys_of(pads);
    // A key stays ignored just while some pad holds it. Once let go it drops out here, and its
    // next press counts again.
    pads.ignored &= now;
    const uint64_t want = now & ~pads.ignored;
    // A stick swung from left to right has LEFT in held and RIGHT in want, so up is LEFT and down
    // is RIGHT.
    const uint64_t up = pads.held & ~want, down = want & ~pads.held;
    int n = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const uint64_t which = pass == 0 ? up : down;
        // If out fills up, pads.held has changed only for the keys written, so a difference left
        // over is found again by the next settle.
        for (int k = 0; k < KEY_COUNT && n < room; ++k)
            if (which >> k & 1) {
                out[n++] = key_event(KeyCode(k), pass == 0 ? 0 : 1);
                pads.held ^= bit(KeyCode(k));
            }
    }
    return n;
}

// Where an axis at `value` stands, given where it stood: the gap between the two thresholds
// keeps it where it was.
int8_t axis_position(int8_t was, int16_t value) {
    // With thresholds 16000 and 10000, a reading of 16000 gives 1, a drop to 12000 keeps 1, and
    // 9999 gives 0. Starting from 0, 12000 stays 0.
    if (value >= PAD_AXIS_PRESS)
        return 1;
    if (value <= -PAD_AXIS_PRESS)
        return -1;
    if (value < PAD_AXIS_RELEASE && value > -PAD_AXIS_RELEASE)
        return 0;
    return was;
}

} // namespace

bool pad_added(Pads& pads, SDL_JoystickID id) {
    if (find(pads, id))
        return false;
    for (PadHold& p : pads.pad)
        if (!p.used) {
            p = PadHold{};
            p.used = true;
            p.id = id;
            return true;
        }
    return false;
}

int pad_button(Pads& pads, SDL_JoystickID id, uint8_t button, bool down,
               InputEvent out[PAD_EVENTS_MAX]) {
    PadHold* p = find(pads, id);
    if (!p || button >= SDL_CONTROLLER_BUTTON_MAX)
        return 0;
    // The range check above also keeps this shift inside the 32-bit mask.
    const uint32_t mask = uint32_t(1) << button;
    p->buttons = down ? p->buttons | mask : p->buttons & ~mask;
    return settle(pads, out, PAD_EVENTS_MAX);
}

int pad_axis(Pads& pads, SDL_JoystickID id, uint8_t axis, int16_t value,
             InputEvent out[PAD_EVENTS_MAX]) {
    PadHold* p = find(pads, id);
    if (!p || axis >= SDL_CONTROLLER_AXIS_MAX)
        return 0;
    p->axes[axis] = axis_position(p->axes[axis], value);
    return settle(pads, out, PAD_EVENTS_MAX);
}

int pad_removed(Pads& pads, SDL_JoystickID id, InputEvent out[PAD_RELEASES_MAX]) {
    PadHold* p = find(pads, id);
    if (!p)
        return 0;
    *p = PadHold{};
    // The slot is already cleared, so its keys count as let go, while a key that another pad holds
    // stays down.
    return settle(pads, out, PAD_RELEASES_MAX);
}

void pads_keys_cancelled(Pads& pads) {
    // No events are written: held is emptied because the engine has already let go, and ignored
    // keeps settle from pressing the same keys again.
    pads.ignored = keys_of(pads);
    pads.held = 0;
}

int pad_count(const Pads& pads) {
    int n = 0;
    for (const PadHold& p : pads.pad)
        n += p.used ? 1 : 0;
    return n;
}
