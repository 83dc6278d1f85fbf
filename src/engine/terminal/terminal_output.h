#pragma once
// Output to a terminal that may stop reading at any time: the game's own non-blocking output,
// writes with a bound for the way out, and the lines that follow it. Everything here but
// open_output may be called from a signal handler.
#include <csignal>
#include <cstddef>
#include <cstdint>

// The way out waits no longer than this for a terminal that has stopped reading.
constexpr uint32_t LEAVE_WRITE_MS = 50;

// The game's output, or -1 before it is opened.
extern volatile sig_atomic_t out_fd;
// Set while a write waits for the terminal to read, and left set when it gave up.
extern volatile sig_atomic_t output_waiting;

// Milliseconds on the monotonic clock, the one every bound here is measured on.
uint64_t monotonic_ms();

// The terminal opened a second time with a non-blocking file description of its own, so that
// the shell's stays as it was; where that cannot be had (the game runs as another user than
// the terminal's owner), the standard output, made non-blocking while the game runs. -1 with
// errno when the standard output's flags cannot be changed.
int open_output();
// The shared standard output's flags as the shell had them (exit, suspend, crash), and the
// game's again after a stop. take_shared_output is false with errno where that fails.
void give_back_shared_output();
bool take_shared_output();
// Closes the output once the process has written its last line.
void close_output();

// Writes all of it within LEAVE_WRITE_MS, riding out partial writes and a full queue; true when
// all of it went out. With make_room, a terminal that has stopped reading loses what it has not
// read yet (the game's last pictures, about to go anyway) so that the way out and the lines
// after it fit: the way out starts with CAN, which ends whatever escape the cut left open.
bool write_bounded(int fd, const char* p, size_t n, bool make_room);

// True when both descriptors are the same terminal device.
bool same_terminal(int a, int b);
