#!/usr/bin/env bash
# One battle in the game's window against the same battle in xterm, on one private Xvfb server:
# the same seed (a frozen wall clock), the same keys from xdotool, the same seconds measured
# from /proc. Each run measures, in the window and then in xterm, the title and the cave left
# alone, then the battle with nothing pressed and with Left and Right held in turn: the CPU of
# the game (in xterm: the game and the terminal), its wake-ups a second (voluntary context
# switches of every thread) and the X server's CPU apart, then the memory (PSS, RSS) and
# threads at the end. After RUNS runs (default 5) it prints
# min / median / max of every figure and of the ratio window / xterm within each run. Needs
# Xvfb, xterm, xdotool, faketime, bc and ImageMagick's import.
# Usage: [SCREEN=WxH] [RUNS=N] bash bench/window_vs_xterm.sh [build dir, default build] [seconds, 10]
# (the window opens at the largest whole scale that fits the screen: 2 on the default 1280x800)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
runs=${RUNS:-5}
idle_seconds=3
game=$(readlink -f "$build/sparkbunnies")
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"
for tool in Xvfb xterm xdotool xdpyinfo faketime bc import; do
    command -v "$tool" >/dev/null || { echo "window_vs_xterm.sh needs $tool" >&2; exit 1; }
done
# A state directory of its own: a saved game would make Enter on the title continue it.
export XDG_STATE_HOME="$out/state"
# A seed whose sixth step right brings a trainer, and a battle with room to walk (the window
# test's route search finds the same one).
when='2026-01-01 00:00:06'
taps=6

Xvfb :97 -screen 0 "${SCREEN:-1280x800}x24" -nolisten tcp -ardelay 660 -arinterval 40 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$XDG_STATE_HOME"' EXIT
export DISPLAY=:97
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cpu_ns() { # the processor time of every thread of the given pids, in nanoseconds (schedstat:
    # clock ticks would make a tenth of a per cent in ten seconds the smallest step)
    local t=0 p f
    for p in "$@"; do
        for f in /proc/"$p"/task/*/schedstat; do t=$((t + $(awk '{print $1}' "$f"))); done
    done
    echo "$t"
}
switches() { # voluntary context switches of every thread of the given pids: their wake-ups
    local s=0 p f
    for p in "$@"; do
        for f in /proc/"$p"/task/*/status; do
            s=$((s + $(awk '$1 == "voluntary_ctxt_switches:" {print $2}' "$f")))
        done
    done
    echo "$s"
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
now_ns() { date +%s%N; }

# measure NAME SECONDS ACTION: runs ACTION (a function) for SECONDS and appends a line
# "NAME cpu% wakeups/s xserver% game-alone%" to $results.
measure() {
    local name=$1 secs=$2 action=$3 t0 x0 w0 g0 n0 t1 x1 w1 g1 n1
    # shellcheck disable=SC2086
    t0=$(cpu_ns $pids) w0=$(switches $pids) x0=$(cpu_ns "$xvfb") g0=$(cpu_ns $game_pids) n0=$(now_ns)
    "$action" "$secs"
    # shellcheck disable=SC2086
    t1=$(cpu_ns $pids) w1=$(switches $pids) x1=$(cpu_ns "$xvfb") g1=$(cpu_ns $game_pids) n1=$(now_ns)
    printf '%s %s %s %s %s\n' "$name" \
        "$(echo "($t1 - $t0) * 100 / ($n1 - $n0)" | bc -l)" \
        "$(echo "($w1 - $w0) * 1000000000 / ($n1 - $n0)" | bc -l)" \
        "$(echo "($x1 - $x0) * 100 / ($n1 - $n0)" | bc -l)" \
        "$(echo "($g1 - $g0) * 100 / ($n1 - $n0)" | bc -l)" >>"$results"
}
leave_alone() { sleep "$1"; }
hold_in_turn() {
    local end=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool keydown Left
        sleep 1
        xdotool keyup Left
        xdotool keydown Right
        sleep 1
        xdotool keyup Right
    done
}

run() {
    local mode=$1 top win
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
    # faketime only waits for the game: left out.
    pids=$(for p in $(descendants "$top"); do
        [ "$(cat "/proc/$p/comm")" = faketime ] || echo "$p"
    done)
    # shellcheck disable=SC2086
    game_pids=$(for p in $pids; do [ "$(cat "/proc/$p/comm")" = sparkbunnies ] && echo "$p"; done)
    measure "$mode-title" "$idle_seconds" leave_alone
    xdotool key Return
    sleep 1
    measure "$mode-cave" "$idle_seconds" leave_alone
    for _ in $(seq "$taps"); do xdotool key Right; sleep 0.1; done
    sleep 6 # the trainer walks up
    xdotool key Return
    sleep 1
    measure "$mode-still" "$seconds" leave_alone
    measure "$mode-held" "$seconds" hold_in_turn
    # shellcheck disable=SC2086
    printf '%s %s %s %s\n' "$mode-memory" "$(echo "$(kb Pss smaps_rollup $pids) / 1024" | bc -l)" \
        "$(echo "$(kb VmRSS status $pids) / 1024" | bc -l)" "$(threads $pids)" >>"$results"
    import -window root "$out/$mode-$run_number.png"
    # shellcheck disable=SC2046
    kill $(descendants "$top") 2>/dev/null || true
    wait "$top" 2>/dev/null || true
}

for run_number in $(seq "$runs"); do
    results="$out/run-$run_number.txt"
    : >"$results"
    rm -rf "$XDG_STATE_HOME"
    run window
    rm -rf "$XDG_STATE_HOME"
    run xterm
    echo "run $run_number:" >&2
    cat "$results" >&2
done

# min / median / max of column COLUMN of the lines named NAME over the runs, or of the ratio of
# NAME to PEER within each run.
stats() {
    sort -g | awk '{v[NR] = $1} END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.2f / %.2f / %.2f", v[1], m, v[NR]}'
}
column() { # NAME COLUMN
    for f in "$out"/run-*.txt; do awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$f"; done
}
ratio() { # NAME PEER COLUMN
    for f in "$out"/run-*.txt; do
        awk -v n="$1" -v p="$2" -v c="$3" '$1 == n {a = $c} $1 == p {b = $c}
            END {if (b > 0) print a / b; else print "inf"}' "$f"
    done
}
echo
echo "min / median / max of $runs runs; CPU in % of a core, wake-ups a second; $seconds s each (the title and the cave $idle_seconds s)"
printf '%-8s %-8s %-24s %-24s %-24s %-24s\n' case where CPU wake-ups "X server CPU" "the game alone: CPU"
for case in title cave still held; do
    for mode in window xterm; do
        printf '%-8s %-8s %-24s %-24s %-24s %-24s\n' "$case" "$mode" \
            "$(column "$mode-$case" 2 | stats)" "$(column "$mode-$case" 3 | stats)" \
            "$(column "$mode-$case" 4 | stats)" "$(column "$mode-$case" 5 | stats)"
    done
    [ "$case" = still ] || [ "$case" = held ] || continue
    printf '%-8s %-8s %-24s %-24s %-24s\n' "$case" ratio \
        "$(ratio "window-$case" "xterm-$case" 2 | stats)" \
        "$(ratio "window-$case" "xterm-$case" 3 | stats)" \
        "$(ratio "window-$case" "xterm-$case" 4 | stats)"
done
echo
printf '%-8s %-24s %-24s %-24s\n' memory "PSS (MB)" "RSS (MB)" threads
for mode in window xterm; do
    printf '%-8s %-24s %-24s %-24s\n' "$mode" "$(column "$mode-memory" 2 | stats)" \
        "$(column "$mode-memory" 3 | stats)" "$(column "$mode-memory" 4 | stats)"
done
echo "screenshots of each run's last moment: $out/window-N.png $out/xterm-N.png"
