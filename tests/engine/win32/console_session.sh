# What the tests in Wine's console window share, sourced by them: a virtual X display of their
# own, programs started in Wine's console window, screenshots and keys. The sourcing script sets
# wine64 and here (its own folder) first, and calls session_end on its way out.

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    [ -n "${shots:-}" ] && echo "screenshots and logs in $shots"
    exit 1
}

session_check_tools() {
    local tool
    for tool in Xvfb xdotool import convert python3 "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    [ -x "$wine64" ] || skip "no Wine at $wine64"
}

xvfb_pid=""
console_pid=""
launch=()
shots=$(mktemp -d)

session_end() {
    [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null
    bash "$here/wine_prefix.sh" down "$wine64"
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}

# A display of our own, numbered by Xvfb itself so that parallel runs do not collide; then a
# fresh Wine server, since Wine's desktop belongs to the first program of a server and one
# started without a display would show no console window.
session_start_display() {
    exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
    xvfb_pid=$!
    local display
    read -r -t 10 display <&3 || skip "Xvfb did not start"
    export DISPLAY=:$display
    bash "$here/wine_prefix.sh" down "$wine64"
}

# The game's folder in the prefix (%LOCALAPPDATA%\Sparkbunnies), emptied so that a saved game
# of an earlier test or run cannot change what the title shows.
session_clear_saves() {
    rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Local/Sparkbunnies
}
session_saves() {
    echo "$WINEPREFIX"/drive_c/users/*/AppData/Local/Sparkbunnies
}

# Starts the command in Wine's console window, its output to the named log in $shots, and
# waits for the window; sets console_pid and window. The words of the launch array, if any, go
# before Wine's (a frozen clock, say). The game sets the console to 80 by 25
# cells of 8 by 16 pixels a moment after the window appears.
console_start() {
    local log=$1
    shift
    "${launch[@]}" "$wine64" wineconsole "$@" >"$shots/$log" 2>&1 &
    console_pid=$!
    window=""
    local size="" _
    for _ in $(seq 100); do
        window=$(xdotool search --class conhost.exe 2>/dev/null | tail -n 1)
        if [ -n "$window" ]; then
            size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
            [ "$size" = 640x400 ] && break
        fi
        kill -0 "$console_pid" 2>/dev/null || fail "the console ended at once: $(cat "$shots/$log")"
        sleep 0.2
    done
    [ -n "$window" ] || skip "Wine showed no console window"
    [ "$size" = 640x400 ] || fail "the console window is $size pixels, not 80x25 cells of 8x16"
    xdotool windowfocus "$window" 2>/dev/null
    return 0
}

# Waits up to the given seconds for the console's program to end; its status in console_status.
console_wait() {
    local _
    for _ in $(seq $(($1 * 5))); do
        kill -0 "$console_pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$console_pid" 2>/dev/null && return 1
    wait "$console_pid"
    console_status=$?
    console_pid=""
    return 0
}

shot() {
    import -window "$window" "$shots/$1.png"
}
tap() {
    xdotool keydown "$1"
    sleep 0.05
    xdotool keyup "$1"
    sleep "${2:-0.12}"
}
