#!/usr/bin/env bash
# Cross-compiles build-windows/sparkbunnies.exe for 64-bit Windows 10 and 11 with MinGW-w64,
# linked statically so that it needs no DLLs beyond those every Windows has, and the level
# catalogue build-windows/sparkbunnies-catalog.exe beside it; both stripped of their symbols.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nlohmann-json3-dev
jobs=$(build_jobs)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
for program in sparkbunnies sparkbunnies-catalog; do
    x86_64-w64-mingw32-strip "build-windows/$program.exe"
    echo "build-windows/$program.exe"
done
