#!/usr/bin/env bash
# Wine's console window made too small for the game and given its size back, in console_probe,
# which writes what the window shows after every change: the console is titled after the game
# and given its own title back at the end; a window too small shows the notice, in full at the
# smallest size Wine allows (40x20 here), and pauses the game; dragged back to 640x400 pixels
# it is 80x25 cells again and the game goes on; Enter while the notice shows has the game set
# the size itself, and does nothing else. Exits 77 (skipped) where the display or Wine cannot be
# set up.
#   console_resize_test.sh WINE64 CONSOLE_PROBE_EXE
set -u
wine64=$1
probe=$2
here=$(cd "$(dirname "$0")" && pwd)
title_fixture=$here/../../scenes/title_fixture.h
. "$here/console_session.sh"

session_check_tools
trap session_end EXIT
session_start_display
session_clear_saves

text=$shots/window.txt
# The last thing the window showed, its "== WIDTHxHEIGHT TITLE" line first.
last_shown() {
    awk '/^== [0-9]+x[0-9]+ /{block=""} /^== [0-9]+x[0-9]+ /,0{block=block $0 "\n"} END{printf "%s", block}' "$text"
}
# Waits up to 5 s for the window to show the given size in cells.
wait_for_size() {
    local _
    for _ in $(seq 25); do
        last_shown | head -n 1 | grep -q "^== $1 " && return 0
        sleep 0.2
    done
    return 1
}
geometry() {
    xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p'
}
# The title screen, whole, in a window of 80 by 25 cells.
expect_title() {
    local _
    for _ in $(seq 25); do
        [ "$(geometry)" = 640x400 ] && shot "$1" &&
            python3 "$here/console_screen.py" title "$shots/$1.png" "$title_fixture" >"$shots/$1.txt" &&
            return 0
        sleep 0.2
    done
    fail "$1: no title screen in a window of 640x400 (it is $(geometry)): $(cat "$shots/$1.txt")"
}

console_start probe.out "$probe" watch-window "$text"
wait_for_size 80x25 || fail "the window never showed 80x25 cells: $(cat "$text")"
expect_title title
head -n 1 "$text" | grep -q '^== before .*console_probe' ||
    fail "the console's title was not the program's path before the game: $(head -n 1 "$text")"
last_shown | head -n 1 | grep -qx '== 80x25 Sparkbunnies' ||
    fail "the console is not titled Sparkbunnies: $(last_shown | head -n 1)"
[ "$(xdotool getwindowname "$window")" = Sparkbunnies ] ||
    fail "the console window is named '$(xdotool getwindowname "$window")'"
echo "the console is titled Sparkbunnies"

# 320x200 pixels: Wine keeps at least 20 rows, so 40x20 cells. What the window shows, up to its
# last row with text.
notice_40x20="== 40x20 Sparkbunnies








  Please enlarge the console window to
           80x25 (now 40x20)
     Drag its edges, or press Enter"
shrink() {
    xdotool windowsize "$window" 320 200
    wait_for_size 40x20 || fail "$1: the window did not become 40x20 cells: $(last_shown | head -n 1)"
    sleep 0.3
    [ "$(last_shown)" = "$notice_40x20" ] || fail "$1: the notice is not as it should be:
$(last_shown)"
}
shrink "made small"
echo "a window of 40x20 cells shows the whole notice"

xdotool windowsize "$window" 640 400
wait_for_size 80x25 || fail "dragged back to 640x400 the window is $(last_shown | head -n 1)"
expect_title dragged-back
echo "dragged back to 640x400, the window is 80x25 cells and the game goes on"

shrink "made small again"
# Held past the keyboard's repeat delay: its repeats and its release are the notice's too, and
# must not start a game on the title screen.
xdotool keydown Return
sleep 1.2
xdotool keyup Return
wait_for_size 80x25 || fail "Enter did not set the window to 80x25: $(last_shown | head -n 1)"
sleep 0.3
expect_title entered
echo "Enter while the notice shows sets the window to 80x25, and does nothing else"

xdotool keydown ctrl keydown c
sleep 0.05
xdotool keyup c keyup ctrl
console_wait 10 || fail "Ctrl+C did not end the game"
before=$(head -n 1 "$text")
after=$(tail -n 1 "$text")
[ "$after" = "== after ${before#== before }" ] ||
    fail "the console's title was not given back: $before, then $after"
echo "the console's own title is given back at the end"
rm -rf "$shots"
