#!/usr/bin/env bash
# Draws the desktop icons data/icons/sparkbunnies-SIZE.png: two cells of the cave side by side,
# the player (black '@' on light green) facing a trainer (light grey '@' on light red), in the
# game's VGA colours and with the window's own 8x16 glyph of '@'. Two cells make 16x16 pixels,
# the smallest icon; the larger ones repeat each pixel, so every size shows the same picture the
# window draws. Needs ImageMagick (Debian's imagemagick).
set -eu
cd "$(dirname "$0")/.."
command -v convert >/dev/null || { echo "make_icon: convert is missing (apt-get install imagemagick)" >&2; exit 1; }

# The sixteen rows of the glyph of byte 64, '@', one byte a row, leftmost pixel in the top bit.
rows=$(sed -n 's|^ *{\(.*\)}, // 64 U+0040$|\1|p' src/engine/pixels/font_data.cpp | tr -d ' ' | tr ',' ' ')
[ "$(echo "$rows" | wc -w)" -eq 16 ] || { echo "make_icon: no glyph of '@' in font_data.cpp" >&2; exit 1; }

# A plain PPM of the two cells: each row is the player's cell, then the trainer's.
ppm() {
    echo "P3 16 16 255"
    local row bit
    for row in $rows; do
        for cell in "0 0 0/85 255 85" "170 170 170/255 85 85"; do
            for bit in 128 64 32 16 8 4 2 1; do
                if (((row & bit) != 0)); then echo "${cell%/*}"; else echo "${cell#*/}"; fi
            done
        done
    done
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ppm >"$tmp/cells.ppm"
mkdir -p data/icons
for size in 16 32 48 64 128 256; do
    out=data/icons/sparkbunnies-$size.png
    # -sample repeats pixels rather than blending them; no timestamps, so drawing again gives
    # the same bytes.
    convert "$tmp/cells.ppm" -sample "${size}x${size}" -strip -define png:exclude-chunks=date,time \
        "PNG8:$out"
    echo "$out: $(stat -c %s "$out") bytes"
done
