#include "engine/terminal/input_decoder.h"

#include <algorithm>

#include "engine/key_map.h"
#include "engine/virtual_keys.h"

namespace {

constexpr uint8_t ESC = 0x1b;
constexpr uint8_t CTRL_C = 3;
constexpr uint8_t CTRL_Z = 26;

// Modifier bits of a key report, after the report's "1 +" is taken off.
constexpr uint32_t MOD_SHIFT = 1;
constexpr uint32_t MOD_CTRL = 4;

// Keyboard protocol flag: the terminal reports press, repeat and release.
constexpr uint8_t KITTY_EVENT_TYPES = 2;

// Keyboard protocol key numbers beyond plain characters.
constexpr uint32_t KITTY_KP_0 = 57399;
constexpr uint32_t KITTY_KP_9 = 57408;
constexpr uint32_t KITTY_KP_ENTER = 57414;
constexpr uint32_t KITTY_KP_LEFT = 57417;
constexpr uint32_t KITTY_KP_RIGHT = 57418;
constexpr uint32_t KITTY_KP_UP = 57419;
constexpr uint32_t KITTY_KP_DOWN = 57420;
constexpr uint32_t KITTY_LEFT_SHIFT = 57441;
constexpr uint32_t KITTY_LEFT_CTRL = 57442;
constexpr uint32_t KITTY_LEFT_ALT = 57443;
constexpr uint32_t KITTY_RIGHT_SHIFT = 57447;
constexpr uint32_t KITTY_RIGHT_CTRL = 57448;
constexpr uint32_t KITTY_RIGHT_ALT = 57449;

// SGR mouse button byte.
constexpr uint32_t MOUSE_BUTTON_MASK = 3;
constexpr uint32_t MOUSE_LEFT = 0;
constexpr uint32_t MOUSE_RIGHT = 2;
constexpr uint32_t MOUSE_MOTION = 32;
constexpr uint32_t MOUSE_WHEEL = 64;
constexpr uint32_t MOUSE_EXTRA_BUTTONS = 128;
constexpr uint8_t BUTTON_LEFT_HELD = 1;
constexpr uint8_t BUTTON_RIGHT_HELD = 2;

constexpr int NO_KEY = -1;

// A sequence's parameters: up to MAX_FIELDS fields split by ';', each of up to MAX_SUBS
// sub-fields split by ':'. Sub-fields beyond that (the text of a key report) are skipped.
constexpr int MAX_FIELDS = 6;
constexpr int MAX_SUBS = 3;
constexpr uint32_t PARAM_CAP = 0xffffff; // larger numbers saturate: nothing we know is that big

struct Params {
    uint32_t value[MAX_FIELDS][MAX_SUBS];
    bool given[MAX_FIELDS][MAX_SUBS];
    int fields;
};

uint32_t get(const Params& p, int field, int sub, uint32_t fallback) {
    return field < p.fields && p.given[field][sub] ? p.value[field][sub] : fallback;
}

bool parse_params(const uint8_t* s, size_t n, Params& p) {
    p = Params{};
    p.fields = 1;
    int sub = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t c = s[i];
        if (c >= '0' && c <= '9') {
            if (sub < MAX_SUBS) {
                uint32_t& v = p.value[p.fields - 1][sub];
                v = std::min(v * 10 + (c - '0'), PARAM_CAP);
                p.given[p.fields - 1][sub] = true;
            }
        } else if (c == ';') {
            if (p.fields == MAX_FIELDS)
                return false;
            p.fields++;
            sub = 0;
        } else if (c == ':') {
            sub++;
        } else {
            return false;
        }
    }
    return true;
}

DecodedInput key_item(KeyCode code, KeyAction action) {
    return DecodedInput{DecodedKind::KEY, code, action, 0, 0, 0};
}

DecodedInput plain_item(DecodedKind kind) {
    return DecodedInput{kind, 0, KeyAction::STROKE, 0, 0, 0};
}

void emit_key(int code, KeyAction action, std::vector<DecodedInput>& out) {
    if (code != NO_KEY)
        out.push_back(key_item(KeyCode(code), action));
}

int key_for_char(uint32_t c) {
    if (c >= 'a' && c <= 'z')
        return key_for_letter(char(c - 'a' + 'A'));
    if (c >= 'A' && c <= 'Z')
        return key_for_letter(char(c));
    if (c >= '0' && c <= '9')
        return key_for_digit(int(c - '0'));
    return NO_KEY;
}

// A byte outside any sequence, as a legacy terminal sends it.
void plain_byte(uint8_t b, std::vector<DecodedInput>& out) {
    if (b == CTRL_C)
        out.push_back(plain_item(DecodedKind::INTERRUPT));
    else if (b == CTRL_Z)
        out.push_back(plain_item(DecodedKind::SUSPEND));
    else if (b == '\r' || b == '\n')
        emit_key(KEY_ENTER, KeyAction::STROKE, out);
    else if (b == 127 || b == 8)
        emit_key(KEY_BACKSPACE, KeyAction::STROKE, out);
    else if (b == '\t')
        emit_key(KEY_TAB, KeyAction::STROKE, out);
    else if (b == ' ')
        emit_key(KEY_SPACE, KeyAction::STROKE, out);
    else
        emit_key(key_for_char(b), KeyAction::STROKE, out);
}

// The event type of a key report: given, or implied by whether the terminal reports them.
bool key_action(const InputDecoder& d, const Params& p, KeyAction& action) {
    if (p.fields < 2 || !p.given[1][1]) {
        action = d.kitty_flags & KITTY_EVENT_TYPES ? KeyAction::PRESS : KeyAction::STROKE;
        return true;
    }
    switch (p.value[1][1]) {
    case 1:
        action = KeyAction::PRESS;
        return true;
    case 2:
        action = KeyAction::REPEAT;
        return true;
    case 3:
        action = KeyAction::RELEASE;
        return true;
    default:
        return false;
    }
}

uint32_t key_mods(const Params& p) {
    uint32_t m = get(p, 1, 0, 1);
    return m > 0 ? m - 1 : 0;
}

bool is_letter(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The key's letter: what it types, or its place (the base layout key) as letter_by_place
// decides.
int kitty_letter(const InputDecoder& d, uint32_t code, uint32_t base) {
    return letter_by_place(is_letter(base) ? key_for_char(base) : NO_KEY,
                           is_letter(code) ? key_for_char(code) : NO_KEY, d.placed_letters);
}

// A keyboard protocol key number as the console would translate it: the character it types
// decides first, so Ctrl with a letter or a digit types a control code and gives nothing, and
// Shift with a digit types a symbol.
int kitty_key(const InputDecoder& d, uint32_t code, uint32_t base, uint32_t mods) {
    bool ctrl = mods & MOD_CTRL, shift = mods & MOD_SHIFT;
    if (const int letter = kitty_letter(d, code, base); letter != NO_KEY)
        return ctrl ? NO_KEY : letter;
    if (is_letter(code))
        return NO_KEY; // a letter given away whose place is no letter's
    if (code >= KITTY_KP_0 && code <= KITTY_KP_9)
        code = '0' + (code - KITTY_KP_0);
    if (code >= '0' && code <= '9')
        return ctrl || shift ? NO_KEY : key_for_char(code);
    switch (code) {
    case 8:
    case 127:
        return KEY_BACKSPACE;
    case 9:
        return KEY_TAB;
    case 13:
    case KITTY_KP_ENTER:
        return KEY_ENTER;
    case 27:
        return KEY_ESCAPE;
    case 32:
        return KEY_SPACE;
    case KITTY_KP_UP:
        return KEY_UP;
    case KITTY_KP_DOWN:
        return KEY_DOWN;
    case KITTY_KP_RIGHT:
        return KEY_RIGHT;
    case KITTY_KP_LEFT:
        return KEY_LEFT;
    case KITTY_LEFT_SHIFT:
    case KITTY_RIGHT_SHIFT:
        return KEY_SHIFT;
    case KITTY_LEFT_CTRL:
    case KITTY_RIGHT_CTRL:
        return KEY_CTRL;
    case KITTY_LEFT_ALT:
    case KITTY_RIGHT_ALT:
        return KEY_ALT;
    default:
        return NO_KEY;
    }
}

void kitty_u(const InputDecoder& d, const Params& p, std::vector<DecodedInput>& out) {
    KeyAction action;
    if (!key_action(d, p, action))
        return;
    // kitty leaves the base layout key out where it is the key itself, as does a terminal
    // without alternate keys, whose keys are then taken to be where they type.
    const uint32_t code = get(p, 0, 0, 0), base = get(p, 0, 2, code), mods = key_mods(p);
    // Another alphabet's Ctrl+C is the key where the C is, as the terminal itself takes it.
    const uint32_t typed = is_letter(code) ? code : base;
    if ((typed == 'c' || typed == 'z') && (mods & MOD_CTRL)) {
        // Interrupt and suspend act on the press alone, the way a legacy terminal's byte does.
        if (action == KeyAction::PRESS || action == KeyAction::STROKE)
            out.push_back(plain_item(typed == 'c' ? DecodedKind::INTERRUPT : DecodedKind::SUSPEND));
        return;
    }
    emit_key(kitty_key(d, code, base, mods), action, out);
}

// The keys whose legacy sequence ends in a letter: CSI [1;mods[:event]] X and SS3 X.
int letter_key(uint8_t final) {
    switch (final) {
    case 'A':
        return KEY_UP;
    case 'B':
        return KEY_DOWN;
    case 'C':
        return KEY_RIGHT;
    case 'D':
        return KEY_LEFT;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return key_for_function(1 + final - 'P');
    case 'Z': // Shift+Tab
        return KEY_TAB;
    default:
        return NO_KEY;
    }
}

int tilde_key(uint32_t n) {
    if (n >= 11 && n <= 15)
        return key_for_function(int(n - 10));
    if (n >= 17 && n <= 21)
        return key_for_function(int(n - 11));
    if (n == 23 || n == 24)
        return key_for_function(int(n - 12));
    return NO_KEY;
}

void sgr_mouse(InputDecoder& d, const Params& p, bool press, std::vector<DecodedInput>& out) {
    uint32_t b = get(p, 0, 0, 0), x = get(p, 1, 0, 0), y = get(p, 2, 0, 0);
    if (p.fields != 3 || x == 0 || y == 0 || (b & (MOUSE_WHEEL | MOUSE_EXTRA_BUTTONS)))
        return;
    DecodedInput move{DecodedKind::MOUSE_MOVE, 0, KeyAction::STROKE, 0, int32_t(x - 1),
                      int32_t(y - 1)};
    if (b & MOUSE_MOTION) {
        out.push_back(move);
        return;
    }
    uint8_t bit = 0;
    if ((b & MOUSE_BUTTON_MASK) == MOUSE_LEFT)
        bit = BUTTON_LEFT_HELD;
    else if ((b & MOUSE_BUTTON_MASK) == MOUSE_RIGHT)
        bit = BUTTON_RIGHT_HELD;
    else
        return;
    if (press) {
        d.buttons |= bit;
        out.push_back(move);
    } else {
        d.buttons &= uint8_t(~bit);
    }
    out.push_back(DecodedInput{DecodedKind::MOUSE_BUTTONS, 0, KeyAction::STROKE, d.buttons, 0, 0});
}

// A win32-input-mode record: Vk;Sc;Uc;Kd;Cs;Rc, translated as the console translates records.
void win32_record(const Params& p, std::vector<DecodedInput>& out) {
    const uint32_t vk = get(p, 0, 0, 0), ch = get(p, 2, 0, 0);
    const bool down = get(p, 3, 0, 0) == 1;
    if (down && (ch == CTRL_C || ch == CTRL_Z)) {
        out.push_back(plain_item(ch == CTRL_C ? DecodedKind::INTERRUPT : DecodedKind::SUSPEND));
        return;
    }
    KeyCode code = 0;
    // A virtual-key code beyond 16 bits is no key; it must not wrap onto one.
    if (vk <= UINT16_MAX && key_for_virtual_key(ch, uint16_t(vk), code))
        out.push_back(key_item(code, down ? KeyAction::PRESS : KeyAction::RELEASE));
}

// A complete CSI sequence: pending holds ESC [ and its parameter bytes, `final` ends it.
void csi(InputDecoder& d, uint8_t final, std::vector<DecodedInput>& out) {
    const uint8_t* s = d.pending + 2;
    size_t n = d.pending_len - 2;
    uint8_t marker = 0;
    if (n > 0 && (s[0] == '<' || s[0] == '=' || s[0] == '>' || s[0] == '?')) {
        marker = s[0];
        s++;
        n--;
    }
    if (marker == '?' && final == 'c') {
        // Device attributes carry a list we have no use for.
        out.push_back(plain_item(DecodedKind::DEVICE_ATTRIBUTES));
        return;
    }
    Params p;
    if (!parse_params(s, n, p))
        return; // intermediates, stray markers: nothing we asked for
    if (marker == '?' && final == 'u') {
        d.kitty_flags = uint8_t(get(p, 0, 0, 0));
        DecodedInput reply = plain_item(DecodedKind::KITTY_FLAGS_REPLY);
        reply.x = d.kitty_flags;
        out.push_back(reply);
        return;
    }
    if (marker == '<') {
        if (final == 'M' || final == 'm')
            sgr_mouse(d, p, final == 'M', out);
        return;
    }
    if (marker != 0)
        return;
    KeyAction action;
    switch (final) {
    case 'u':
        kitty_u(d, p, out);
        return;
    case '_':
        win32_record(p, out);
        return;
    case '~':
        if (key_action(d, p, action))
            emit_key(tilde_key(get(p, 0, 0, 0)), action, out);
        return;
    case 'I':
    case 'O':
        // Bare: with parameters these finals are no focus report.
        if (n == 0)
            out.push_back(
                plain_item(final == 'I' ? DecodedKind::FOCUS_IN : DecodedKind::FOCUS_OUT));
        return;
    default:
        // Home, End and the rest end up here with no key. A first
        // number other than 1 is not a key: a cursor position report also ends in R.
        if (get(p, 0, 0, 1) == 1 && key_action(d, p, action))
            emit_key(letter_key(final), action, out);
        return;
    }
}

void ss3(uint8_t final, std::vector<DecodedInput>& out) {
    if (final >= 'p' && final <= 'y') // the keypad's digits in application mode
        emit_key(key_for_digit(final - 'p'), KeyAction::STROKE, out);
    else if (final == 'M') // the keypad's Enter
        emit_key(KEY_ENTER, KeyAction::STROKE, out);
    else if (final != 'Z')
        emit_key(letter_key(final), KeyAction::STROKE, out);
}

bool is_param_byte(uint8_t b) {
    return b >= 0x20 && b <= 0x3f; // parameters and intermediates
}
bool is_final_byte(uint8_t b) {
    return b >= 0x40 && b <= 0x7e;
}

void start_escape(InputDecoder& d, uint32_t now_ms) {
    d.pending[0] = ESC;
    d.pending_len = 1;
    d.escape_since = now_ms;
}

void feed_byte(InputDecoder& d, uint8_t b, uint32_t now_ms, std::vector<DecodedInput>& out) {
    if (d.skipping) {
        if (is_param_byte(b)) {
            d.escape_since = now_ms;
            return;
        }
        d.skipping = false;
        if (is_final_byte(b))
            return;
    }
    if (d.pending_len == 0) {
        if (b == ESC)
            start_escape(d, now_ms);
        else
            plain_byte(b, out);
        return;
    }
    if (d.pending_len == 1) {
        if (b == '[' || b == 'O') {
            d.pending[d.pending_len++] = b;
        } else if (b == ESC) {
            // Two Escapes: the first was the key (a held Escape repeats like this).
            emit_key(KEY_ESCAPE, KeyAction::STROKE, out);
            start_escape(d, now_ms);
        } else {
            // Escape before a character is Alt with that key.
            d.pending_len = 0;
            plain_byte(b, out);
        }
        return;
    }
    if (is_param_byte(b)) {
        if (d.pending_len == sizeof d.pending) {
            d.pending_len = 0;
            d.skipping = true;
            d.escape_since = now_ms;
        } else {
            d.pending[d.pending_len++] = b;
        }
        return;
    }
    bool is_ss3 = d.pending[1] == 'O';
    if (is_final_byte(b)) {
        if (is_ss3)
            ss3(b, out);
        else
            csi(d, b, out);
        d.pending_len = 0;
        return;
    }
    // A control byte inside a sequence: the sequence was broken, the byte is input of its own.
    d.pending_len = 0;
    feed_byte(d, b, now_ms, out);
}

} // namespace

void decoder_reset(InputDecoder& d) {
    d = InputDecoder{};
}

void decoder_feed(InputDecoder& d, const uint8_t* bytes, size_t n, uint32_t now_ms,
                  std::vector<DecodedInput>& out) {
    // A byte long after a lone Escape does not belong to it, even if no idle call came between.
    decoder_idle(d, now_ms, out);
    for (size_t i = 0; i < n; i++)
        feed_byte(d, bytes[i], now_ms, out);
}

void decoder_idle(InputDecoder& d, uint32_t now_ms, std::vector<DecodedInput>& out) {
    // A sequence is sent in one go: bytes after a pause are new input, not more of it.
    if (d.skipping && now_ms - d.escape_since >= ESCAPE_TIMEOUT_MS)
        d.skipping = false;
    if (d.pending_len == 0 || now_ms - d.escape_since < ESCAPE_TIMEOUT_MS)
        return;
    if (d.pending_len == 1)
        emit_key(KEY_ESCAPE, KeyAction::STROKE, out);
    else if (d.pending_len == 2 && d.pending[1] == 'O')
        emit_key(key_for_letter('O'), KeyAction::STROKE, out); // Alt+Shift+O
    d.pending_len = 0;
}
