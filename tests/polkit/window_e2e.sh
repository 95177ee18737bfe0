#!/bin/sh
# The pciview window as an ordinary user through the real pkexec and polkitd:
# after FRESH it shows exactly what the window run by root shows (root reads
# the config file itself), not the labels alone; a root helper serves it while
# it runs and is gone within a second of the window being killed. Refused
# (polkit says no, no agent can ask, no pkexec), it opens no window but a box,
# a different one for each, and ends with status 1 when OK is pressed.
# usage: scripts/polkit-env.sh BUILD_DIR tests/polkit/window_e2e.sh [OUTPUT_DIR]
# OUTPUT_DIR keeps the pictures of a failed run.
set -u
output=${1:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
as_user=$root/scripts/as-user.sh
program=$PE_BIN/pciview
helper=$PE_BIN/pciview-helper

[ -x "$program" ] || { echo "SKIP: no pciview in the build"; exit 77; }
[ -x "$helper" ] || { echo "FAIL: no pciview-helper in the build"; exit 1; }

# A function whose bytes past the first 64 are not all zero, so that a window
# that got only what the kernel shows an ordinary user would differ.
function=
for dir in /sys/bus/pci/devices/0000:*; do
    [ -e "$dir/config" ] || continue
    if od -An -v -tx1 -j 64 -N 192 "$dir/config" | grep -q '[1-9a-f]'; then
        function=${dir##*/0000:}
        break
    fi
done
[ -n "$function" ] || { echo "SKIP: no PCI function in domain 0 with bytes past the first 64"; exit 77; }
bus=$((0x${function%%:*})); rest=${function#*:}; dev=$((0x${rest%%.*})); fn=${rest#*.}
echo "function $function"

. "$root/scripts/xvfb.sh"
work=$(mktemp -d)
xvfb_pid=
app=
trap '[ -n "$app" ] && kill -KILL $app 2>/dev/null; [ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb || exit 1

# The processes running PATH, with no arguments.
running() { pgrep -x -f "$1"; }

# Waits up to a second from now for PIDS to end; prints those still running.
outliving() {
    deadline=$(($(date +%s%N) + 1000000000))
    while :; do
        alive=
        for pid in $1; do
            state=$(ps -o stat= -p "$pid")
            [ -n "$state" ] && [ "${state#Z}" = "$state" ] && alive="$alive $pid"
        done
        [ -z "$alive" ] || [ "$(date +%s%N)" -ge "$deadline" ] && break
        sleep 0.02
    done
    echo $alive
}

# Kills the window and waits until it is off the display.
stop() {
    kill -KILL "$app"; app=
    for _ in $(seq 100); do
        xdotool search --name '^Form1$' >/dev/null || return 0
        sleep 0.05
    done
}

# Pixels that differ between two pictures.
differ() { compare -metric AE "$1" "$2" null: 2>&1; }

# shot USER NAME: starts the window as USER, saves it to NAME-start.png, fills
# in the function and presses FRESH, saves NAME-fresh.png; leaves it running.
shot() {
    "$as_user" "$1" "$program" &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
    [ -n "$window" ] || { echo "FAIL: no window as $1"; return 1; }
    app=$(running "$program")
    xdotool windowfocus --sync "$window"
    sleep 0.3
    import -window "$window" "$work/$2-start.png"
    # From the grid, which has the focus at start: BUS, DEV, FUNC, then FRESH.
    xdotool key --delay 40 Tab ctrl+a
    xdotool type --delay 40 "$bus"
    xdotool key --delay 40 Tab ctrl+a
    xdotool type --delay 40 "$dev"
    xdotool key --delay 40 Tab ctrl+a
    xdotool type --delay 40 "$fn"
    xdotool key --delay 40 Tab space
    # The picture once it changed and then held still for a moment: a busy
    # machine may take a while to repaint.
    import -window "$window" "$work/$2-fresh.png"
    for _ in $(seq 50); do
        sleep 0.2
        import -window "$window" "$work/$2-again.png"
        [ "$(differ "$work/$2-start.png" "$work/$2-again.png")" != 0 ] &&
            [ "$(differ "$work/$2-fresh.png" "$work/$2-again.png")" = 0 ] && break
        mv "$work/$2-again.png" "$work/$2-fresh.png"
    done
    rm -f "$work/$2-again.png"
}

failed=0
shot root root || exit 1
stop

shot "$PE_ALLOWED" user || exit 1
helpers=$(running "$helper")
if [ -z "$helpers" ]; then
    echo "FAIL: no helper serves the window"; failed=1
else
    for pid in $helpers; do
        uid=$(awk '/^Uid:/ { print $3 }' "/proc/$pid/status")
        [ "$uid" = 0 ] || { echo "FAIL: helper $pid runs with uid $uid, not root"; failed=1; }
    done
fi

same=$(differ "$work/user-fresh.png" "$work/root-fresh.png")
[ "$same" = 0 ] && echo "ok the user's window after FRESH equals root's" ||
    { echo "FAIL: the user's window after FRESH differs from root's in $same pixels"; failed=1; }
changed=$(differ "$work/user-start.png" "$work/user-fresh.png")
[ "$changed" != 0 ] && echo "ok FRESH changed $changed pixels" ||
    { echo "FAIL: FRESH left the user's window as it started"; failed=1; }

# A client that dies takes its helper with it.
kill -KILL "$app"; app=
left=$(outliving "$helpers")
[ -z "$left" ] && echo "ok the helper ended with its killed window" ||
    { echo "FAIL: helper $left outlived its killed window by a second"; failed=1; }

# refused USER PROGRAM NAME: the box USER gets from PROGRAM, saved to box-NAME.png.
refused() {
    "$as_user" "$1" "$2" &
    started=$!
    # The box's title is the program's file name.
    box=$(timeout 20 xdotool search --sync --onlyvisible --name "^${2##*/}\$" | head -n 1)
    if [ -z "$box" ]; then
        echo "FAIL $3: no box"; failed=1
        kill -KILL "$started"
        return
    fi
    [ -z "$(xdotool search --name '^Form1$')" ] || { echo "FAIL $3: the window opened"; failed=1; }
    sleep 0.3
    import -window "$box" "$work/box-$3.png"
    xdotool windowfocus --sync "$box" key Return
    wait "$started"
    status=$?
    [ "$status" = 1 ] && echo "ok $3: a box, and status 1 after OK" ||
        { echo "FAIL $3: status $status after OK, want 1"; failed=1; }
}
refused "$PE_DENIED" "$program" denied
refused "$PE_ASKED" "$program" asked
# The installed build runs only its own pkexec: the tests' build, with none.
refused "$PE_ALLOWED" "$PE_BIN/pciview-standin" no-pkexec
for pair in denied:asked denied:no-pkexec asked:no-pkexec; do
    [ "$(differ "$work/box-${pair%:*}.png" "$work/box-${pair#*:}.png")" != 0 ] ||
        { echo "FAIL: the boxes for ${pair%:*} and ${pair#*:} say the same"; failed=1; }
done
[ -z "$(running "$helper")" ] || { echo "FAIL: a refused start left a helper running"; failed=1; }

if [ "$failed" != 0 ] && [ -n "$output" ]; then
    cp "$work"/*.png "$output/" && echo "pictures in $output"
fi
exit $failed
