#!/usr/bin/env bash
# Runs console_tick_rate.exe in Wine's console window on a virtual X display and prints its
# figures. WINEPREFIX, when set, names the Wine prefix to use; otherwise a fresh one is made
# (about 10 s) and removed afterwards.
#   console_tick_rate.sh [CONSOLE_TICK_RATE_EXE [SECONDS]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-$here/../build-windows-test/console_tick_rate.exe}
seconds=${2:-10}
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
for tool in Xvfb "$wine64"; do
    command -v "$tool" >/dev/null || { echo "console_tick_rate.sh: $tool is not installed" >&2; exit 1; }
done
[ -f "$exe" ] || { echo "console_tick_rate.sh: no $exe (build the Windows tests first)" >&2; exit 1; }

work=$(mktemp -d)
[ -n "${WINEPREFIX:-}" ] || export WINEPREFIX=$work/prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
finish() {
    bash "$here/../tests/engine/win32/wine_prefix.sh" down "$wine64"
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "console_tick_rate.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display
bash "$here/../tests/engine/win32/wine_prefix.sh" up "$wine64"

# The result file by its Windows name: Wine maps the Unix root to drive Z.
cp "$exe" "$work/console_tick_rate.exe"
"$wine64" wineconsole "$work/console_tick_rate.exe" "Z:${work//\//\\}\\result.txt" "$seconds" \
    >"$work/console.out" 2>&1 || true
[ -s "$work/result.txt" ] || { echo "console_tick_rate.sh: no figures; Wine said:" >&2; cat "$work/console.out" >&2; exit 1; }
cat "$work/result.txt"
