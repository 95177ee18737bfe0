#!/bin/sh
# pciview started as root (as `sudo pciview` starts it) by a caller who puts
# a library of their own, a style sheet and a logging configuration on its
# command line and in its environment. Each start must open a window and must
# neither load nor open anything of the caller's, run no other program (Qt's
# session bus start looks for dbus-launch along PATH) and make no
# /tmp/runtime-root. Traced with strace; skipped unless run as root.
# usage: root_start.sh PCIVIEW MARKER_PLUGIN
set -u
program=$1
plugin=$2
here=$(cd "$(dirname "$0")" && pwd)

[ "$(id -u)" = 0 ] || { echo "root_start.sh: skipped, needs root"; exit 77; }
for tool in strace Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "root_start.sh: skipped, $tool is missing"; exit 77; }
done

strace -f -o /dev/null true 2>/dev/null || { echo "root_start.sh: skipped, strace cannot trace here"; exit 77; }

# Under AddressSanitizer (make test-asan): libxkbcommon-x11 hands strndup an
# atom name that is not NUL-terminated, which strict string checks report on
# every X connection; that library's reads stay within its reply.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
caller=$(mktemp -d)
. "$here/../../scripts/xvfb.sh"
start_xvfb || exit 1
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$caller"' EXIT

# The caller's library, found by the platform's name ("marker") or as the
# xcb platform; it leaves $caller/plugins/platforms/loaded when loaded.
mkdir -p "$caller/plugins/platforms"
cp "$plugin" "$caller/plugins/platforms/libmarker.so"
printf 'QWidget { background: red; }\n' >"$caller/style.qss"
printf '[Rules]\nqt.pciview.none=true\n' >"$caller/logging.ini"

failures=0
# run NAME [VAR=VALUE...] -- [ARGUMENT...]
run() {
    name=$1; shift
    set -- env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM "$@"
    log="$caller/trace"
    before=$failures
    rm -f "$log" "$caller/plugins/platforms/loaded"
    strace -f -qq -o "$log" -e trace=%file,%process "$@" &
    tracer=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --class '^pciview$' 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
        kill "$(xdotool getwindowpid "$window")"
    else
        echo "FAIL $name: no window appeared"
        failures=$((failures + 1))
        kill "$(awk '/execve\(.*pciview/ {print $1; exit}' "$log")" 2>/dev/null
    fi
    wait $tracer 2>/dev/null
    started=$(grep -c 'execve(.* = 0$' "$log")
    touched=$(grep -v 'execve(' "$log" | grep -F "$caller" | head -n 3)
    if [ -e "$caller/plugins/platforms/loaded" ]; then
        echo "FAIL $name: the caller's library was loaded"
        failures=$((failures + 1))
    fi
    if [ -n "$touched" ]; then
        echo "FAIL $name: the caller's files were looked at:"
        echo "$touched"
        failures=$((failures + 1))
    fi
    # env, then the program: nothing else is run.
    if [ "$started" != 2 ] || grep -q 'dbus-launch' "$log"; then
        echo "FAIL $name: other programs were started:"
        grep 'execve(' "$log" | tail -n +3 | head -n 3
        failures=$((failures + 1))
    fi
    if grep -q 'runtime-root' "$log"; then
        echo "FAIL $name: /tmp/runtime-root was made or used"
        failures=$((failures + 1))
    fi
    [ $failures = "$before" ] && echo "ok $name"
}

run "-platformpluginpath DIR -platform NAME" "$program" -platformpluginpath "$caller/plugins/platforms" -platform marker
run "QT_PLUGIN_PATH=DIR" QT_PLUGIN_PATH="$caller/plugins" "$program"
run "-stylesheet FILE" "$program" -stylesheet "$caller/style.qss"
run "QT_LOGGING_CONF=FILE" QT_LOGGING_CONF="$caller/logging.ini" "$program"
run "QT_QPA_PLATFORM_PLUGIN_PATH=DIR" QT_QPA_PLATFORM_PLUGIN_PATH="$caller/plugins/platforms" "$program"

[ $failures = 0 ]
