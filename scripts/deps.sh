# Sourced by the build scripts: makes sure the Debian packages they need are installed.
# Installs what is missing with apt-get (through sudo when not root), or says what to install.

ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo="sudo"
        else
            echo "sparkbunnies: missing packages; install them with:" >&2
            echo "  apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "Installing ${missing[*]} ..." >&2
    if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >&2; then
        echo "sparkbunnies: could not install the packages; install them with:" >&2
        echo "  apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# How many compilers and tests run at once: SPARKBUNNIES_JOBS, else one per core.
build_jobs() {
    case ${SPARKBUNNIES_JOBS:-} in
    '') nproc 2>/dev/null || echo 2 ;;
    *[!0-9]* | 0)
        echo "sparkbunnies: SPARKBUNNIES_JOBS must be a whole number above 0 (it is '$SPARKBUNNIES_JOBS')" >&2
        exit 2
        ;;
    *) echo "$SPARKBUNNIES_JOBS" ;;
    esac
}

# The time every file of a build is stamped with, so that two builds of one commit give the same
# bytes: SOURCE_DATE_EPOCH where it is set, else the time of the checkout's commit, else (from
# a tarball) the date of the changelog's latest entry.
source_date_epoch() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
        git log -1 --format=%ct
    else
        dpkg-parsechangelog -l data/changelog -STimestamp
    fi
}
