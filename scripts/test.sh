#!/usr/bin/env bash
# The test command. With no argument it runs every stage below in this order; name stages to
# run only those (e.g. `bash scripts/test.sh unit`). Each stage installs what it needs, builds
# what it runs, and stops the command at its first failure.
#   format   every tracked C++ file is as clang-format writes it
#   unit     builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and warnings as
#            errors (build-test/), checks what only the Windows build and the page compile
#            (syntax only), then runs the headless unit tests
#   pty      the program in pseudo-terminals and run from a shell, and every crash state of its
#            saves at a small size (tools/crash_states.py)
#   window   the window: SDL's offscreen driver, and the program under Xvfb
#   fuzz     fuzzes the input decoder and the whole game, FUZZ_SECONDS each (default 60; 0 skips)
#   package  the manual page, the desktop files, the install rules and the Debian package
#   play     the README's commands: scripts/play.sh builds the game and the level catalogue
#   windows  cross-compiles the Windows build and runs its tests under Wine
#   web      builds the browser page and plays it in headless Chromium with real key events,
#            and watches recordings there against the headless viewer (sparkbunnies-frames)
# Not in the default run, since it takes minutes and finds nothing new most days:
#   tidy     clang-tidy with .clang-tidy over every source the test build compiles
# SPARKBUNNIES_JOBS sets how many compilers and tests run at once (default: one per core).
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh

ALL_STAGES=(format unit pty window fuzz package play windows web)
OTHER_STAGES=(tidy)

usage() {
    echo "usage: bash scripts/test.sh [STAGE...]" >&2
    echo "stages: ${ALL_STAGES[*]} (the default, in this order); also: ${OTHER_STAGES[*]}" >&2
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${ALL_STAGES[@]}")
for stage in "${stages[@]}"; do
    case " ${ALL_STAGES[*]} ${OTHER_STAGES[*]} " in
    *" $stage "*) ;;
    *)
        echo "sparkbunnies: no test stage '$stage'" >&2
        usage
        exit 2
        ;;
    esac
done

fuzz_seconds=${FUZZ_SECONDS:-60}
case " ${stages[*]} " in
*" fuzz "*)
    if ! [[ $fuzz_seconds =~ ^[0-9]+$ ]]; then
        echo "sparkbunnies: FUZZ_SECONDS must be a whole number of seconds (it is '$fuzz_seconds')" >&2
        exit 2
    fi
    ;;
esac

jobs=$(build_jobs)

# Removed however the command ends, a failure or Ctrl+C included.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT

# What configuring the sanitized test build needs: every library of the game, the tests and the
# benchmarks (ncurses and libvterm are the peers the encoder is measured against).
TEST_BUILD_PACKAGES=(cmake g++ make libgtest-dev nlohmann-json3-dev libbenchmark-dev
    libncurses-dev libvterm-dev pkg-config libsdl2-dev)

configure_test_build() {
    ensure_packages "${TEST_BUILD_PACKAGES[@]}" "$@"
    cmake --preset test >/dev/null
}

# Runs the test build's tests with one label; fails when the label has none, so that a renamed
# label cannot pass by running nothing.
run_label() {
    local label=$1
    if (cd build-test && ctest -N -L "^$label\$" | grep -q '^Total Tests: 0$'); then
        echo "sparkbunnies: the test build has no tests labelled '$label'" >&2
        exit 1
    fi
    ctest --preset test -L "^$label\$" -j "$jobs"
}

stage_format() {
    ensure_packages clang-format git
    local files
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        files=$(git ls-files -- '*.cpp' '*.h')
    else
        files=$(find src tests tools bench -name '*.cpp' -o -name '*.h')
    fi
    if ! echo "$files" | xargs clang-format --dry-run --Werror; then
        echo "format: FAILED; clang-format -i FILE writes a file as it should be" >&2
        exit 1
    fi
    echo "format: $(echo "$files" | wc -l) files as clang-format writes them"
}

stage_unit() {
    # MinGW-w64 checks the Windows build's sources (cmake/platform_checks.cmake).
    configure_test_build g++-mingw-w64-x86-64-posix
    cmake --build --preset test -j "$jobs"
    # A test that no stage's label selects would never run.
    local unlabelled
    unlabelled=$(cd build-test && ctest -N -LE . | sed -n 's/^ *Test *#[0-9]*: //p')
    if [ -n "$unlabelled" ]; then
        echo "sparkbunnies: these tests have no label, so no stage runs them:" >&2
        echo "$unlabelled" >&2
        exit 1
    fi
    run_label unit
}

stage_pty() {
    # strace records the save's calls for the crash states (tools/crash_states.py); asciinema
    # and ttyrec are the players the pty tests run exported games in.
    configure_test_build strace asciinema ttyrec
    cmake --build --preset test -j "$jobs" --target sparkbunnies_pty_tests
    run_label pty
}

stage_window() {
    # The window's test on X needs a virtual display with real key events and screenshots.
    configure_test_build xvfb xdotool x11-apps faketime
    cmake --build --preset test -j "$jobs" --target sparkbunnies_window_tests
    run_label window
}

stage_fuzz() {
    if [ "$fuzz_seconds" -eq 0 ]; then
        echo "fuzz: skipped (FUZZ_SECONDS=0)"
        return
    fi
    # libclang-rt-dev is the fuzzer runtime of Debian's default clang, whichever version that is.
    ensure_packages cmake make clang libclang-rt-dev nlohmann-json3-dev libsdl2-dev
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs" --target decoder_fuzz game_fuzz recording_fuzz
    local target corpus log
    for target in decoder game recording; do
        # Fuzz a copy of the committed corpus, so that a run never changes the checkout.
        corpus=$(mktemp -d)
        scratch+=("$corpus")
        cp tests/fuzz/corpus/$target/* "$corpus"/
        log=build-fuzz/$target.log
        if ! ./build-fuzz/${target}_fuzz -max_total_time="$fuzz_seconds" -print_final_stats=1 \
            -artifact_prefix=build-fuzz/ "$corpus" >"$log" 2>&1; then
            tail -n 60 "$log"
            echo "fuzz $target: FAILED (the crashing input is in build-fuzz)" >&2
            exit 1
        fi
        echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs in ${fuzz_seconds}s, no fault"
        rm -rf "$corpus"
    done
}

stage_package() {
    bash scripts/check_package.sh
}

stage_play() {
    local version got
    version=$(sed -n 's/^project(sparkbunnies VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    got=$(bash scripts/play.sh --version)
    if [ "$got" != "sparkbunnies $version" ]; then
        echo "play: scripts/play.sh --version says '$got', not 'sparkbunnies $version'" >&2
        exit 1
    fi
    # The catalogue the README names, from the tree play.sh builds, gives the golden game.
    if ! ./build/sparkbunnies-catalog 42 | cmp -s - tests/data/catalog/seed-42.json; then
        echo "play: build/sparkbunnies-catalog 42 differs from tests/data/catalog/seed-42.json" >&2
        exit 1
    fi
    echo "play: build/sparkbunnies and build/sparkbunnies-catalog work as the README says"
}

stage_windows() {
    ensure_packages cmake make g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev \
        wine wine64 xvfb xdotool x11-apps imagemagick faketime python3 fonts-dejavu-core
    cmake --preset windows-test >/dev/null
    cmake --build --preset windows-test -j "$jobs"
    ctest --preset windows-test -j "$jobs"
}

stage_web() {
    ensure_packages emscripten chromium chromium-driver python3-selenium
    bash scripts/build-web.sh
    # The headless viewer the page's frames are compared with, from the test build.
    configure_test_build
    cmake --build build-test -j "$jobs" --target sparkbunnies-frames
    # Debian's python3, which has Selenium, whatever python3 comes first on the PATH.
    local status=0
    /usr/bin/python3 tests/engine/web/page_test.py build-web build-test/sparkbunnies-frames || status=$?
    if [ "$status" -eq 77 ]; then
        echo "web: the page test was skipped"
    elif [ "$status" -ne 0 ]; then
        echo "web: FAILED" >&2
        exit 1
    fi
}

stage_tidy() {
    ensure_packages clang-tidy
    # The test build's compile_commands.json says how each file is compiled.
    configure_test_build
    if ! run-clang-tidy -p build-test -j "$jobs" -quiet "$PWD/(src|tests|tools|bench)/" \
        >build-test/clang-tidy.log 2>&1; then
        grep -E 'warning:|error:' build-test/clang-tidy.log >&2 || tail -n 40 build-test/clang-tidy.log >&2
        echo "tidy: FAILED (the whole output is in build-test/clang-tidy.log)" >&2
        exit 1
    fi
    echo "tidy: no finding"
}

for stage in "${stages[@]}"; do
    echo "== $stage"
    "stage_$stage"
done
