#!/usr/bin/env bash
# Builds an optimised binary and the level catalogue (build/, the preset "play") and starts the
# game; its arguments go to the game.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make nlohmann-json3-dev libsdl2-dev
jobs=$(build_jobs)
cmake --preset play >/dev/null
cmake --build --preset play -j "$jobs" >/dev/null
exec ./build/sparkbunnies "$@"
