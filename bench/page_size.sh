#!/usr/bin/env bash
# What a browser downloads to play the page: each file of the built page folder (build-web/ of
# scripts/build-web.sh) in bytes and compressed with gzip -9, and their sums.
#   bash bench/page_size.sh [PAGE_DIR]
set -eu
dir=${1:-build-web}
[ -f "$dir/index.html" ] || { echo "page_size.sh: no page in $dir (bash scripts/build-web.sh)" >&2; exit 1; }
total=0
packed=0
printf '| file | bytes | gzip -9 |\n|---|---|---|\n'
for f in "$dir"/*; do
    [ -f "$f" ] || continue
    bytes=$(stat -c %s "$f")
    gz=$(gzip -9 -c "$f" | wc -c)
    total=$((total + bytes))
    packed=$((packed + gz))
    printf '| %s | %d | %d |\n' "$(basename "$f")" "$bytes" "$gz"
done
printf '| all | %d | %d |\n' "$total" "$packed"
