#!/usr/bin/env bash
# Cross-compiles build-windows/sparkbunnies.exe for 64-bit Windows 10 and 11 with MinGW-w64,
# linked statically so that it needs no DLLs beyond those every Windows has.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake make g++-mingw-w64-x86-64-posix
jobs=$(build_jobs)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
echo "build-windows/sparkbunnies.exe"
