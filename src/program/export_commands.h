#pragma once
// What --verify and --export do: each reads a recording as --replay does, runs without a screen,
// and returns the program's exit status.
#include "program/command_line.h"

int run_verify(const CommandLine& options);
int run_export(const CommandLine& options);
// After the game is gone: a summary for people beside each recording a game finished in this run
// went to (the recording's name with .txt for .sbrec). One that cannot be written is left out.
void write_game_summaries();
