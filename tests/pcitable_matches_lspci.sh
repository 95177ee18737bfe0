#!/bin/sh
# Every domain-0 function of this machine: the 256 bytes pcitable shows equal lspci -xxx's.
# usage: pcitable_matches_lspci.sh PCITABLE [COMMAND...]   COMMAND... runs pcitable
# (e.g. scripts/as-user.sh USER); lspci runs as the caller, root.
pcitable=$1; shift
devices=/sys/bus/pci/devices
command -v lspci >/dev/null || { echo "lspci is missing: install pciutils"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "SKIP: full configuration space needs root"; exit 77; }
found=0 failed=0
for dir in "$devices"/0000:*; do
    [ -e "$dir/config" ] || continue
    name=${dir##*/}              # 0000:BB:DD.F
    bdf=${name#0000:}
    bus=${bdf%%:*}; rest=${bdf#*:}; dev=${rest%%.*}; fn=${rest#*.}
    found=$((found + 1))
    # lspci: "00: f4 1a ..." per 16 bytes; pcitable: "0X F4 1A ..." per row.
    want=$(lspci -xxx -s "$bdf" | sed -n 's/^[0-9a-f]0: //p' | tr 'a-f' 'A-F')
    got=$("$@" "$pcitable" "\$$bus" "\$$dev" "$fn" | sed -n '2,$s/^.X //p')
    if [ -z "$want" ] || [ "$want" != "$got" ]; then
        echo "MISMATCH $bdf"; echo "lspci:"; echo "$want"; echo "pcitable:"; echo "$got"
        failed=$((failed + 1))
    else
        echo "ok $bdf"
    fi
done
[ "$found" -gt 0 ] || { echo "SKIP: no PCI functions in domain 0 under $devices"; exit 77; }
[ "$failed" -eq 0 ]
