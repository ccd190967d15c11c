#!/bin/sh
# Takes the README's pictures of the main window: the settop simulator on a fresh demo disk
# and the window under a virtual X server, each picture saved by the window itself: collapsed
# and expanded once it shows the settop as connected, a long song on its way with its speed
# and time left, and the history after a batch with a file the settop cannot take.
# Needs a built tree (default: build).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM

mkdir -m 700 "$work/settop"
# Acknowledgements a little late: the long song takes several seconds, as on a real box.
"$build/settop/revazavu-settop-sim" --socket "$work/settop/demo.sock" --disk "$work/disk" \
    --model "REVAZAVU-SIM" --ack-delay 60 >/dev/null &
sim=$!
i=0
while [ ! -S "$work/settop/demo.sock" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done

# The songs: real ones from the test data, one made long with silence-like padding, and a
# picture that was given a song's name.
music="$work/music"
mkdir "$music"
songs=tests/fixtures/testdata/mp3
cp "$songs/apev2-lyricsv2.mp3" "$music/Evening Walk.mp3"
head -c 12000000 /dev/zero >>"$music/Evening Walk.mp3"
cp "$songs/lame_cbr.mp3" "$music/Morning Song.mp3"
cp "$songs/silence-44-s-v1.mp3" "$music/Quiet Hour.mp3"
cp tests/fixtures/testdata/pictures/hopper.jpg "$music/Holiday Photo.mp3"

shoot() {
    REVAZAVU_SETTOP_DIR="$work/settop" XDG_CONFIG_HOME="$work/config" \
        XDG_STATE_HOME="$work/state" \
        REVAZAVU_SCREENSHOT="$PWD/docs/$1" REVAZAVU_SCREENSHOT_EXPANDED="$2" \
        REVAZAVU_SCREENSHOT_SEND="${3:-}" REVAZAVU_SCREENSHOT_HISTORY="${4:-0}" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/revazavu"
}
shoot window-collapsed.png 0
shoot window-expanded.png 1
shoot window-transfer.png 0 "$music/Evening Walk.mp3"
shoot history.png 0 "$music/Morning Song.mp3:$music/Holiday Photo.mp3:$music/Quiet Hour.mp3" 1
echo "docs/window-collapsed.png docs/window-expanded.png docs/window-transfer.png" \
    "docs/history.png written"
