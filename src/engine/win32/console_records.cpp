/*
 * Turns console records into engine input with functions that keep nothing between calls; the only
 * lasting state is the KeyWatch, which the caller owns. console_layout yields the origin that
 * console_mouse_event needs to turn buffer cells into screen cells. watch_key must see presses and
 * releases first, since watched_keys_let_go checks only the keys it recorded.
 */
#include "engine/win32/console_records.h"

#include "engine/draw.h"
#include "engine/engine.h"
#include "engine/palette.h"

namespace {

constexpr char CTRL_C_CHAR = 3;

} // namespace

bool console_key_event(const ConsoleKey& key, InputEvent& out) {
    KeyCode code = 0;
    // The cast keeps characters above 127 positive where char is signed. On failure `out` is left
    // untouched.
    if (!key_for_virtual_key(uint8_t(key.ch), key.virtual_key, code))
        return false;
    out = key_event(code, key.down ? 1 : 0);
    return true;
}

bool console_key_is_interrupt(const ConsoleKey& key) {
    if (!key.down)
        return false;
    if (key.ch == CTRL_C_CHAR)
        return true;
    // Some layouts give no control character; Ctrl with Alt is AltGr, which types characters.
    const bool ctrl = key.control_keys & (LEFT_CTRL_HELD | RIGHT_CTRL_HELD);
    const bool alt = key.control_keys & (LEFT_ALT_HELD | RIGHT_ALT_HELD);
    return key.virtual_key == VK_CODE_C && ctrl && !alt;
}

bool console_mouse_event(const ConsoleMouse& mouse, int32_t origin_x, int32_t origin_y,
                         InputEvent& out) {
    switch (mouse.event_flags) {
    case MOUSE_BUTTON_CHANGED:
        // The state holds both buttons, not the one that changed: letting go of the left while the
        // right is held gives 2.
        out = mouse_buttons_event(uint8_t((mouse.button_state & LEFT_BUTTON_HELD ? 1 : 0) |
                                          (mouse.button_state & RIGHT_BUTTON_HELD ? 2 : 0)));
        return true;
    case MOUSE_MOVED_FLAG:
        // Not clipped: a cell left of or above the screen comes out negative, so column 3 with
        // origin 10 gives -7.
        out = mouse_move_event(int32_t(mouse.x) - origin_x, int32_t(mouse.y) - origin_y);
        return true;
    default:
        return false;
    }
}

uint16_t console_attribute(uint8_t bg, uint8_t fg) {
    // The remainder keeps both table lookups in range for any byte.
    return uint16_t(CONSOLE_COLOUR_MAP[bg % COLOUR_COUNT] * 16 +
                    CONSOLE_COLOUR_MAP[fg % COLOUR_COUNT]);
}

ConsoleLayout console_layout(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (width < SCREEN_WIDTH || height < SCREEN_HEIGHT)
        return {false, 0, 0};
    return {true, left + centre_offset(width, SCREEN_WIDTH),
            top + centre_offset(height, SCREEN_HEIGHT)};
}

Notice console_notice(int32_t width, int32_t height, bool offer_enter) {
    return notice_layout(offer_enter ? CONSOLE_NOTICE_WORDS_WITH_ENTER : CONSOLE_NOTICE_WORDS,
                         SCREEN_WIDTH, SCREEN_HEIGHT, width, height);
}

bool console_key_asks_for_size(const ConsoleKey& key) {
    return key.down && key.virtual_key == VK_CODE_RETURN;
}

void watch_key(KeyWatch& watch, KeyCode code, const ConsoleKey& key) {
    if (code >= KEY_COUNT)
        return;
    // A key's auto-repeat presses again while it is held: the watch goes on as it was.
    if (key.down && watch.virtual_key[code] == key.virtual_key)
        return;
    // A press of the same code by another virtual key takes the watch over and starts it afresh.
    watch.virtual_key[code] = key.down ? key.virtual_key : 0;
    watch.seen_down[code] = false;
    watch.up[code] = false;
}

bool watched_keys_let_go(KeyWatch& watch, const uint8_t (&key_down)[KEY_COUNT],
                         KeyboardState is_down, uint32_t now) {
    bool let_go = false;
    for (int code = 0; code < KEY_COUNT; ++code) {
        const uint16_t vk = watch.virtual_key[code];
        if (!key_down[code] || !vk) {
            watch.virtual_key[code] = 0;
            continue;
        }
        if (is_down(vk)) {
            watch.seen_down[code] = true;
            // Seen down again, the key loses its earlier up time, so only an unbroken spell up
            // counts.
            watch.up[code] = false;
        } else if (watch.seen_down[code]) {
            if (!watch.up[code]) {
                watch.up[code] = true;
                watch.up_since[code] = now;
            }
            // First seen up at 5000, the key counts as let go from 5100.
            let_go = let_go || clock_reached(now, watch.up_since[code] + STALE_KEY_MS);
        }
    }
    if (let_go)
        watch = KeyWatch{};
    return let_go;
}
