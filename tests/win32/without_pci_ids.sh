#!/bin/sh
# The window's harness on a machine without Debian's pci.ids: the device
# list's section must fail and say why within its own time limits, not wait
# on a list that stays open until ctest ends the run.
# usage: without_pci_ids.sh WINE_RUN PREFIX HARNESS
# Hides /usr/share/misc in a mount namespace of its own, so it needs root.
set -u
run=$1 prefix=$2 harness=$3
[ "$(id -u)" = 0 ] || { echo "SKIP: hiding /usr/share/misc needs root"; exit 77; }
out=$(timeout 240 unshare --mount --propagation private sh -c \
    'mount -t tmpfs none /usr/share/misc && exec "$0" "$@"' "$run" "$prefix" "$harness" deviceList 2>&1)
status=$?
printf '%s\n' "$out"
[ $status = 124 ] && { echo "FAIL: the harness hung without pci.ids"; exit 1; }
printf '%s\n' "$out" | grep -q 'failed: .*pci.ids copied beside the program' &&
    printf '%s\n' "$out" | grep -q '^\[FAIL\] device list' && [ $status = 1 ] ||
    { echo "FAIL: expected the device list's section to fail on the missing pci.ids (status $status)"; exit 1; }
echo "PASS: the missing pci.ids fails its section, with a message, in time"
