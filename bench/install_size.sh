#!/usr/bin/env bash
# What apt would install with the game into a bare Debian 12 (the Priority: required packages
# and apt, as debootstrap's minbase leaves it): packages and megabytes, for the terminal game
# alone (--no-install-recommends) and with the recommended SDL for the window. apt simulates
# the install against a status file that holds only that base, from this machine's package
# lists; nothing is installed. Usage: bash bench/install_size.sh [path/to/sparkbunnies.deb]
set -eu
cd "$(dirname "$0")/.."
deb=${1:-$(ls build-package/sparkbunnies_*.deb | head -1)}
deb=$(readlink -f "$deb")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
apt-cache dumpavail >"$tmp/avail"

# The base: every required package and apt, with what they depend on.
python3 - "$tmp/avail" "$tmp/status" <<'PY'
import re, sys
avail, status = sys.argv[1], sys.argv[2]
stanzas = {}
for block in open(avail, encoding="utf-8", errors="replace").read().split("\n\n"):
    m = re.search(r"^Package: (\S+)", block, re.M)
    if m and m.group(1) not in stanzas:
        stanzas[m.group(1)] = block
def field(block, name):
    m = re.search(r"^" + name + r": (.*(?:\n .*)*)", block, re.M)
    return m.group(1).replace("\n", " ") if m else ""
provides = {}
for name, block in stanzas.items():
    for p in field(block, "Provides").split(","):
        if p.strip():
            provides.setdefault(p.split()[0], name)
todo = [n for n, b in stanzas.items() if field(b, "Priority") == "required"] + ["apt"]
base = set()
while todo:
    n = todo.pop()
    n = n if n in stanzas else provides.get(n, "")
    if not n or n in base:
        continue
    base.add(n)
    for dep in re.split(r",", field(stanzas[n], "Pre-Depends") + "," + field(stanzas[n], "Depends")):
        alt = dep.split("|")[0].strip()
        if alt:
            todo.append(alt.split()[0].split(":")[0])
with open(status, "w") as out:
    for n in sorted(base):
        block = stanzas[n].strip()
        out.write(re.sub(r"^(Package: .*)$", r"\1\nStatus: install ok installed", block, count=1, flags=re.M) + "\n\n")
PY

measure() {
    apt-get -s -o Dir::State::status="$tmp/status" -o Debug::NoLocking=1 install "$@" "$deb" \
        2>/dev/null | awk '/^Inst /{print $2}' >"$tmp/inst"
    local count kb
    count=$(grep -vcx sparkbunnies "$tmp/inst" || true)
    kb=$(grep -vx sparkbunnies "$tmp/inst" | while read -r p; do
        apt-cache show --no-all-versions "$p" | awk '/^Installed-Size:/{print $2; exit}'
    done | awk '{s += $1} END {print s + 0}')
    printf '%s packages besides the game, %.1f MB\n' "$count" "$(echo "$kb / 1024" | bc -l)"
}
echo "base: $(grep -c '^Package:' "$tmp/status") packages"
echo "terminal game alone (--no-install-recommends): $(measure --no-install-recommends)"
echo "with the recommended SDL (apt's default):       $(measure)"
echo "the window, SDL without its own recommends:     $(measure --no-install-recommends libsdl2-2.0-0)"
