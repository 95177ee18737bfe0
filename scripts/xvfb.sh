#!/bin/sh
# Sourced by scripts that need a virtual X display: start_xvfb starts Xvfb on
# a free display number, exports DISPLAY and sets xvfb_pid (kill it when done).
# XVFB_SIZE=WIDTHxHEIGHT gives the screen another size than 1024x768.
start_xvfb() {
    xvfb_out=$(mktemp)
    Xvfb -displayfd 1 -screen 0 "${XVFB_SIZE:-1024x768}x24" -nolisten tcp >"$xvfb_out" 2>/dev/null &
    # shellcheck disable=SC2034  # the sourcing script kills it
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$xvfb_out" ] && break
        sleep 0.05
    done
    number=$(head -n 1 "$xvfb_out")
    rm -f "$xvfb_out"
    [ -n "$number" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$number"
}
