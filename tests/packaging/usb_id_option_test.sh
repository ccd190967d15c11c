#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# Configures the project with REVAZAVU_USB_ID (programs left out, so it takes seconds) and checks
# the option reaches the installed udev rule, and that a malformed id stops the configure step.
# Usage: usb_id_option_test.sh SOURCE_DIR GENERATOR
set -u
here=$(dirname "$0")
. "$here/lib.sh"
source_dir=$1
generator=$2
folders="link;settop;media;jobs;engine;widgets;browser;converter;app;cli"

configure() {
    cmake -S "$source_dir" -B "$scratch/build" -G "$generator" -DREVAZAVU_SKIP="$folders" \
        -DREVAZAVU_BUILD_TESTS=OFF -DREVAZAVU_BUILD_BENCH=OFF -DREVAZAVU_USB_ID="$1" \
        >"$scratch/configure.log" 2>&1
}

if configure F00D:42; then
    cmake --install "$scratch/build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
        fail "install failed: $(cat "$scratch/install.log")"
    rule="$scratch/prefix/lib/udev/rules.d/70-revazavu-settop.rules"
    grep -q 'ATTR{idVendor}=="f00d", ATTR{idProduct}=="0042", TAG+="uaccess"' "$rule" 2>/dev/null ||
        fail "REVAZAVU_USB_ID=F00D:42 did not install a rule for f00d:0042 at $rule"
    metainfo=$(find "$scratch/build/packaging" -name '*.metainfo.xml')
    grep -q '<modalias>usb:vF00Dp0042d\*</modalias>' "$metainfo" ||
        fail "the metainfo $metainfo does not name the settop usb:vF00Dp0042"
    appstreamcli validate --no-net "$metainfo" >"$scratch/validate.log" 2>&1 ||
        fail "the metainfo with the settop's modalias is not valid: $(cat "$scratch/validate.log")"
else
    fail "configure with REVAZAVU_USB_ID=F00D:42 failed: $(cat "$scratch/configure.log")"
fi

rm -rf "$scratch/build"
if configure f00d; then
    fail "configure took the malformed REVAZAVU_USB_ID=f00d"
else
    grep -q 'REVAZAVU_USB_ID is "f00d"' "$scratch/configure.log" ||
        fail "the configure error does not name the malformed id: $(cat "$scratch/configure.log")"
fi
finish
