#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# Installs the build tree into a fresh prefix and checks what lands there.
# Usage: install_test.sh BUILD_DIR APP_ID USB_ID
set -u
here=$(dirname "$0")
. "$here/lib.sh"
. "$here/check_install_tree.sh"

cmake --install "$1" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; fail "cmake --install into $scratch/prefix failed"; finish; }
check_install_tree "$scratch/prefix" "$2" "$3"
finish
