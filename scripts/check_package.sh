#!/usr/bin/env bash
# Checks what a player installs: the manual page renders without warnings, the desktop files
# validate, the copyright file holds both licences, `cmake --install` installs exactly the
# expected files, and the Debian package holds the same files with its fields and a computed
# Depends, passes lintian, is hardened, runs from a throwaway root with the window class its
# desktop entry names, and comes out byte for byte the same when built again elsewhere. The
# program built with the package's flags must still generate the golden catalogues.
set -eu
cd "$(dirname "$0")/.."
. scripts/deps.sh
# lintian: scripts/package.sh lints the package where it is installed. Xvfb and the X tools
# show the class of the packaged program's window.
ensure_packages appstream desktop-file-utils mandoc groff-base binutils lintian xvfb xdotool \
    x11-utils
app_id=io.github.sparkbunnies.Sparkbunnies
version=$(sed -n 's/^project(sparkbunnies VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
failures=0
fail() {
    echo "package check: $*" >&2
    failures=$((failures + 1))
}

# What the install rules must put under the prefix, and nothing else.
icons=$(for size in 16 32 48 64 128 256; do echo "share/icons/hicolor/${size}x$size/apps/sparkbunnies.png"; done)
expected=$(sort <<LIST
games/sparkbunnies
share/applications/$app_id.desktop
share/doc/sparkbunnies/README
share/doc/sparkbunnies/changelog.gz
share/doc/sparkbunnies/copyright
share/doc/sparkbunnies/settings.example
$icons
share/man/man6/sparkbunnies.6.gz
share/metainfo/$app_id.metainfo.xml
LIST
)

check_sources() {
    local lint warnings out
    lint=$(mandoc -Tlint -W warning sparkbunnies.6 2>&1) || fail "mandoc -Tlint: $lint"
    warnings=$(groff -t -man -Tutf8 -ww -z sparkbunnies.6 2>&1 || echo "groff failed")
    [ -z "$warnings" ] || fail "groff warns: $warnings"
    grep -q "^\.TH SPARKBUNNIES 6 .* \"sparkbunnies $version\"" sparkbunnies.6 ||
        fail "the manual page does not name version $version"
    out=$(desktop-file-validate data/$app_id.desktop 2>&1) || fail "desktop-file-validate: $out"
    out=$(appstreamcli validate --no-net data/$app_id.metainfo.xml 2>&1) ||
        fail "appstreamcli validate: $out"
    local changelog_version
    changelog_version=$(dpkg-parsechangelog -l data/changelog -SVersion 2>&1) ||
        fail "data/changelog: $changelog_version"
    [ "$changelog_version" = "$version" ] ||
        fail "the changelog's latest entry is $changelog_version, not $version"
}

# The text of a licence paragraph of the copyright file (a paragraph of its own that starts
# "License: NAME", and its indented lines), as the plain text it was made from.
licence_text() {
    awk -v name="$2" '
        $0 == "License: " name && previous == "" { inside = 1; next }
        { previous = $0 }
        inside && !/^ / { exit }
        inside { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$1"
}

# The copyright file is machine-readable, covers the font's file, and holds both licences word
# for word as the checkout has them.
check_copyright() {
    local copyright=$1
    head -n 1 "$copyright" | grep -qxF \
        'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "the copyright file is not in the machine-readable format"
    grep -qxF 'Files: src/engine/pixels/font_data.cpp' "$copyright" ||
        fail "the copyright file does not name the font's file"
    diff <(licence_text "$copyright" Expat) <(sed -n '/^Permission is hereby/,$p' LICENSE) >/dev/null ||
        fail "the copyright file's Expat text differs from LICENSE"
    # The font licence's rules of dashes are decoration, not text.
    diff <(licence_text "$copyright" OFL-1.1) <(sed -n '/^SIL OPEN FONT LICENSE/,$p' \
        src/engine/pixels/terminus-font-licence.txt | grep -v '^-\+$' | sed 's/[[:space:]]*$//') \
        >/dev/null ||
        fail "the copyright file's OFL-1.1 text differs from terminus-font-licence.txt"
}

# A file compressed as Debian wants it: gzip with no name and no time in its header, and the
# same text as its source.
check_gzip() { # packaged file, source
    local header
    header=$(od -An -tu1 -N8 "$1" | tr -s ' ')
    [ "$header" = " 31 139 8 0 0 0 0 0" ] || fail "$1 is not compressed with gzip -n (header$header)"
    gzip -dc "$1" | cmp -s - "$2" || fail "$1 does not hold $2"
}

check_fields() {
    local deb=$1
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = sparkbunnies ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
    [ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    # Debian's descriptions speak of the program, not to the player, and in words a player knows.
    local jargon
    jargon=$(field Description | grep -n -i -w -E 'you|your|protocol|kitty|licen[cs]e|MIT' || true)
    [ -z "$jargon" ] || fail "the Description speaks to the player or in jargon: $jargon"
}

# Debian's hardening: a position-independent program, stack protection, fortified calls of the C
# library, and relocations read-only and bound at start.
check_hardening() {
    local program=$1 dynamic symbols
    dynamic=$(readelf -d "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "the program is not position-independent"
    readelf -l "$program" | grep -q GNU_RELRO || fail "the program has no read-only relocations"
    echo "$dynamic" | grep -q 'BIND_NOW\|FLAGS_1.*NOW' || fail "the program is not linked with -z now"
    echo "$symbols" | grep -q '__stack_chk_fail' || fail "the program has no stack protection"
    echo "$symbols" | grep -q '__[a-z]*_chk@' || fail "the program calls no fortified functions"
}

# Depends must name the package of every library the program loads.
# Depends names exactly the packages of the libraries the program links (dpkg-shlibdeps leaves
# what those load to their own packages): the C and C++ runtime. SDL is opened at run time for
# the window only, so it is linked by nothing and only recommended.
check_depends() {
    local deb=$1 program=$2 depends names soname lib owner linked=""
    depends=$(dpkg-deb -f "$deb" Depends)
    [ -n "$depends" ] || { fail "no Depends"; return; }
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
    [ "$(dpkg-deb -f "$deb" Recommends)" = libsdl2-2.0-0 ] ||
        fail "Recommends is '$(dpkg-deb -f "$deb" Recommends)', not the window's libsdl2-2.0-0"
}

# The desktop entry's StartupWMClass must be the class of the window the program really opens,
# or docks cannot match the window with its launcher.
check_window_class() {
    local program=$1 want display xvfb game window class
    want=$(sed -n 's/^StartupWMClass=//p' data/$app_id.desktop)
    [ -n "$want" ] || { fail "the desktop entry names no StartupWMClass"; return; }
    # Xvfb picks a free display itself and writes its number when it is ready.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
        [ -s "$tmp/display" ] && break
        sleep 0.1
    done
    display=:$(cat "$tmp/display")
    DISPLAY=$display HOME=$tmp "$program" --window </dev/null >/dev/null 2>&1 &
    game=$!
    window=$(DISPLAY=$display timeout 10 xdotool search --sync --onlyvisible --pid "$game" 2>/dev/null |
        head -n 1 || true)
    class=""
    [ -z "$window" ] || class=$(DISPLAY=$display xprop -id "$window" WM_CLASS 2>/dev/null || true)
    kill "$game" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    [ -n "$window" ] || { fail "the packaged program opened no window under Xvfb"; return; }
    [ "$class" = "WM_CLASS(STRING) = \"$want\", \"$want\"" ] ||
        fail "the window's class is not StartupWMClass=$want: $class"
}

# Stats and generation are reproduced bit for bit whatever the compiler flags; the catalogue
# tool built with the package's flags shows whether they still are.
check_catalogues() {
    local golden seed
    cmake --build build-package -j "$(build_jobs)" --target sparkbunnies-catalog >/dev/null ||
        { fail "the catalogue tool does not build with the package's flags"; return; }
    for golden in tests/data/catalog/seed-*.json; do
        seed=${golden##*/seed-}
        seed=${seed%.json}
        ./build-package/sparkbunnies-catalog "$seed" | cmp -s - "$golden" ||
            fail "with the package's flags, seed $seed generates other than $golden"
    done
}

# Two builds of one commit give the same package: another fresh build from a copy of the
# checkout in another directory, and a repackaging here after the sources' file times changed
# (as a fresh checkout's do).
check_reproducible() {
    local deb=$1 elsewhere=$tmp/another/place/sparkbunnies-copy other
    mkdir -p "$elsewhere"
    tar -c --exclude='./build-*' --exclude=./.git --exclude=./out . | tar -x -C "$elsewhere"
    if ! other=$(bash "$elsewhere/scripts/package.sh"); then
        fail "the package does not build in another directory"
        return
    fi
    cmp -s "$deb" "$elsewhere/$other" ||
        fail "a build in another directory gives another package:"$'\n'"$(diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$elsewhere/$other"))"
    cp "$deb" "$tmp/first.deb"
    touch data/copyright sparkbunnies.6
    bash scripts/package.sh >/dev/null || { fail "the package does not build again"; return; }
    cmp -s "$deb" "$tmp/first.deb" || fail "packaging again here gives another package"
}

check_sources
check_copyright data/copyright

# One time stamp for every build below, the copy's too, which has no git history.
SOURCE_DATE_EPOCH=$(source_date_epoch)
export SOURCE_DATE_EPOCH
deb=$(bash scripts/package.sh)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install build-package --strip --prefix "$tmp/prefix" >/dev/null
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
owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
[ -z "$owners" ] || fail "files not owned by root:"$'\n'"$owners"

dpkg -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/sparkbunnies
program=$tmp/root/usr/games/sparkbunnies
check_fields "$deb"
check_copyright "$doc/copyright"
check_gzip "$tmp/root/usr/share/man/man6/sparkbunnies.6.gz" sparkbunnies.6
check_gzip "$doc/changelog.gz" data/changelog
for size in 16 32 48 64 128 256; do
    icon=$tmp/root/usr/share/icons/hicolor/${size}x$size/apps/sparkbunnies.png
    [ "$(file -b "$icon" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] ||
        fail "the ${size}x$size icon is $(file -b "$icon")"
done
check_hardening "$program"
check_depends "$deb" "$program"

got=$("$program" --version 2>&1) || fail "the packaged program fails: $got"
[ "$got" = "sparkbunnies $version" ] || fail "the packaged program says '$got'"
check_window_class "$program"
check_catalogues
check_reproducible "$deb"

if [ "$failures" -gt 0 ]; then
    echo "package check: $failures failed" >&2
    exit 1
fi
echo "package check: $(basename "$deb"), $(echo "$expected" | wc -l) files, lintian clean," \
    "hardened, reproducible, Depends: $(dpkg-deb -f "$deb" Depends)," \
    "Recommends: $(dpkg-deb -f "$deb" Recommends)"
