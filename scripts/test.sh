#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and warnings as errors,
# fuzzes the input decoder and the whole game for a bounded time, checks the install rules and
# the Debian package, and runs every test; then cross-compiles the Windows build and runs its
# tests under Wine (scripts/test-windows.sh).
# FUZZ_SECONDS sets how long each fuzz target runs (default 60; 0 skips fuzzing).
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
# The window needs SDL, and its test a virtual X display with real key events and screenshots.
ensure_packages cmake g++ make libgtest-dev nlohmann-json3-dev libbenchmark-dev libncurses-dev libvterm-dev pkg-config \
    clang libclang-rt-14-dev libsdl2-dev xvfb xdotool x11-apps faketime
jobs=$(build_jobs)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPARKBUNNIES_SANITIZE=ON
cmake --build build-test -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
    CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSPARKBUNNIES_SANITIZE=ON -DSPARKBUNNIES_FUZZ=ON -DSPARKBUNNIES_TESTS=OFF \
        -DSPARKBUNNIES_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target decoder_fuzz game_fuzz recording_fuzz
    for target in decoder game recording; do
        # Fuzz a copy of the committed corpus, so that a run never changes the checkout.
        corpus=$(mktemp -d)
        cp tests/fuzz/corpus/$target/* "$corpus"/
        log=build-fuzz/$target.log
        if ! ./build-fuzz/${target}_fuzz -max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix=build-fuzz/ \
            "$corpus" >"$log" 2>&1; then
            tail -n 60 "$log"
            echo "fuzz $target: FAILED (the crashing input is in build-fuzz)" >&2
            exit 1
        fi
        echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs in ${fuzz_seconds}s, no fault"
        rm -rf "$corpus"
    done
fi

# The manual page, the desktop files, the install rules and the Debian package.
bash scripts/check_package.sh

(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 600)

# The Windows build, cross-compiled, with its tests under Wine.
bash scripts/test-windows.sh
