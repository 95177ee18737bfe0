#!/bin/sh
# The window's figures: start to first painted window and peak memory (whole
# processes, against an empty Qt window), one FRESH from click to repaint on
# the Linux backend, an auto-refresh tick against it, and the About box and
# the device list against a repaint, and the register view against the device
# list. With BEFORE=OTHER_BUILD_DIR, FRESH is timed in turns against that
# build's (a tree before a change). Uses the display it is given, or a virtual one.
# usage: [BEFORE=DIR] bench/window.sh [BUILD_DIR [BUS DEV FUNC]]   (as root: it reads sysfs)
set -eu
build=${1:-build}
bus=${2:-0}; dev=${3:-3}; func=${4:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
# Refused access would stop each run at a message box that nobody closes.
[ "$(id -u)" = 0 ] || { echo "bench/window.sh: run it as root (it reads whole configuration spaces)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    "$root/scripts/deps.sh" qt test
    . "$root/scripts/xvfb.sh"
    start_xvfb
    trap 'kill $xvfb_pid' EXIT
fi
export QT_QPA_PLATFORM=xcb

echo "== the window on $DISPLAY"
"$build/bench/bench_window" startup 20 2>/dev/null
"$build/bench/bench_window" fresh "$bus" "$dev" "$func" 50 2>/dev/null
"$build/bench/bench_window" commands "$bus" "$dev" "$func" 30 2>/dev/null
"$build/bench/bench_window" details "$bus" "$dev" "$func" 30 2>/dev/null
if [ -n "${BEFORE:-}" ]; then
    for round in 1 2 3; do
        printf 'round %s, this build:   ' "$round"
        "$build/bench/bench_window" fresh "$bus" "$dev" "$func" 50 2>/dev/null
        printf 'round %s, before:       ' "$round"
        "$BEFORE/bench/bench_window" fresh "$bus" "$dev" "$func" 50 2>/dev/null
    done
fi
