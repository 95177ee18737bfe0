#!/bin/sh
# pciview with no display to open its window on: DISPLAY unset, or naming a
# display that no server answers. It must say so, name the display, and end
# with status 1 (not Qt's abort).
# usage: no_display.sh PCIVIEW
set -u
program=$1

# A display number with no server socket behind it.
n=4093
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n - 1)); done

failures=0
# check NAME EXPECTED-TEXT [VAR=VALUE...]
check() {
    name=$1; expected=$2; shift 2
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$@" "$program" 2>&1 </dev/null)
    status=$?
    if [ $status != 1 ] || ! printf '%s\n' "$err" | grep -qF "$expected" ||
        printf '%s\n' "$err" | grep -q 'Reinstalling'; then
        echo "FAIL $name: status $status, said:"
        printf '%s\n' "$err"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

check "DISPLAY unset" "pciview: no display could be opened: DISPLAY is not set."
check "DISPLAY empty" "pciview: no display could be opened: DISPLAY is not set." DISPLAY=
check "no server at :$n" "pciview: the display ':$n' (DISPLAY) could not be opened." DISPLAY=:$n

[ $failures = 0 ]
