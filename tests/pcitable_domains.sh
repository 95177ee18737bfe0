#!/bin/bash
# A live machine of several domains, faked: a sysfs tree of domains 0000,
# 0001 and 10000 (a VMD domain) mounted over /sys/bus/pci/devices in a mount
# namespace of its own, with a slot and a label. pcitable's listing, -s of
# another domain, -k, -v, -vv, -vvvk, -vmm, -x, -t and -mm equal lspci's reading
# the same tree, and a watch sees another domain's function change.
# usage: pcitable_domains.sh PCITABLE FIXTURES
set -u
pcitable=$1 fixtures=$2
command -v lspci >/dev/null || { echo "lspci is missing: install pciutils"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a tree over /sys needs root"; exit 77; }
[ -d /sys/bus/pci/devices ] || { echo "SKIP: no /sys/bus/pci/devices to mount over"; exit 77; }
if [ -z "${PCIVIEW_UNSHARED:-}" ]; then
    PCIVIEW_UNSHARED=1 exec unshare --mount --propagation private "$0" "$@"
fi
tmp=$(mktemp -d) || exit 1
trap 'umount /sys/bus/pci/devices /sys/bus/pci/slots 2>/dev/null; rm -rf "$tmp"' EXIT

# The functions of the virtio dump in three domains: the host bridge and the
# balloon in 0000, the network function in 0001, the block device behind VMD.
python3 - "$fixtures/qemu-virtio.lspci" "$tmp/devices" <<'PY' || exit 1
import os, sys
dump, root = sys.argv[1], sys.argv[2]
functions, slot = {}, None
for line in open(dump):
    if line[2:3] == ":" and line[5:6] == ".":
        slot = line[:7]; functions[slot] = bytearray()
    elif line[2:4] == ": ":
        functions[slot] += bytes(int(b, 16) for b in line[4:].split())
placed = {"00:00.0": "0000:00:00.0", "00:01.0": "0000:00:01.0", "00:03.0": "0001:00:03.0", "00:02.0": "10000:e1:00.0"}
for n, (slot, entry) in enumerate(placed.items()):
    config = functions[slot]
    d = os.path.join(root, entry)
    os.makedirs(d)
    open(os.path.join(d, "config"), "wb").write(bytes(config))
    bar = int.from_bytes(config[0x10:0x14], "little") & ~0xF | int.from_bytes(config[0x14:0x18], "little") << 32
    lines = ["0x%016x 0x%016x 0x%016x" % (bar, bar + 0x7FFFF, 0x140204) if bar else "0x0 0x0 0x0"]
    lines += ["0x%016x 0x%016x 0x%016x" % (0, 0, 0)] * 12
    open(os.path.join(d, "resource"), "w").write("\n".join(lines) + "\n")
    for name, value in (("vendor", config[0:2]), ("device", config[2:4])):
        open(os.path.join(d, name), "w").write("0x%04x\n" % int.from_bytes(value, "little"))
    open(os.path.join(d, "class"), "w").write("0x%02x%02x%02x\n" % (config[11], config[10], config[9]))
    open(os.path.join(d, "irq"), "w").write("%d\n" % (10 + n))
# The firmware's name of one function, and the slot of another.
open(os.path.join(root, "0000:00:01.0", "label"), "w").write("Onboard balloon\n")
os.makedirs(os.path.join(root, "..", "slots", "5"))
open(os.path.join(root, "..", "slots", "5", "address"), "w").write("0001:00:03\n")
PY
mount --bind "$tmp/devices" /sys/bus/pci/devices || { echo "SKIP: cannot mount over /sys/bus/pci/devices"; exit 77; }
mount --bind "$tmp/slots" /sys/bus/pci/slots || { echo "SKIP: cannot mount over /sys/bus/pci/slots"; exit 77; }

failed=0
for opts in -nn -D -k -v -vv -vvvk -vmm -x -t -mm "-s 10000:e1:00.0 -vv" "-s 0001:00:03.0 -x" "-s 0000:00:01.0 -k" "-s 10000:e1: -nn"; do
    # shellcheck disable=SC2086
    want=$(lspci -A linux-sysfs -O sysfs.path="$tmp" $opts 2>/dev/null)
    # shellcheck disable=SC2086
    got=$("$pcitable" $opts 2>"$tmp/err") || { echo "FAIL pcitable $opts: status $?: $(cat "$tmp/err")"; failed=1; continue; }
    if [ "$want" != "$got" ]; then
        echo "FAIL pcitable $opts against lspci on the same tree:"
        diff <(echo "$want") <(echo "$got") | head -n 20
        failed=1
    else
        echo "ok pcitable $opts ($(echo "$got" | grep -c '^[0-9a-f]') functions)"
    fi
done
# A watch of another domain's function sees a byte of it change.
"$pcitable" --watch=0.1 -s 10000:e1:00.0 >"$tmp/watch" 2>"$tmp/err" &
watcher=$!
sleep 0.5
printf '\007' | dd of="$tmp/devices/10000:e1:00.0/config" bs=1 seek=4 conv=notrunc 2>/dev/null
sleep 0.5
kill -INT "$watcher"
wait "$watcher"
status=$?
if [ "$status" -eq 0 ] && grep -q ' 10000:e1:00\.0 .*Command' "$tmp/watch"; then
    echo "ok pcitable --watch -s 10000:e1:00.0 saw its Command register change"
else
    echo "FAIL pcitable --watch -s 10000:e1:00.0: status $status, output:"
    cat "$tmp/watch" "$tmp/err"
    failed=1
fi
exit $failed
