#!/bin/sh
# pcitable on a made-up /sys/bus/pci/devices, bound over the real one in a
# mount namespace of its own (as root): a function removed and added again in
# a loop while pcitable dumps it is never printed as bytes that are not all
# its own, and what sysfs links name is escaped before it reaches a terminal.
# A removed function's file is emptied before it goes, so that a descriptor
# still open on it fails its reads, as one of sysfs does (ENODEV).
# usage: pcitable_faketree.sh PCITABLE
set -u
pcitable=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root, for a mount namespace"; exit 77; }
unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace here"; exit 77; }
tmp=$(mktemp -d) || exit 1
trap 'kill "$churn" 2>/dev/null; rm -rf "$tmp"' EXIT
churn=
devices=$tmp/devices
mkdir -p "$devices/0000:00:00.0" "$devices/0000:00:03.0" "$tmp/drivers"
# A virtio network function: vendor 1af4, device 1000, class 0200.
python3 -c '
import sys
b = bytearray(256)
b[0:4] = bytes([0xf4, 0x1a, 0x00, 0x10]); b[8:12] = bytes([0x00, 0x00, 0x00, 0x02])
for i in range(0x40, 256): b[i] = (i * 7) & 0xff
sys.stdout.buffer.write(b)' >"$tmp/image"
cp "$tmp/image" "$devices/0000:00:03.0/config"
cp "$tmp/image" "$devices/0000:00:00.0/config"   # stays, as a host bridge does
# A driver whose name would recolour the terminal and reset its title.
evil=$(printf 'virtio\033[31mnet\033]0;owned\007')
ln -s "$tmp/drivers/$evil" "$devices/0000:00:03.0/driver"

# in_tree COMMAND...: COMMAND with the made-up tree in place of the machine's.
in_tree() { unshare -m sh -c 'mount --bind "$0" /sys/bus/pci/devices && exec "$@"' "$devices" "$@"; }

failed=0
in_tree "$pcitable" -xxx -s 00:03.0 >"$tmp/want" 2>"$tmp/err" && grep -q '^f0: ' "$tmp/want" ||
    { echo "FAIL: the standing function: $(cat "$tmp/err")"; exit 1; }

echo "== -k escapes the driver link's name"
in_tree "$pcitable" -k -s 00:03.0 >"$tmp/out" 2>&1
if grep -q "$(printf '\033')" "$tmp/out" || ! grep -qF 'Kernel driver in use: virtio\e[31mnet\e]0;owned\x07' "$tmp/out"; then
    echo "FAIL: -k printed the link's name raw:"; cat -v "$tmp/out"; failed=1
else
    printf 'ok %s\n' "$(grep 'driver in use' "$tmp/out")"
fi

echo "== 00:03.0 removed and added again in a loop while pcitable -xxx dumps it"
(
    while :; do
        : >"$devices/0000:00:03.0/config"
        rm -rf "$devices/0000:00:03.0"
        mkdir "$devices/0000:00:03.0"
        cp "$tmp/image" "$devices/0000:00:03.0/config"
    done
) &
churn=$!
# Every run prints the whole dump with status 0, prints nothing of it and
# says why (5: it stopped answering), or finds no function (4).
in_tree sh -c '
    pcitable=$1 tmp=$2
    whole=0 gone=0 absent=0 bad=0
    for _ in $(seq 300); do
        "$pcitable" -xxx -s 00:03.0 >"$tmp/out" 2>"$tmp/err"
        case $? in
        0) cmp -s "$tmp/out" "$tmp/want" && whole=$((whole + 1)) || { bad=$((bad + 1)); echo "BAD exit 0:"; cat "$tmp/out"; } ;;
        5) if [ -s "$tmp/out" ] || ! grep -q "00:03.0 stopped answering" "$tmp/err"; then
               bad=$((bad + 1)); echo "BAD exit 5:"; cat "$tmp/out" "$tmp/err"
           else gone=$((gone + 1)); fi ;;
        4) absent=$((absent + 1)) ;;
        *) bad=$((bad + 1)); echo "BAD status:"; cat "$tmp/err" ;;
        esac
    done
    echo "whole $whole, stopped answering $gone, absent $absent, wrong $bad"
    [ "$bad" = 0 ]' sh "$pcitable" "$tmp" | tail -n 12 || failed=1
kill "$churn"; wait "$churn" 2>/dev/null; churn=
sleep 0.2   # the loop's last cp
exit $failed
