#!/usr/bin/env bash
# Checks what a player installs: the manual page renders without warnings, the desktop files
# validate, `cmake --install` installs exactly the expected files, and the Debian package holds
# the same files with its fields and a computed Depends, and runs from a throwaway root.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages appstream desktop-file-utils mandoc groff-base binutils
app_id=io.github.sparkbunnies.Sparkbunnies
version=$(sed -n 's/^project(sparkbunnies VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
failures=0
fail() {
    echo "package check: $*" >&2
    failures=$((failures + 1))
}

# What the install rules must put under the prefix, and nothing else.
expected=$(sort <<LIST
games/sparkbunnies
share/applications/$app_id.desktop
share/doc/sparkbunnies/LICENSE
share/doc/sparkbunnies/README.md
share/doc/sparkbunnies/terminus-font-licence.txt
share/icons/hicolor/128x128/apps/sparkbunnies.png
share/man/man6/sparkbunnies.6
share/metainfo/$app_id.metainfo.xml
LIST
)

lint=$(mandoc -Tlint -W warning sparkbunnies.6 2>&1) || fail "mandoc -Tlint: $lint"
warnings=$(groff -t -man -Tutf8 -ww -z sparkbunnies.6 2>&1 || echo "groff failed")
[ -z "$warnings" ] || fail "groff warns: $warnings"
grep -q "^\.TH SPARKBUNNIES 6 .* \"sparkbunnies $version\"" sparkbunnies.6 ||
    fail "the manual page does not name version $version"
out=$(desktop-file-validate data/$app_id.desktop 2>&1) || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net data/$app_id.metainfo.xml 2>&1) ||
    fail "appstreamcli validate: $out"

deb=$(bash scripts/package.sh)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install build-package --prefix "$tmp/prefix" >/dev/null
installed=$(cd "$tmp/prefix" && find . ! -type d | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] ||
    fail "cmake --install installs other files:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"

case "$deb" in
*/sparkbunnies_${version}_amd64.deb | */sparkbunnies_${version}_"$(dpkg --print-architecture)".deb) ;;
*) fail "unexpected package name $deb" ;;
esac
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
[ "$packaged" = "$expected" ] ||
    fail "the package holds other files than the install rules:"$'\n'"$(diff <(echo "$expected") <(echo "$packaged"))"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = sparkbunnies ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q 'MIT licence' || fail "the description names no licence"
dpkg -x "$deb" "$tmp/root"
program=$tmp/root/usr/games/sparkbunnies

# Depends names exactly the packages of the libraries the program links (dpkg-shlibdeps leaves
# what those load to their own packages): the C and C++ runtime. SDL is opened at run time for
# the window only, so it is linked by nothing and only recommended.
check_depends() {
    local depends names soname lib owner linked=""
    depends=$(field Depends)
    [ -n "$depends" ] || fail "no Depends"
    names=$(echo "$depends" | tr ',|' '\n\n' | awk 'NF {print $1}' | sort -u)
    for soname in $(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
        lib=$(ldd "$program" | awk -v n="$soname" '$1 == n && $2 == "=>" {print $3}')
        owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null || true)
        owner=${owner%%:*}
        if [ -z "$owner" ]; then
            fail "no package owns $soname (${lib:-not found})"
        else
            linked+="$owner"$'\n'
        fi
        case "$soname" in
        libSDL2*) fail "the program links $soname: the window must open it at run time" ;;
        esac
    done
    linked=$(echo -n "$linked" | sort -u)
    [ "$names" = "$linked" ] ||
        fail "Depends ($depends) is not what the program links:"$'\n'"$(diff <(echo "$names") <(echo "$linked"))"
    [ "$(field Recommends)" = libsdl2-2.0-0 ] ||
        fail "Recommends is '$(field Recommends)', not the window's libsdl2-2.0-0"
}
check_depends

got=$("$program" --version 2>&1) || fail "the packaged program fails: $got"
[ "$got" = "sparkbunnies $version" ] || fail "the packaged program says '$got'"

if [ "$failures" -gt 0 ]; then
    echo "package check: $failures failed" >&2
    exit 1
fi
echo "package check: $(basename "$deb"), $(echo "$expected" | wc -l) files, Depends: $(field Depends), Recommends: $(field Recommends)"
