#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# Builds the .deb from the build tree, checks it declares the libraries the programs need and
# holds exactly what `cmake --install` puts in place, then unpacks it into a fresh root and runs
# the programs from there.
# Usage: deb_test.sh BUILD_DIR APP_ID USB_ID
set -u
here=$(dirname "$0")
. "$here/lib.sh"
. "$here/check_install_tree.sh"
build=$1

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; finish; }
deb=$(find "$scratch/out" -maxdepth 1 -name 'revazavu_*.deb')
[ -n "$deb" ] || { fail "cpack made no revazavu_*.deb in $scratch/out"; finish; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6network6 libusb-1.0-0 libavcodec libswscale hicolor-icon-theme; do
    echo "$depends" | grep -q "$library" || fail "the package does not depend on $library: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root" || fail "dpkg -x $deb failed"
cmake --install "$build" --prefix "$scratch/installed/usr" >/dev/null 2>&1 ||
    fail "cmake --install failed"
(cd "$root" && find . ! -type d | sort) >"$scratch/deb.files"
(cd "$scratch/installed" && find . ! -type d | sort) >"$scratch/install.files"
diff "$scratch/install.files" "$scratch/deb.files" >"$scratch/files.diff" ||
    fail "the package and cmake --install differ (< install only, > package only):
$(cat "$scratch/files.diff")"
check_install_tree "$root/usr" "$2" "$3"

# Run from the unpacked root: the programs must start with only the declared libraries.
bin="$root/usr/bin"
for program in "$bin"/*; do
    missing=$(ldd "$program" | grep 'not found')
    [ -z "$missing" ] || fail "$program misses libraries: $missing"
done
"$bin/bmp2mpg" --help 2>&1 | grep -q '^Usage: bmp2mpg' || fail "the unpacked bmp2mpg --help does not print its usage"
"$bin/revazavu-settop-sim" --help 2>&1 | grep -q -- '--socket' ||
    fail "the unpacked revazavu-settop-sim --help does not list its options"
"$bin/revazavu-cli" --help | grep -q '^Usage: revazavu-cli' ||
    fail "the unpacked revazavu-cli --help does not print its usage"
finish
