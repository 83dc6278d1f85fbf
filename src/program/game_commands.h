#pragma once
// What --games does: lists the games played, the best of each cave, one game's summary, or
// removes the oldest recordings after asking. Returns the program's exit status.
#include <cstdio>

#include "program/command_line.h"

// `out` is closed, as the program's standard output is, so that what could not be written is
// told. `in` answers the question --keep asks, and only where `in_terminal` says a person is there
// to answer it.
int run_games(const CommandLine& options, std::FILE* in, bool in_terminal, std::FILE* out,
              std::FILE* err);
