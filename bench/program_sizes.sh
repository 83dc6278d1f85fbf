#!/usr/bin/env bash
# The size of the program on each platform, stripped as it ships: the Linux program as the
# Debian package strips it (cmake/deb_strip.cmake), the Windows program as
# scripts/build-windows.sh strips it, and the browser page as scripts/build-web.sh builds it
# (its module, and every file it loads). Builds the package, windows and web builds first;
# nothing is installed. Usage: bash bench/program_sizes.sh
set -eu
export LC_ALL=C
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake make g++ binutils g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    emscripten
jobs=$(build_jobs)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs" >/dev/null
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
    -o "$tmp/linux" build-package/sparkbunnies
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target sparkbunnies >/dev/null
x86_64-w64-mingw32-strip -o "$tmp/windows.exe" build-windows/sparkbunnies.exe
# emcmake says how it configures on stderr: only a failure's words are shown.
bash scripts/build-web.sh >/dev/null 2>"$tmp/web.err" || { cat "$tmp/web.err" >&2; exit 1; }

linux=$(stat -c %s "$tmp/linux")
windows=$(stat -c %s "$tmp/windows.exe")
wasm=$(stat -c %s build-web/sparkbunnies.wasm)
page=$(du -cb build-web/* | tail -n 1 | cut -f1)
printf '%-53s %9s B\n' "the Linux program (build-package/sparkbunnies)" "$linux" \
    "the Windows program (build-windows/sparkbunnies.exe)" "$windows" \
    "the page's module (build-web/sparkbunnies.wasm)" "$wasm" \
    "the whole page (build-web/)" "$page"
printf 'the Windows program is %.2f times the Linux one\n' "$(echo "$windows / $linux" | bc -l)"
