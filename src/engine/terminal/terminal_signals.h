#pragma once
// The terminal backend's signals, installed and dropped together: the quit, resize, suspend and
// continue signals only set a flag and wake the loop through a pipe; the signals that would end
// the process restore the terminal first (from the flags below alone), then the handler that
// was there before ours runs, then the signal does what it would have done.
#include <csignal>

#include <termios.h>

// Set by the handlers, cleared by the loop once handled.
extern volatile sig_atomic_t quit_requested;
extern volatile sig_atomic_t resized;
extern volatile sig_atomic_t suspend_requested;
extern volatile sig_atomic_t continued;

// What the crash handler undoes, kept by the backend step by step as it changes the terminal.
struct CrashUndo {
    volatile sig_atomic_t raw_entered;
    volatile sig_atomic_t modes_entered; // bits of terminal_modes.h's steps
    volatile sig_atomic_t kitty_keyboard;
    termios original; // the shell's settings, set before raw_entered
};
extern CrashUndo crash_undo;

// Installs every handler, writing the wake-ups to wake_fd. Only the signals the game acts on
// must be caught: false with errno where one of those cannot be.
bool install_handlers(int wake_fd);
// Every handler but the quit signals' goes back; those stay until the exit, so that a late one
// cannot end the process with another status.
void restore_handlers();

// Holds back the crash handler's signals while the main path undoes what it undoes.
void hold_fatal_signals(sigset_t& before);
void release_fatal_signals(const sigset_t& before);

// Stops the process as SIGTSTP would have; returns once it is continued (or at once, where the
// process group cannot be stopped).
void stop_process();
