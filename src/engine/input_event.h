#pragma once
// What a backend hands to the engine's dispatch: key strokes, mouse button states and moves.
#include <cstdint>

#include "engine/keycodes.h"

enum class InputKind : uint8_t { KEY, MOUSE_BUTTONS, MOUSE_MOVE };

struct InputEvent {
    InputKind kind;
    KeyCode code;    // KEY
    uint8_t down;    // KEY: 1 press, 0 release
    uint8_t buttons; // MOUSE_BUTTONS: bit 1 left held, bit 2 right held
    int32_t x;       // MOUSE_MOVE
    int32_t y;

    bool operator==(const InputEvent&) const = default;
};

constexpr InputEvent key_event(KeyCode code, uint8_t down) {
    return InputEvent{InputKind::KEY, code, down, 0, 0, 0};
}
constexpr InputEvent mouse_buttons_event(uint8_t buttons) {
    return InputEvent{InputKind::MOUSE_BUTTONS, 0, 0, buttons, 0, 0};
}
constexpr InputEvent mouse_move_event(int32_t x, int32_t y) {
    return InputEvent{InputKind::MOUSE_MOVE, 0, 0, 0, x, y};
}
