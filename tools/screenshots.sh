#!/usr/bin/env bash
# Takes the README's screenshots from a real terminal: kitty on a private virtual X display
# plays seed 42 by real key presses and releases (xdotool), and each picture is the kitty
# window, reduced to its few colours. The game's clock runs at a tenth of real time
# (libfaketime), so that a trainer's walk and the shots in flight last long enough to be caught.
# Writes docs/screenshots/{title,cave,shop,battle}.png. Everything it starts is ended at exit.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make nlohmann-json3-dev libsdl2-dev xvfb kitty xdotool imagemagick faketime \
    fonts-dejavu-core libgl1-mesa-dri
cmake -S . -B build-shots -DCMAKE_BUILD_TYPE=Release -DSPARKBUNNIES_TESTS=OFF \
    -DSPARKBUNNIES_BENCH=OFF >/dev/null
cmake --build build-shots -j "$(build_jobs)" --target sparkbunnies >/dev/null

out=docs/screenshots
seed=42
speed=0.1
mkdir -p "$out"
tmp=$(mktemp -d)
xvfb_pid="" kitty_pid=""
cleanup() {
    [ -n "$kitty_pid" ] && kill "$kitty_pid" 2>/dev/null && wait "$kitty_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "screenshots: $*" >&2
    exit 1
}

# -displayfd: Xvfb picks a free display itself.
exec {display_fd}>"$tmp/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$tmp/display")"
unset WAYLAND_DISPLAY

sock=$tmp/kitty.sock
LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE --class sparkbunnies-shots \
    -o allow_remote_control=yes --listen-on "unix:$sock" \
    -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no \
    -o font_family='DejaVu Sans Mono' -o font_size=11 -o cursor_blink_interval=0 \
    -o enable_audio_bell=no \
    env TERM=xterm-kitty COLORTERM=truecolor LANG=C.UTF-8 \
    faketime -f "+0 x$speed" ./build-shots/sparkbunnies --seed "$seed" >"$tmp/kitty.log" 2>&1 &
kitty_pid=$!

window=""
for _ in $(seq 150); do
    window=$(xdotool search --classname sparkbunnies-shots 2>/dev/null | head -1 || true)
    [ -n "$window" ] && [ -S "$sock" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "kitty's window did not appear (see $tmp/kitty.log)"
xdotool windowfocus --sync "$window" 2>/dev/null || true

screen_text() { kitty @ --to "unix:$sock" get-text 2>/dev/null; }
wait_text() {
    local until=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$until" ]; do
        screen_text | grep -qF -- "$1" && return 0
        sleep 0.2
    done
    screen_text >&2
    fail "the screen never showed '$1'"
}
# Waits until the screen text passes a test (a shell function given the text on stdin).
wait_until() {
    local until=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$until" ]; do
        screen_text | "$1" && return 0
        sleep 0.1
    done
    screen_text >&2
    fail "the screen never passed $1"
}
key() {
    for k in "$@"; do
        xdotool keydown "$k" && sleep 0.1 && xdotool keyup "$k" && sleep 0.15
    done
}
shot() {
    import -window "$window" "$tmp/$1.png"
    # The screen has at most 16 colours; a palette keeps each picture small.
    convert "$tmp/$1.png" -strip -colors 16 -define png:exclude-chunks=date,time "PNG8:$out/$1.png"
    echo "$out/$1.png: $(stat -c %s "$out/$1.png") bytes"
}

wait_text "[Press Enter to start]"
sleep 0.5
shot title

key Return
wait_text "Grass-Cave I"
# The start lies on the ladder, with the shop one cell down and four right. It is entered by
# Right: the shop acts on releases, and the release of Down would move its cursor.
key Down Right Right Right Right
wait_text "[Leave shop]"
sleep 0.5
shot shop
key Up Return
wait_text "Grass-Cave I"

# Through the door on the right and up into the row of the trainer at (31, 8), four cells off.
key Up Up Right Right Up Up
# It stops 60 frames on spotting, then takes a step every 6: caught one step on, at (30, 8).
trainer_stepped() { [ "$(sed -n 9p | cut -c31-32)" = "@." ]; }
wait_until trainer_stepped
shot cave

wait_text "Press Enter"
key Return
# A step right, off the column of the block in the middle, then fire upwards and hold it: the
# first shots leave after 80 frames, and the picture is taken once both fighters' are in flight.
sleep 2
xdotool keydown Right
sleep 2
xdotool keyup Right
key Up
xdotool keydown space
shots_in_flight() { [ "$(sed -n '3,23p' | cut -c6-46 | tr -cd o | wc -c)" -ge 2 ]; }
wait_until shots_in_flight
shot battle
xdotool keyup space
