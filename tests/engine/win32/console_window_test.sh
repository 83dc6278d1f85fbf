#!/usr/bin/env bash
# Plays sparkbunnies.exe in Wine's own console window on a virtual X display, with real key
# presses and releases, and reads the screen from screenshots: the title, a new game, a step in
# the cave, the way to a battle, a fighter that walks exactly as long as its arrow is held, also
# when the arrow is let go in another window, and Ctrl+C. A frozen wall clock gives the game of a known seed. Exits 77 (skipped) where the
# display or Wine cannot be set up.
#   console_window_test.sh WINE64 SPARKBUNNIES_EXE
set -u
wine64=$1
exe=$2
here=$(cd "$(dirname "$0")" && pwd)
screen="python3 $here/console_screen.py"
title_fixture=$here/../../scenes/title_fixture.h
# The seed of the game below: 2026-01-01 00:00:00 UTC.
frozen_clock='2026-01-01 00:00:00'
# Where that game's first level puts the player, and where its battle puts the fighter.
player_x=39
player_y=14
fighter_x=30
fighter_y=20
yellow=255,255,0
# From the start of level 0, up to the door of the next room and along the row of its trainer.
route="Up Up Left Left Left Left Left Left Down Left Left Left Left"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    [ -n "${shots:-}" ] && echo "screenshots in $shots"
    exit 1
}

for tool in Xvfb xdotool xlogo import convert faketime python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x "$wine64" ] || skip "no Wine at $wine64"

shots=$(mktemp -d)
game_pid=""
xvfb_pid=""
other_pid=""
finish() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
    bash "$here/wine_prefix.sh" down "$wine64"
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap finish EXIT

# Not a console: the game says which call failed and ends with status 1. It runs first, on a
# Wine server of its own without a display, whatever the test before left running: which test
# that is, and whether its server still runs, is not this test's to know.
bash "$here/wine_prefix.sh" down "$wine64"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$wine64" "$exe" </dev/null >"$shots/redirected.out" 2>&1 ||
    status=$?
[ "$status" != 0 ] || fail "started with its input redirected"
grep -q "GetConsoleMode failed on standard input" "$shots/redirected.out" ||
    fail "no message for redirected input (status $status): $(cat "$shots/redirected.out")"
# Wine's desktop belongs to the first program of a server: end the one started without a display.
bash "$here/wine_prefix.sh" down "$wine64"

# A display of our own, numbered by Xvfb itself so that parallel runs do not collide.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 10 display <&3 || skip "Xvfb did not start"
export DISPLAY=:$display

# A game saved by an earlier run (Ctrl+C below saves one) would change the title.
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Local/Sparkbunnies
TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$frozen_clock" \
    "$wine64" wineconsole "$exe" >"$shots/game.out" 2>&1 &
game_pid=$!

# The console window takes a few seconds to appear; the game then sets it to 80 by 25 cells of
# 8 by 16 pixels.
window=""
size=""
for _ in $(seq 100); do
    window=$(xdotool search --class conhost.exe 2>/dev/null | tail -n 1)
    if [ -n "$window" ]; then
        size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
        [ "$size" = 640x400 ] && break
    fi
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended at once: $(cat "$shots/game.out")"
    sleep 0.2
done
[ -n "$window" ] || skip "Wine showed no console window"
[ "$size" = 640x400 ] || fail "the console window is $size pixels, not 80x25 cells of 8x16"
xdotool windowfocus "$window" 2>/dev/null

shot() {
    import -window "$window" "$shots/$1.png"
}
tap() {
    xdotool keydown "$1"
    sleep 0.05
    xdotool keyup "$1"
    sleep 0.12
}
# Waits up to 5 s for the title; the console shows the game a moment after its window.
title_seen=""
for _ in $(seq 25); do
    shot title
    if $screen title "$shots/title.png" "$title_fixture" >"$shots/title.txt"; then
        title_seen=1
        break
    fi
    sleep 0.2
done
[ -n "$title_seen" ] || fail "no title: $(cat "$shots/title.txt")"
echo "the title shows"

tap Return
sleep 0.5
shot world
tap Up
sleep 0.3
shot stepped
$screen same "$shots/world.png" $player_x $player_y "$shots/stepped.png" $player_x $((player_y - 1)) ||
    fail "Up did not move the player one cell up"
echo "Enter starts a game and Up moves the player"

for key in ${route#Up }; do
    tap "$key"
done
# The trainer waits about a second, walks up, and the versus screen asks for Enter.
sleep 3
tap Return
sleep 0.5
shot battle
fighter=$($screen find "$shots/battle.png" $yellow)
[ "$fighter" = "$fighter_x,$fighter_y" ] || fail "the fighter is at '$fighter', not at $fighter_x,$fighter_y"
echo "the battle starts"

xdotool keydown Left
sleep 0.4
shot held1
sleep 0.5
shot held2
xdotool keyup Left
sleep 0.3
shot released1
sleep 0.6
shot released2
x_of() {
    local at
    at=$($screen find "$shots/$1.png" $yellow)
    [ "${at#*,}" = "$fighter_y" ] || fail "$1: the fighter is at '$at', not in row $fighter_y"
    echo "${at%,*}"
}
held1=$(x_of held1)
held2=$(x_of held2)
released1=$(x_of released1)
released2=$(x_of released2)
echo "fighter columns: $fighter_x, held $held1 $held2, released $released1 $released2"
[ "$held1" -lt "$fighter_x" ] && [ "$held2" -lt "$held1" ] ||
    fail "the fighter did not keep walking while Left was held"
# Between the last picture while held and the release the fighter may take a step more.
[ "$released1" -le "$held2" ] && [ "$released2" = "$released1" ] ||
    fail "the fighter went on walking after Left was released"
echo "a held arrow walks the fighter for as long as it is held"

# Another program's window, beside the console, to take the focus while an arrow is held. Wine
# tells the console nothing of the lost focus and sends the release to that window.
xlogo -geometry 100x100+800+600 >/dev/null 2>&1 &
other_pid=$!
other=""
for _ in $(seq 50); do
    other=$(xdotool search --class xlogo 2>/dev/null | tail -n 1)
    [ -n "$other" ] && break
    sleep 0.1
done
[ -n "$other" ] || fail "xlogo showed no window"
xdotool keydown Right
sleep 0.4
shot away1
xdotool windowfocus "$other" 2>/dev/null
xdotool keyup Right
sleep 0.4
shot away2
sleep 0.8
shot away3
away1=$(x_of away1)
away2=$(x_of away2)
away3=$(x_of away3)
# With no window manager the keyboard's focus comes back to the console window, but Wine makes
# it its active window again only on a click, as a player would click it; the battle has no use
# for the mouse.
xdotool windowfocus "$window" 2>/dev/null
xdotool mousemove --window "$window" 5 5 click 1
sleep 0.5
shot back
back=$(x_of back)
echo "fighter columns: from $released2, held $away1, let go elsewhere $away2 $away3, focus back $back"
[ "$away1" -gt "$released2" ] || fail "the fighter did not walk while Right was held"
[ "$away3" = "$away2" ] && [ "$back" = "$away3" ] ||
    fail "the fighter went on walking after Right was let go in another window"
echo "an arrow let go in another window stops the fighter"

xdotool keydown ctrl keydown c
sleep 0.05
xdotool keyup c keyup ctrl
for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$game_pid" 2>/dev/null && fail "Ctrl+C did not end the game"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" = 0 ] || fail "Ctrl+C ended the game with status $status: $(cat "$shots/game.out")"
echo "Ctrl+C ends the game with status 0"
rm -rf "$shots"
