#pragma once
// The escape sequences that put a terminal into the game's modes and take it out again. Pure
// code: the backend writes them, and its crash handler builds the way out of what was entered.
#include <cstddef>
#include <string>

#include <termios.h>

// Asks for the kitty keyboard flags, then for the primary device attributes: a terminal that
// answers only the second lacks the kitty protocol. Sent only once the alternate screen is on:
// st reads the first part as "restore cursor", which must not move the user's cursor.
constexpr char KEYBOARD_QUERY[] = "\x1b[?u\x1b[c";
constexpr unsigned KEYBOARD_QUERY_TIMEOUT_MS = 300;

struct TerminalMode {
    const char* enter;
    const char* leave;
};

// One step of the way in, in order; the way out undoes them in reverse.
enum : size_t {
    MODE_ALTERNATE_SCREEN,
    MODE_HIDDEN_CURSOR,
    MODE_NO_AUTOWRAP,
    MODE_FOCUS_REPORTS, // CSI I and CSI O when the terminal gains and loses the focus
    MODE_KEYBOARD,      // the kitty flags where the terminal has them, else win32-input-mode
    MODE_COUNT,
};
TerminalMode terminal_mode(size_t step, bool kitty);

// Sets of steps, one bit per step.
constexpr unsigned mode_bit(size_t step) {
    return 1u << step;
}
constexpr unsigned ALL_MODES = (1u << MODE_COUNT) - 1;
// What can be entered before the terminal's keyboard is known.
constexpr unsigned SCREEN_MODES = ALL_MODES & ~mode_bit(MODE_KEYBOARD);

constexpr size_t MAX_MODE_SEQUENCE = 160;
// The way in: every mode, then a cleared screen. Returns the length written (without a zero).
size_t build_enter_sequence(bool kitty, char* out, size_t capacity);
// The way out: any escape a cut-short frame left open ended, any open synchronized update ended,
// colours reset, every mode undone in reverse.
size_t build_leave_sequence(bool kitty, char* out, size_t capacity);
// The same for the steps given, in order: entering them (no clearing), and leaving them (empty
// when none is given). 0 also when the buffer is too small. Pure and async-signal-safe, so a
// signal handler can build the way out of exactly what has been entered.
size_t build_enter_modes(unsigned steps, bool kitty, char* out, size_t capacity);
size_t build_leave_modes(unsigned steps, bool kitty, char* out, size_t capacity);
// Clears the screen in the default colours once every mode is in.
constexpr char CLEAR_SCREEN[] = "\x1b[0m\x1b[2J";

// The game's input settings derived from the user's: bytes as they come, no echo, no line
// editing, no CR/NL translation, while the signal keys (Ctrl+C, Ctrl+Z, Ctrl+\) keep working.
termios raw_termios(const termios& original);

// The terminal's title for a line of status: the user's title pushed on the terminal's stack of
// titles before the first, and popped at the way out (XTWINOPS 22 and 23, for the window title
// that OSC 2 sets). A terminal without the stack ignores both; an empty title is then left
// rather than the game's last line.
constexpr char TITLE_PUSH[] = "\x1b[22;2t";
constexpr char TITLE_POP[] = "\x1b]2;\x1b\\\x1b[23;2t";
// OSC 2 with the text escaped and bounded (printable_status), so that nothing in it can end the
// sequence early or reach the terminal as a control.
std::string title_sequence(const char* text);
