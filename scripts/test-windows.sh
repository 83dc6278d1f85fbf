#!/usr/bin/env bash
# Cross-compiles the Windows build with its unit tests and runs them under Wine: the whole
# suite in one Wine process, then the game in Wine's console window on a virtual display.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake make g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev \
    wine wine64 xvfb xdotool x11-apps imagemagick faketime python3 fonts-dejavu-core
jobs=$(build_jobs)

cmake -S . -B build-windows-test -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows-test -j "$jobs"
cd build-windows-test
ctest --output-on-failure -j "$jobs" --timeout 600
