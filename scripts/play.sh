#!/usr/bin/env bash
# Builds an optimised binary and starts the game.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make nlohmann-json3-dev libsdl2-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSPARKBUNNIES_TESTS=OFF -DSPARKBUNNIES_BENCH=OFF >/dev/null
cmake --build build -j "$(build_jobs)" --target sparkbunnies >/dev/null
exec ./build/sparkbunnies "$@"
