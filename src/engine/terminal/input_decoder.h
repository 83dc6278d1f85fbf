#pragma once
// Terminal bytes to key and mouse input: legacy keys, SGR mouse reports, the kitty keyboard
// protocol and win32-input-mode. Pure code: the terminal backend feeds it what it reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/input_event.h"
#include "engine/keycodes.h"

enum class KeyAction : uint8_t {
    PRESS,   // a real key-down (kitty, win32-input-mode)
    REPEAT,  // an auto-repeat the terminal marked as one
    RELEASE, // a real key-up
    STROKE,  // a legacy key: the terminal says nothing of press or release
};

enum class DecodedKind : uint8_t {
    KEY,
    MOUSE_BUTTONS,     // buttons: the set of buttons now held (1 left, 2 right)
    MOUSE_MOVE,        // x, y: zero-based cell
    INTERRUPT,         // Ctrl+C, in any input mode
    SUSPEND,           // Ctrl+Z, in any input mode
    KITTY_FLAGS_REPLY, // the terminal answered the keyboard protocol query; x: its flags
    DEVICE_ATTRIBUTES, // the terminal answered the primary device attributes query
    FOCUS_IN,          // the terminal has the focus again (focus reporting, CSI I)
    FOCUS_OUT,         // the terminal lost the focus (CSI O)
};

struct DecodedInput {
    DecodedKind kind;
    KeyCode code;
    KeyAction action;
    uint8_t buttons;
    int32_t x;
    int32_t y;

    bool operator==(const DecodedInput&) const = default;
};

// After this long without a further byte, a lone Escape is the Escape key.
constexpr uint32_t ESCAPE_TIMEOUT_MS = 50;

// Fixed-size state: an unfinished sequence longer than the buffer is malformed and dropped.
struct InputDecoder {
    uint8_t pending[64]; // an unfinished escape sequence, from its Escape on
    size_t pending_len;
    // When the pending Escape arrived; while skipping, when the last skipped byte did.
    uint32_t escape_since;
    bool skipping;   // dropping the rest of an overlong sequence up to its final byte
    uint8_t buttons; // mouse buttons held, as the press and release reports left them
    // The keyboard protocol flags the terminal last reported. With event types on (2), a key
    // report that carries no event type is a press; otherwise it is a stroke.
    uint8_t kitty_flags;
    // The letters the player gave to game keys (letters_given_away): where a key report names
    // the key's place (its base layout key), those are matched by place.
    uint64_t placed_letters;
};

void decoder_reset(InputDecoder& d);
// Decodes the bytes, keeping an unfinished sequence for the next call.
void decoder_feed(InputDecoder& d, const uint8_t* bytes, size_t n, uint32_t now_ms,
                  std::vector<DecodedInput>& out);
// Called when no bytes came: a lone Escape pending for ESCAPE_TIMEOUT_MS becomes the key, and
// an overlong sequence that stopped that long ago is over.
void decoder_idle(InputDecoder& d, uint32_t now_ms, std::vector<DecodedInput>& out);
