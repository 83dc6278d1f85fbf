#pragma once
// What --verify and --export do: each reads a recording as --replay does, runs without a screen,
// and returns the program's exit status.
#include "program/command_line.h"

int run_verify(const CommandLine& options);
int run_export(const CommandLine& options);
