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
wm_log=$(mktemp)
openbox --sm-disable --config-file /dev/null >"$wm_log" 2>&1 &
wm=$!
trap 'kill $wm $xvfb_pid 2>/dev/null; rm -f "$wm_log"' EXIT
wm_said() { echo "desktop.sh: $1; openbox said:"; sed 's/^/  /' "$wm_log"; }
# The manager is up once it names itself on the root window. Without one no
# window is ever activated, and every test would only time out: wait as long
# as the tests wait for a window, then give up and say why.
up=
for _ in $(seq 300); do
    kill -0 $wm 2>/dev/null || break
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { up=1; break; }
    sleep 0.1
done
if [ -z "$up" ]; then
    if kill -0 $wm 2>/dev/null; then wm_said "openbox did not take the display $DISPLAY within 30 s"
    else wait $wm; wm_said "openbox ended with status $? before it took the display $DISPLAY"; fi
    exit 1
fi
# No session bus: without one libdbus would try to start one (dbus-launch),
# and leaves a buffer behind that LeakSanitizer reports.
QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: "$1"
status=$?
# A manager gone during the run fails the tests that follow with timeouts
# only; say that it was the manager.
if ! kill -0 $wm 2>/dev/null; then
    wait $wm
    wm_said "openbox ended with status $? during the tests"
    status=1
elif [ $status != 0 ]; then
    wm_said "openbox still runs; the active window is $(xprop -root _NET_ACTIVE_WINDOW 2>&1)"
fi
exit $status
