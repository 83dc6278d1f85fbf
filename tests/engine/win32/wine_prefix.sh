#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests share ("up"), or ends what still runs in it ("down").
# WINEPREFIX names the prefix; an existing one is used as it is, so only the first run pays for
# wineboot.
#   wine_prefix.sh up|down WINE64
set -eu
wine64=$2
wineserver=$(dirname "$wine64")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

up() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        rm -rf "$WINEPREFIX"
        # Without 32-bit Wine, wineboot fails on its 32-bit part but makes a usable prefix.
        "$wine64" wineboot -i || true
        # The registry is written out when the server ends.
        "$wineserver" -w
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot made no prefix in $WINEPREFIX"; return 1; }
    fi
}

case $1 in
up)
    # Wine's server and services outlive wineboot: they get none of the caller's output,
    # which would otherwise stay open until they end.
    log=$(mktemp)
    if ! up </dev/null >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        exit 1
    fi
    rm -f "$log"
    ;;
down)
    "$wineserver" -k 2>/dev/null || true
    ;;
esac
