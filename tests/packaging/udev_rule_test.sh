#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# Writes the settop's udev rule for a table of ids, the way the build does, and checks the rule
# matches exactly that box in udev's spelling, or that a malformed id is refused with no rule.
# Usage: udev_rule_test.sh UDEV_RULE_CMAKE
set -u
here=$(dirname "$0")
. "$here/lib.sh"
script=$1

# id given | vendor and product the rule must match ("refused": configure must fail)
cases="
f00d:0042|f00d 0042
F00D:42|f00d 0042
a:b|000a 000b
0000:ffff|0000 ffff
f00d|refused
f00d:|refused
:0042|refused
f00d:00420|refused
f00d0:0042|refused
0xf00d:0x0042|refused
f00d:0042:1|refused
f00g:0042|refused
f00d-0042|refused
 f00d:0042|refused
"

echo "$cases" | while IFS='|' read -r id expected; do
    [ -n "$id$expected" ] || continue
    rule="$scratch/rule"
    rm -f "$rule"
    if cmake -DREVAZAVU_USB_ID="$id" -DOUTPUT="$rule" -P "$script" >"$scratch/log" 2>&1; then
        status=written
    else
        status=refused
    fi
    if [ "$expected" = refused ]; then
        [ "$status" = refused ] || fail "id '$id' was taken; it should be refused"
        [ ! -e "$rule" ] || fail "id '$id' was refused but left a rule behind"
        grep -q "REVAZAVU_USB_ID is \"$id\"" "$scratch/log" ||
            fail "refusing id '$id' does not name the option and its value: $(cat "$scratch/log")"
        continue
    fi
    [ "$status" = written ] || { fail "id '$id' was refused: $(cat "$scratch/log")"; continue; }
    vendor=${expected% *}
    product=${expected#* }
    # Every rule line (comments aside) must name both ids and hand out uaccess for that device
    # alone; a line without them would open every vendor-class device.
    lines=$(grep -v '^[[:space:]]*\(#\|$\)' "$rule")
    [ -n "$lines" ] || fail "id '$id' gave a rule file without a rule"
    echo "$lines" | while IFS= read -r line; do
        case $line in
        *'SUBSYSTEM=="usb"'*'ENV{DEVTYPE}=="usb_device"'*"ATTR{idVendor}==\"$vendor\""*"ATTR{idProduct}==\"$product\""*'TAG+="uaccess"'*) ;;
        *) echo "FAIL: id '$id': rule line does not match $vendor:$product alone: $line" >&2 ;;
        esac
    done
done >"$scratch/out" 2>&1
cat "$scratch/out"
failures=$(grep -c '^FAIL' "$scratch/out")
finish
