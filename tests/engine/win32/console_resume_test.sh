#!/usr/bin/env bash
# A game in Wine's console window, played into a battle and on with keys at random gaps, then
# the window closed as its close button closes it (WM_DELETE_WINDOW; Wine then ends the game at
# once, where Windows would send CTRL_CLOSE_EVENT). Started again, the title says that a game is
# saved, and Enter shows a screen the player was shown in the last second before the close:
# the last one, unless the close ended the game between a present and its save. The game runs as console_probe,
# which logs each screen as the console really showed it: a screenshot could not tell the
# battle's last frame from the one before. Exits 77 (skipped) where the display or Wine cannot
# be set up.
#   console_resume_test.sh WINE64 CONSOLE_PROBE_EXE [TIMING_SEED]
set -u
wine64=$1
probe=$2
# The gaps between keys are random; the seed is printed so that a failure can be played again.
timing_seed=${3:-$(date +%s)}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/console_session.sh"
screen="python3 $here/console_screen.py"
title_fixture=$here/../../scenes/title_fixture.h
# The seed of the game: 2026-01-01 00:00:00 UTC, as in console_window_test.sh, whose route
# leads from the start of level 0 to the row of a trainer.
frozen_clock='2026-01-01 00:00:00'
route="Up Up Left Left Left Left Left Left Down Left Left Left Left"
battle_keys=(space Left Right Up Down space space)

session_check_tools faketime
trap session_end EXIT
session_start_display
session_clear_saves
echo "key timing seed $timing_seed"
RANDOM=$timing_seed
gap() {
    printf '0.%03d' $((20 + RANDOM % 140))
}

wait_for_title() {
    local mode=$1 _
    for _ in $(seq 25); do
        shot "$2"
        $screen "$mode" "$shots/$2.png" "$title_fixture" >"$shots/$2.txt" && return 0
        sleep 0.2
    done
    fail "no title ($mode): $(cat "$shots/$2.txt")"
}

launch=(env TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$frozen_clock")
console_start left.out "$probe" play "$shots/left.frames"
launch=()
wait_for_title title title
tap Return 0.5
for key in $route; do
    tap "$key" "$(gap)"
done
# The trainer waits about a second, walks up, and the versus screen asks for Enter.
sleep 3
tap Return 0.5
for _ in $(seq 12); do
    key=${battle_keys[RANDOM % ${#battle_keys[@]}]}
    if [ $((RANDOM % 3)) = 0 ]; then
        xdotool keydown "$key"
        sleep "$(gap)"
        xdotool keyup "$key"
    else
        tap "$key" 0
    fi
    sleep "$(gap)"
done
shot left
python3 "$here/close_window.py" "$window" || fail "the window could not be asked to close"
console_wait 10 || fail "the game went on after its window was closed"
echo "closing the window ended the game"
[ -f "$(session_saves)/saved-game.sbrec" ] || fail "no saved game in $(session_saves)"

console_start continued.out "$probe" play "$shots/continued.frames"
wait_for_title title-saved title-saved
echo "the title says that a game is saved"
tap Return 1
shot continued
xdotool keydown ctrl keydown c
sleep 0.05
xdotool keyup c keyup ctrl
console_wait 10 || fail "Ctrl+C did not end the continued game"
python3 "$here/console_frames.py" resumed "$shots/left.frames" "$shots/continued.frames" ||
    fail "Enter did not show the screen that was left"
rm -rf "$shots"
