#pragma once
// The backend for POSIX terminals: the only code that touches the terminal.
#include "engine/engine.h"

const EngineBackend& terminal_backend();
// The exit status after create_engine failed (the reason has been printed to stderr).
int terminal_failure_status();
// The exit status once the loop has ended and the terminal has been restored.
int terminal_exit_status();
// Prints a line for the shell after the loop has ended (the last seed, say): bounded where
// stderr is the game's terminal, so that one that has stopped reading cannot hold the exit.
void terminal_print_after_leaving(const char* text);
