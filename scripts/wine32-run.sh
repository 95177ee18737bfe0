#!/bin/sh
# Runs a Windows program, 32-bit as the product is, in the Debian 12 tree of
# scripts/i386-tree.sh (made first if need be), and exits with its status.
# Wine's 64-bit loader hands the program to the i386 loader, which runs under
# qemu-i386: this kernel runs no 32-bit code itself.
#
# usage: scripts/wine32-run.sh PREFIX PROGRAM [ARGS...]   (as root; else exit 77)
#   PREFIX   the Wine prefix directory; it is made anew on every run
#
# The tree sees the program's folder, the prefix and these scripts at their
# own paths, and the display of an Xvfb on the host through its abstract
# socket; inside, scripts/wine-run.sh makes the prefix and runs the program.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# 77: ctest's skip, with the reason.
[ "$(id -u)" = 0 ] || { echo "wine32-run: entering the i386 tree needs root; skipped" >&2; exit 77; }
# The run's mounts live in a mount namespace of its own: they go with it,
# however the run ends, and no other process sees them.
if [ -z "${PCIVIEW_I386_UNSHARED:-}" ]; then
    PCIVIEW_I386_UNSHARED=1 exec unshare --mount --propagation private "$0" "$@"
fi
# shellcheck source=SCRIPTDIR/mounts.sh
. "$here/mounts.sh"
tree=$("$here/i386-tree.sh")
# Held while inside, so that the tree is not made anew under the run.
exec 9<"$tree.lock"
flock -s 9
prefix=$(realpath -m "$1"); shift
program=$(realpath "$1"); shift

xvfb_pid=
# shellcheck disable=SC2317  # run by the trap below
cleanup() {
    chroot "$tree" env WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    unmount_under "$tree"
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$prefix"
mount -t proc proc "$tree/proc"
mount -t tmpfs tmpfs "$tree/tmp"
# The harness reads the checkout's fixtures (the table both windows must show).
for folder in /dev /dev/pts "$(dirname "$program")" "$prefix" "$here" "$(dirname "$here")/tests/fixtures"; do
    mkdir -p "$tree$folder"
    mount --bind "$folder" "$tree$folder"
done

# shellcheck source=SCRIPTDIR/xvfb.sh

. "$here/xvfb.sh"
start_xvfb

status=0
chroot "$tree" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$DISPLAY" WINE_RUN_DISPLAY=1 \
    ${LANG:+LANG="$LANG"} sh "$here/wine-run.sh" "$prefix" "$program" "$@" </dev/null 9<&- || status=$?
exit $status
