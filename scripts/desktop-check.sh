#!/bin/sh
# On a desktop, as the ordinary user of the session: what the automatic tests
# cannot do without a person and a polkit authentication agent. The password
# dialog of the desktop (or pkexec in this terminal) asks; this script says
# when to authenticate and when to cancel, and checks what came out.
# usage: scripts/desktop-check.sh [BUILD_DIR]   (not as root; from a terminal)
set -u
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
failed=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failed=1; }
ask() {
    printf '%s [y/n] ' "$1"
    read -r answer </dev/tty
    [ "$answer" = y ]
}

[ "$(id -u)" != 0 ] || { echo "Run it as the desktop's ordinary user, not root." >&2; exit 2; }
[ -t 0 ] || { echo "Run it from a terminal: it asks you questions." >&2; exit 2; }
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { echo "No desktop session here (DISPLAY and WAYLAND_DISPLAY are unset)." >&2; exit 2; }
for program in pcitable pciview pciview-helper; do
    [ -x "$build/$program" ] || { echo "No $build/$program: run make build first." >&2; exit 2; }
done
command -v pkexec >/dev/null || { echo "pkexec is missing: scripts/deps.sh polkit" >&2; exit 2; }

# A function with a capability list (status bit 4), so bytes past the first
# 64, the ones an ordinary user cannot read, are in use. The status byte is
# among the 64 this user may read.
function=
for dir in /sys/bus/pci/devices/0000:*; do
    status=$(od -An -tu1 -j 6 -N 1 "$dir/config" 2>/dev/null | tr -d ' ')
    [ -n "$status" ] && [ $((status & 16)) -ne 0 ] && { function=${dir##*/0000:}; break; }
done
[ -n "$function" ] || { echo "No PCI function with a capability list in domain 0." >&2; exit 2; }
bus=${function%%:*}; rest=${function#*:}; dev=${rest%%.*}; fn=${rest#*.}
echo "Function $function (BUS \$$bus, DEV \$$dev, FUNC $fn)."

echo
echo "1. The reference: lspci as root. Authenticate when asked."
want=$(pkexec lspci -xxx -s "$function" | sed -n 's/^[0-9a-f]0: //p' | tr 'a-f' 'A-F')
[ -n "$want" ] || { echo "No reference table from pkexec lspci." >&2; exit 2; }

echo
echo "2. pcitable as you. Authenticate when asked."
got=$("$build/pcitable" "\$$bus" "\$$dev" "$fn" | sed -n '2,$s/^.X //p')
if [ "$got" = "$want" ]; then pass "pcitable shows the 256 bytes lspci shows as root"
else fail "pcitable differs from lspci: $got"; fi

echo
echo "3. pcitable again. This time press Cancel (or Ctrl+C in pkexec's own prompt)."
err=$("$build/pcitable" "\$$bus" "\$$dev" "$fn" 2>&1 >/dev/null)
status=$?
echo "   it said: $err"
if [ "$status" = 2 ] && printf '%s' "$err" | grep -qi cancel; then
    pass "a cancelled authentication refuses with exit 2 and says so"
else
    fail "after Cancel: exit status $status, want 2 and a message that names the cancel"
fi

echo
echo "4. The window as you. Authenticate when asked, then type BUS \$$bus, DEV \$$dev,"
echo "   FUNC $fn and press FRESH. It should show:"
printf '%s\n' "$want" | awk '{ printf "   %XX %s\n", NR - 1, $0 }'
"$build/pciview" &
window=$!
if ask "Were you asked once, and does the window show this table?"; then pass "the window shows real bytes"
else fail "the window, as you saw it"; fi
kill "$window" 2>/dev/null

installed=$(command -v pcitable || true)
if [ -n "$installed" ] && [ "$installed" != "$build/pcitable" ]; then
    echo
    if pkaction --action-id org.pciview.helper >/dev/null 2>&1; then
        echo "5. The installed $installed twice. Authenticate the first time only."
        "$installed" "\$$bus" "\$$dev" "$fn" >/dev/null
        "$installed" "\$$bus" "\$$dev" "$fn" >/dev/null
        if ask "Did the dialog say it is for pciview reading PCI configuration bytes, and ask only once?"; then
            pass "the installed action asks once for a few minutes"
        else
            fail "the installed action's dialog or its keep"
        fi
    else
        fail "$installed is installed, but polkit knows no action org.pciview.helper (is the policy file under /usr/share/polkit-1/actions?)"
    fi
fi

[ "$failed" = 0 ] && echo "All passed." || echo "Some failed."
exit $failed
