#!/bin/sh
# Runs test_desktop on a private Xvfb display under openbox; both are
# stopped afterwards. Skipped where either is missing.
# usage: desktop.sh TEST_DESKTOP
set -u
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb openbox xprop; do
    command -v $tool >/dev/null || { echo "desktop.sh: skipped, $tool is missing"; exit 77; }
done
# Under AddressSanitizer (make test-asan): libxkbcommon-x11 hands strndup an
# atom name that is not NUL-terminated, which strict string checks report on
# every X connection; that library's reads stay within its reply.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
. "$here/../../scripts/xvfb.sh"
start_xvfb || exit 1
openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb_pid 2>/dev/null' EXIT
# The manager is up once it names itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
# No session bus: without one libdbus would try to start one (dbus-launch),
# and leaves a buffer behind that LeakSanitizer reports.
QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: "$1"
