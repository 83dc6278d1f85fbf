#!/usr/bin/env bash
# Cross-compiles the Windows build with its unit tests and runs them under Wine: the whole
# suite in one Wine process, then the game in Wine's console window on a virtual display.
# The same as the windows stage of the test command.
set -eu
exec bash "$(dirname "$0")/test.sh" windows
