# shellcheck shell=sh
# Helpers the packaging checks share. Sourced, not run.

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Ends the check: non-zero when any fail() was called.
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# Width and height of a PNG, read from its IHDR chunk: "W H".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

# The value of KEY= in a desktop entry.
desktop_key() {
    sed -n "s/^$2=//p" "$1" | head -n 1
}

failures=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/revazavu-packaging.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
