#!/usr/bin/env bash
# Builds the browser page with Debian's emscripten into build-web/: index.html and every file it
# loads. Serve that folder with any static file server, e.g.
#   python3 -m http.server -b 127.0.0.1 -d build-web
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake make emscripten
jobs=$(build_jobs)
# Debian's emcc runs its JavaScript tools with the node on the PATH, which finds Debian's own
# modules only through NODE_PATH when it is not Debian's node.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S . -B build-web-cmake -DCMAKE_BUILD_TYPE=Release -DSPARKBUNNIES_TESTS=OFF \
    -DSPARKBUNNIES_BENCH=OFF >/dev/null
cmake --build build-web-cmake -j "$jobs" --target sparkbunnies_web
rm -rf build-web
cp -r build-web-cmake/page build-web
echo "Built build-web/ ($(du -cb build-web/* | tail -n 1 | cut -f1) bytes); serve it with: python3 -m http.server -b 127.0.0.1 -d build-web"
