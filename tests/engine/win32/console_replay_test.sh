#!/usr/bin/env bash
# Recordings replayed in Wine's console window give the frames a headless replay gives, present
# for present: the recording made by the terminal program in tmux at real speed, and the
# computer player's whole won game at 64 times (real speed would take half an hour). Each runs
# in console_probe, which checks the console after every present against the engine's screen
# and the headless reference. Then sparkbunnies.exe --replay itself, at max: its last screen, as
# a screenshot shows it, is the reference's last, and a key leaves with status 0. Exits 77
# (skipped) where the display or Wine cannot be set up.
#   console_replay_test.sh WINE64 CONSOLE_PROBE_EXE SPARKBUNNIES_EXE RECORDING
set -u
wine64=$1
probe=$2
exe=$3
recording=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/console_session.sh"

session_check_tools
trap session_end EXIT
session_start_display

# Runs the probe with the arguments before its result file and checks the result; the run may
# take as long as the replay at its speed, and Wine's start on top.
probe_replay() {
    local name=$1 seconds=$2
    shift 2
    console_start "$name.out" "$probe" "$@" "$shots/$name.result"
    console_wait "$seconds" || fail "$name: the replay did not end in $seconds seconds"
    [ -s "$shots/$name.result" ] || fail "$name: no result (status $console_status): $(cat "$shots/$name.out")"
    read -r verdict <"$shots/$name.result"
    case $verdict in
    ok*) echo "$name: $verdict, each the reference's and shown by the console" ;;
    *) fail "$name: $verdict" ;;
    esac
}

probe_replay terminal-battle 150 replay "$recording" 1
probe_replay playthrough 120 replay-playthrough 64
probe_replay terminal-battle-max 30 replay "$recording" max

console_start replay.out "$exe" --replay "$recording" --speed max
# At max the minute of battle is over in a moment; its last screen stays until a key.
sleep 3
shot replayed
python3 "$here/console_screen.py" screen "$shots/replayed.png" "$shots/terminal-battle-max.result" ||
    fail "sparkbunnies.exe --replay did not end at the reference's last screen"
kill -0 "$console_pid" 2>/dev/null || fail "the replay did not wait for a key at its end"
tap space
console_wait 10 || fail "a key at the end of the replay did not leave it"
[ "$console_status" = 0 ] || fail "the replay ended with status $console_status"
echo "sparkbunnies.exe --replay shows the reference's last screen and leaves on a key"
rm -rf "$shots"
