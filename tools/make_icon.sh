#!/usr/bin/env bash
# Draws data/sparkbunnies.png, the desktop icon: two cells of the cave side by side, the player
# (black '@' on light green) facing a trainer (light grey '@' on light red), in the game's VGA
# colours. Needs ImageMagick and the DejaVu fonts (Debian's imagemagick, fonts-dejavu-core).
set -eu
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
[ -f "$font" ] || { echo "make_icon: $font is missing (apt-get install fonts-dejavu-core)" >&2; exit 1; }

cell() { # background, foreground, output
    convert -size 64x128 "xc:$1" -font "$font" -pointsize 92 -fill "$2" \
        -gravity center -annotate +0+0 '@' "$3"
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cell 'rgb(85,255,85)' 'rgb(0,0,0)' "$tmp/player.png"
cell 'rgb(255,85,85)' 'rgb(170,170,170)' "$tmp/trainer.png"
# No timestamps in the file, so that drawing it again gives the same bytes.
convert "$tmp/player.png" "$tmp/trainer.png" +append -strip -depth 8 -colors 32 \
    -define png:exclude-chunks=date,time data/sparkbunnies.png
echo "data/sparkbunnies.png: $(stat -c %s data/sparkbunnies.png) bytes"
