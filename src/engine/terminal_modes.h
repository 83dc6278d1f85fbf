#pragma once
// The escape sequences that put a terminal into the game's modes and take it out again. Pure
// code: the backend writes them, and precomputes the way out for its crash handler.
#include <cstddef>

#include <termios.h>

// Asks for the kitty keyboard flags, then for the primary device attributes: a terminal that
// answers only the second lacks the kitty protocol.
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
    MODE_MOUSE,
    MODE_KEYBOARD, // the kitty flags where the terminal has them, else win32-input-mode
    MODE_COUNT,
};
TerminalMode terminal_mode(size_t step, bool kitty);

constexpr size_t MAX_MODE_SEQUENCE = 160;
// The way in: every mode, then a cleared screen. Returns the length written (without a zero).
size_t build_enter_sequence(bool kitty, char* out, size_t capacity);
// The way out: any open synchronized update ended, colours reset, every mode undone in reverse.
size_t build_leave_sequence(bool kitty, char* out, size_t capacity);

// The game's input settings derived from the user's: bytes as they come, no echo, no line
// editing, no CR/NL translation, while the signal keys (Ctrl+C, Ctrl+Z, Ctrl+\) keep working.
termios raw_termios(const termios& original);
