#!/bin/sh
# Takes the README's pictures of the main window: the settop simulator on a fresh demo disk
# and the window under a virtual X server, collapsed and expanded, each saved by the window
# itself once it shows the settop as connected. Needs a built tree (default: build).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM

mkdir -m 700 "$work/settop"
"$build/settop/revazavu-settop-sim" --socket "$work/settop/demo.sock" --disk "$work/disk" \
    --model "REVAZAVU-SIM" >/dev/null &
sim=$!
i=0
while [ ! -S "$work/settop/demo.sock" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done

shoot() {
    REVAZAVU_SETTOP_DIR="$work/settop" XDG_CONFIG_HOME="$work/config" \
        REVAZAVU_SCREENSHOT="$PWD/docs/$1" REVAZAVU_SCREENSHOT_EXPANDED="$2" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/revazavu"
}
shoot window-collapsed.png 0
shoot window-expanded.png 1
echo "docs/window-collapsed.png docs/window-expanded.png written"
