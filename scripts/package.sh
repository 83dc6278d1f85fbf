#!/usr/bin/env bash
# Builds the Debian package build-package/sparkbunnies_<version>_<arch>.deb from a Release build
# of the program and the install rules, and prints its path. The program is built with Debian's
# hardening flags, and two builds of one commit give the same bytes, wherever the checkout is.
# Where lintian is installed, the package must pass it (see LINTIAN_ACCEPTED below).
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
# dpkg-dev and file: CPack computes Depends with dpkg-shlibdeps, and finds the binaries with file.
ensure_packages cmake g++ make nlohmann-json3-dev libsdl2-dev dpkg-dev file gzip xz-utils

# The informational tags lintian --pedantic still reports, each as lintian words it after the
# package's name, and why each stays. Any other tag, and any error or warning, fails the build.
LINTIAN_ACCEPTED=(
    # "Your everytime goal" is a line of the encyclopedia, a text of the game shown as written.
    'spelling-error-in-binary everytime every time [usr/games/sparkbunnies]'
)

# The time of the commit stamps every file, so that a rebuild of it gives the same archive.
SOURCE_DATE_EPOCH=$(source_date_epoch)
export SOURCE_DATE_EPOCH

# Debian's hardening flags, everything of them (bindnow too), with the checkout's own path
# mapped to '.' in the program, as dpkg-buildflags does for the directory it runs in.
flags() {
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"
}
cmake --preset package -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build --preset package -j "$(build_jobs)" >/dev/null
rm -f build-package/sparkbunnies_*.deb
if ! (cd build-package && cpack -G DEB >cpack.log 2>&1); then
    cat build-package/cpack.log >&2
    echo "sparkbunnies: cpack could not build the package" >&2
    exit 1
fi
deb=$(ls build-package/sparkbunnies_*.deb)

if command -v lintian >/dev/null; then
    if ! report=$(lintian --pedantic --display-info --display-experimental --fail-on none \
        --tag-display-limit 0 "$deb" 2>"$(dirname "$deb")/lintian.log"); then
        cat "$(dirname "$deb")/lintian.log" >&2
        echo "sparkbunnies: lintian could not check $deb" >&2
        exit 1
    fi
    # A line is "I: sparkbunnies: tag-name details"; only I and P tags can be accepted.
    refused=$(echo "$report" | grep -E '^[A-Z]: ' | grep -vxF -f <(
        for tag in "${LINTIAN_ACCEPTED[@]}"; do printf 'I: sparkbunnies: %s\nP: sparkbunnies: %s\n' "$tag" "$tag"; done
    ) || true)
    if [ -n "$refused" ]; then
        echo "$refused" >&2
        echo "sparkbunnies: lintian finds fault with $deb" >&2
        exit 1
    fi
    # A tag lintian no longer reports leaves the list, so that the list stays true.
    for tag in "${LINTIAN_ACCEPTED[@]}"; do
        if ! echo "$report" | grep -qxF -e "I: sparkbunnies: $tag" -e "P: sparkbunnies: $tag"; then
            echo "sparkbunnies: lintian no longer reports '$tag'; take it out of LINTIAN_ACCEPTED" >&2
            exit 1
        fi
    done
fi
echo "$deb"
