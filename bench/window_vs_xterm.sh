#!/usr/bin/env bash
# CPU and memory of one battle in the game's window against the same battle in xterm, on one
# private Xvfb server: the same seed (a frozen wall clock), the same keys from xdotool, the same
# ten seconds measured from /proc. The xterm figures add the terminal and the game; the X
# server's share is shown apart. Needs Xvfb, xterm, xdotool, faketime and ImageMagick's import.
# Usage: [SCREEN=WxH] bash bench/window_vs_xterm.sh [build dir, default build] [seconds, 10]
# (the window opens at the largest whole scale that fits the screen: 2 on the default 1280x800)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
game=$(readlink -f "$build/sparkbunnies")
out=${OUT:-$(mktemp -d)}
# A seed whose sixth step right brings a trainer, and a battle with room to walk (the window
# test's route search finds the same one).
when='2026-01-01 00:00:06'
taps=6
hz=$(getconf CLK_TCK)

Xvfb :97 -screen 0 "${SCREEN:-1280x800}x24" -nolisten tcp -ardelay 660 -arinterval 40 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:97
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

ticks() { # utime + stime of the given pids
    local t=0 p
    for p in "$@"; do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
    echo "$t"
}
kb() { # a field of /proc/PID/smaps_rollup or status, summed over the pids
    local field=$1 file=$2 s=0 p
    shift 2
    for p in "$@"; do s=$((s + $(awk -v f="$field:" '$1 == f {print $2}' "/proc/$p/$file"))); done
    echo "$s"
}
threads() {
    local s=0 p
    for p in "$@"; do s=$((s + $(awk '$1 == "Threads:" {print $2}' "/proc/$p/status"))); done
    echo "$s"
}
descendants() { # the pid and every process under it
    echo "$1"
    local c
    for c in $(ps -o pid= --ppid "$1"); do descendants "$c"; done
}

run() {
    local mode=$1 top win pids t0 x0 t1 x1
    if [ "$mode" = window ]; then
        TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$when" "$game" --window \
            </dev/null >/dev/null 2>&1 &
        top=$!
        win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sparkbunnies$' | head -1)
    else
        xterm -geometry 80x25 -e env TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$when" \
            "$game" --terminal &
        top=$!
        win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$top" | head -1)
    fi
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    sleep 2
    xdotool key Return
    sleep 1
    for _ in $(seq "$taps"); do xdotool key Right; sleep 0.1; done
    sleep 6 # the trainer walks up
    xdotool key Return
    sleep 1
    # faketime only waits for the game: left out.
    pids=$(for p in $(descendants "$top"); do
        [ "$(cat "/proc/$p/comm")" = faketime ] || echo "$p"
    done)
    echo "$mode: measuring $(for p in $pids; do cat "/proc/$p/comm"; done | tr '\n' ' ')" >&2
    # shellcheck disable=SC2086
    t0=$(ticks $pids)
    x0=$(ticks "$xvfb")
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool keydown Left
        sleep 1
        xdotool keyup Left
        xdotool keydown Right
        sleep 1
        xdotool keyup Right
    done
    # shellcheck disable=SC2086
    t1=$(ticks $pids)
    x1=$(ticks "$xvfb")
    import -window root "$out/$mode.png"
    # shellcheck disable=SC2086
    printf '%-7s game%s: CPU %5.1f %% of a core, PSS %6.1f MB, RSS %6.1f MB, %2d threads; X server CPU %5.1f %%\n' \
        "$mode" "$([ "$mode" = xterm ] && echo ' + xterm' || echo '        ')" \
        "$(echo "($t1 - $t0) * 100 / $hz / $seconds" | bc -l)" \
        "$(echo "$(kb Pss smaps_rollup $pids) / 1024" | bc -l)" \
        "$(echo "$(kb VmRSS status $pids) / 1024" | bc -l)" "$(threads $pids)" \
        "$(echo "($x1 - $x0) * 100 / $hz / $seconds" | bc -l)"
    # shellcheck disable=SC2046
    kill $(descendants "$top") 2>/dev/null || true
    wait "$top" 2>/dev/null || true
}

run window
run xterm
echo "screenshots of the last moment: $out/window.png $out/xterm.png"
