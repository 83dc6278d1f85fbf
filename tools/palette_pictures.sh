#!/usr/bin/env bash
# Draws docs/palettes/: one battle screen of the computer player's won game (seed 42) in each
# palette, as the window and the page draw it (sparkbunnies-frames --picture: the cell renderer
# itself), and a sheet of each palette as each kind of colour blindness sees it, simulated with
# the matrices of Machado, Oliveira and Fernandes 2009 (full severity) on linear RGB, as
# tests/engine/palette_test.cpp does.
#   tools/palette_pictures.sh [BUILD_DIR]   a build with sparkbunnies-frames (default build-test)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-test}
frames=$build/sparkbunnies-frames
[ -x "$frames" ] || { echo "palette_pictures: no $frames: build it first" >&2; exit 1; }
command -v convert >/dev/null && command -v montage >/dev/null ||
    { echo "palette_pictures: needs ImageMagick" >&2; exit 1; }
out=docs/palettes
# At the speed max the viewer presents every 1000th or so frame; this one is a battle with
# creatures of five elements on the screen.
present=108
palettes="vga deuteranopia protanopia tritanopia high-contrast"
declare -A matrix=(
    [protanopia]="0.152286 1.052583 -0.204868 0.114503 0.786281 0.099216 -0.003882 -0.048116 1.051998"
    [deuteranopia]="0.367322 0.860646 -0.227968 0.280085 0.672501 0.047413 -0.011820 0.042940 0.968881"
    [tritanopia]="1.255528 -0.076749 -0.178779 -0.078411 0.930809 0.147602 0.004733 0.691367 0.303900"
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
"$frames" --play-through "$tmp/won.sbrec"
png() {
    local in=$1
    shift
    convert "$in" -strip -define png:exclude-chunks=date,time "$@"
}
sheet=()
for p in $palettes; do
    "$frames" --picture "$tmp/won.sbrec" "$present" "$p" "$tmp/$p.ppm" >/dev/null
    png "$tmp/$p.ppm" "PNG8:$out/battle-$p.png"
    cp "$tmp/$p.ppm" "$tmp/$p-normal.ppm"
    for kind in protanopia deuteranopia tritanopia; do
        convert "$tmp/$p.ppm" -colorspace RGB -color-matrix "${matrix[$kind]}" -colorspace sRGB \
            "$tmp/$p-$kind.ppm"
    done
    for kind in normal protanopia deuteranopia tritanopia; do
        sheet+=(-label "$p, $kind" "$tmp/$p-$kind.ppm")
    done
done
montage "${sheet[@]}" -tile 4x -geometry 320x200+4+4 -background white -font DejaVu-Sans \
    -pointsize 13 "$tmp/sheet.png"
png "$tmp/sheet.png" +dither -colors 128 "PNG8:$out/as-seen.png"
ls -l "$out"
