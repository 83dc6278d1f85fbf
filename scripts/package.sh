#!/usr/bin/env bash
# Builds the Debian package build-package/sparkbunnies_<version>_<arch>.deb from a Release build
# of the program and the install rules, and prints its path.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
# dpkg-dev and file: CPack computes Depends with dpkg-shlibdeps, and finds the binaries with file.
ensure_packages cmake g++ make nlohmann-json3-dev libsdl2-dev dpkg-dev file
jobs=$(build_jobs)
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs" >/dev/null
rm -f build-package/sparkbunnies_*.deb
if ! (cd build-package && cpack -G DEB >cpack.log 2>&1); then
    cat build-package/cpack.log >&2
    echo "sparkbunnies: cpack could not build the package" >&2
    exit 1
fi
ls build-package/sparkbunnies_*.deb
