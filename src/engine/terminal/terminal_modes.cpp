#include "engine/terminal/terminal_modes.h"

#include <cstring>

#include "session/printable.h"

namespace {

constexpr TerminalMode MODES[MODE_COUNT] = {
    {"\x1b[?1049h", "\x1b[?1049l"}, {"\x1b[?25l", "\x1b[?25h"},     {"\x1b[?7l", "\x1b[?7h"},
    {"\x1b[?1004h", "\x1b[?1004l"}, {"\x1b[?9001h", "\x1b[?9001l"},
};
// Disambiguate escapes, report event types, report alternate keys (the base layout key tells a
// key's place), report all keys as escape codes. Pushed on the
// alternate screen's own stack, so popping it leaves the main screen's flags alone. The query
// after the push lets the decoder learn which flags the terminal took: only with event types
// on is a report without one a press, otherwise it is a stroke whose release we must make up.
constexpr TerminalMode KITTY_KEYBOARD = {"\x1b[>15u\x1b[?u", "\x1b[<u"};

// CAN first: a frame cut short (by a signal, or by throwing away what a stalled terminal had not
// read) may have left an escape open, and CAN ends any; where none is open it does nothing.
constexpr char LEAVE_PREFIX[] = "\x18\x1b[?2026l\x1b[0m";
// Where the alternate screen is missing (GNU screen without altscreen), the game drew on the
// shell's screen: cleared, with the cursor at the start of a line, before the prompt comes back.
// Where it exists, this clears a screen about to go.
constexpr char CLEAR_DRAWN[] = "\x1b[2J\x1b[H";

bool append(char* out, size_t capacity, size_t& length, const char* s) {
    const size_t n = std::strlen(s);
    if (length + n > capacity)
        return false;
    // A byte sequence with a length, not a C string: no terminating zero belongs in it.
    std::memcpy(out + length, s, n); // NOLINT(bugprone-not-null-terminated-result)
    length += n;
    return true;
}

} // namespace

TerminalMode terminal_mode(size_t step, bool kitty) {
    if (step == MODE_KEYBOARD && kitty)
        return KITTY_KEYBOARD;
    return MODES[step];
}

size_t build_enter_modes(unsigned steps, bool kitty, char* out, size_t capacity) {
    size_t length = 0;
    for (size_t step = 0; step < MODE_COUNT; ++step)
        if ((steps & mode_bit(step)) &&
            !append(out, capacity, length, terminal_mode(step, kitty).enter))
            return 0;
    return length;
}

size_t build_leave_modes(unsigned steps, bool kitty, char* out, size_t capacity) {
    size_t length = 0;
    if (!(steps & ALL_MODES))
        return 0;
    if (!append(out, capacity, length, LEAVE_PREFIX))
        return 0;
    if ((steps & mode_bit(MODE_ALTERNATE_SCREEN)) && !append(out, capacity, length, CLEAR_DRAWN))
        return 0;
    for (size_t step = MODE_COUNT; step-- > 0;)
        if ((steps & mode_bit(step)) &&
            !append(out, capacity, length, terminal_mode(step, kitty).leave))
            return 0;
    return length;
}

size_t build_enter_sequence(bool kitty, char* out, size_t capacity) {
    size_t length = build_enter_modes(ALL_MODES, kitty, out, capacity);
    if (!length || !append(out, capacity, length, CLEAR_SCREEN))
        return 0;
    return length;
}

size_t build_leave_sequence(bool kitty, char* out, size_t capacity) {
    return build_leave_modes(ALL_MODES, kitty, out, capacity);
}

termios raw_termios(const termios& original) {
    termios raw = original;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // A read after poll has said there is input returns what is there without waiting.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

std::string title_sequence(const char* text) {
    return "\x1b]2;" + printable_status(text) + "\x1b\\";
}
