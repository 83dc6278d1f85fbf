#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and warnings as errors,
# and runs every test.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make libgtest-dev nlohmann-json3-dev libbenchmark-dev libncurses-dev
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPARKBUNNIES_SANITIZE=ON
cmake --build build-test -j "$(build_jobs)"
cd build-test
ctest --output-on-failure -j "$(build_jobs)" --timeout 600
