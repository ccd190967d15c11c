# shellcheck shell=sh
# Checks one installed tree (a prefix): the programs, the desktop entry and what it names, the
# metainfo and what it launches, the icon in every size, the udev rule only when an id was set.
# Usage: check_install_tree PREFIX APP_ID USB_ID   (USB_ID empty when none was configured)
# Sourced by the install and package checks after lib.sh.

check_install_tree() {
    prefix=$1
    app_id=$2
    usb_id=$3
    for program in revazavu bmp2mpg revazavu-settop-sim revazavu-cli; do
        [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is not an installed program"
    done

    desktop="$prefix/share/applications/$app_id.desktop"
    if [ -f "$desktop" ]; then
        exec_program=$(desktop_key "$desktop" Exec | cut -d' ' -f1)
        [ -x "$prefix/bin/$exec_program" ] ||
            fail "the desktop entry starts '$exec_program', which is not installed in $prefix/bin"
        [ "$(desktop_key "$desktop" Icon)" = "$app_id" ] ||
            fail "the desktop entry's Icon is not $app_id, the name the icons are installed under"
    else
        fail "no desktop entry at $desktop"
    fi

    metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
    if [ -f "$metainfo" ]; then
        grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
            fail "$metainfo does not launch the installed desktop entry $app_id.desktop"
        grep -q "<id>$app_id</id>" "$metainfo" || fail "$metainfo does not carry the id $app_id"
    else
        fail "no metainfo at $metainfo"
    fi

    icons="$prefix/share/icons/hicolor"
    grep -q "<svg" "$icons/scalable/apps/$app_id.svg" 2>/dev/null ||
        fail "no scalable icon at $icons/scalable/apps/$app_id.svg"
    for size in 16 24 32 48 64 128 256; do
        png="$icons/${size}x${size}/apps/$app_id.png"
        if [ ! -f "$png" ]; then
            fail "no icon at $png"
        elif [ "$(png_size "$png")" != "$size $size" ]; then
            fail "$png is $(png_size "$png") pixels, not $size x $size"
        fi
    done

    rules=$(find "$prefix" -name '*.rules')
    if [ -z "$usb_id" ]; then
        [ -z "$rules" ] || fail "a udev rule was installed without a settop id: $rules"
    else
        rule="$prefix/lib/udev/rules.d/70-revazavu-settop.rules"
        vendor=$(echo "$usb_id" | cut -d: -f1)
        grep -q "ATTR{idVendor}==\"$vendor\"" "$rule" 2>/dev/null ||
            fail "no udev rule for vendor $vendor at $rule"
    fi
}
