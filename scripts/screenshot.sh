#!/bin/sh
# Starts the real pciview under a virtual X server, presses FRESH for 0, 3, 0
# (the virtio network device on the development machine), selects the cell
# at offset 34 and saves the window to docs/screenshot.png.
# usage: scripts/screenshot.sh [PROGRAM [OUTPUT]]   (as root: it reads sysfs)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/pciview}
output=${2:-$root/docs/screenshot.png}

[ "$(id -u)" = 0 ] || { echo "screenshot.sh: run it as root (pciview reads whole configuration spaces)" >&2; exit 1; }
[ -x "$program" ] || { echo "screenshot.sh: no program at $program; run make build first" >&2; exit 1; }
"$root/scripts/deps.sh" qt test

# shellcheck source=SCRIPTDIR/xvfb.sh

. "$root/scripts/xvfb.sh"
start_xvfb
app=
trap '[ -n "$app" ] && kill $app 2>/dev/null; kill $xvfb_pid 2>/dev/null' EXIT

QT_QPA_PLATFORM=xcb "$program" &
app=$!
window=$(xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.3

# The grid has the focus at start: Tab twice to DEV, type 3, Tab twice to
# FRESH and press it with Space, Tab round to the grid, move to row 3X, column X4.
xdotool key --delay 40 Tab Tab ctrl+a 3 Tab Tab space Tab Right Right Right Right Down Down Down
sleep 0.5
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "saved $output"
