#!/bin/sh
# pciview started as root, by root for itself and by sudo for a user, with a
# caller's library, style sheet, logging configuration, X resources,
# another user's XSETTINGS and display settings on its command line, in its
# environment and on the X server. No root process may load or open anything of the caller's, run
# another program (Qt's session bus start looks for dbus-launch along PATH),
# make /tmp/runtime-root, serve the screen or take the console. Started for a
# user, the window runs with the user's ids and the root child that serves it
# ends with it. Traced with strace; skipped unless run as root.
# usage: root_start.sh PCIVIEW MARKER_PLUGIN
set -u
program=$1
plugin=$2
here=$(cd "$(dirname "$0")" && pwd)

[ "$(id -u)" = 0 ] || { echo "root_start.sh: skipped, needs root"; exit 77; }
for tool in strace Xvfb xdotool xprop setpriv xsettingsd; do
    command -v $tool >/dev/null || { echo "root_start.sh: skipped, $tool is missing"; exit 77; }
done
user=$(id -u nobody 2>/dev/null) && group=$(id -g nobody) ||
    { echo "root_start.sh: skipped, there is no user nobody"; exit 77; }

strace -f -o /dev/null true 2>/dev/null || { echo "root_start.sh: skipped, strace cannot trace here"; exit 77; }

# Under AddressSanitizer (make test-asan): libxkbcommon-x11 hands strndup an
# atom name that is not NUL-terminated, which strict string checks report on
# every X connection; that library's reads stay within its reply.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
caller=$(mktemp -d)
. "$here/../../scripts/xvfb.sh"
start_xvfb || exit 1
# A client that stays connected: the server forgets its root window's
# properties whenever the last client leaves.
xprop -root -spy RESOURCE_MANAGER >/dev/null 2>&1 &
spy=$!
trap 'kill $spy $xvfb_pid 2>/dev/null; rm -rf "$caller"' EXIT

# The caller's library, found by the platform's name ("marker") or as the
# xcb platform; it leaves $caller/plugins/platforms/loaded when loaded.
mkdir -p "$caller/plugins/platforms"
cp "$plugin" "$caller/plugins/platforms/libmarker.so"
printf 'QWidget { background: red; }\n' >"$caller/style.qss"
printf '[Rules]\nqt.pciview.none=true\n' >"$caller/logging.ini"
mkfifo "$caller/fifo"
# A cursor theme of the caller's, named by every X client's resources: its
# I-beam (over the fields) is /etc/shadow.
mkdir -p "$caller/x/evil/cursors"
printf '[Icon Theme]\nInherits=../../../../../..%s/x/evil\n' "$caller" >"$caller/x/evil/index.theme"
ln -s /etc/shadow "$caller/x/evil/cursors/ibeam"
ln -s /etc/shadow "$caller/x/evil/cursors/left_ptr"
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xcursor.theme: ../../../../../..$caller/x/evil"

# Another user's XSETTINGS manager: Qt takes the cursor theme from its
# Gtk/CursorThemeName, and follows a change while the window is open.
settings=$(mktemp -d)
chmod 755 "$settings"
printf 'Gtk/CursorThemeName "Adwaita"\n' >"$settings/xsettingsd.conf"
setpriv --reuid="$user" --regid="$group" --clear-groups xsettingsd -c "$settings/xsettingsd.conf" 2>/dev/null &
xsettings=$!
trap 'kill $spy $xsettings $xvfb_pid 2>/dev/null; rm -rf "$caller" "$settings"' EXIT
sleep 0.5
kill -0 $xsettings 2>/dev/null || { echo "root_start.sh: xsettingsd did not start"; exit 1; }
# The theme in root's open window becomes the caller's, whose cursors are
# /etc/shadow: a while_open hook of window below.
evilSettings() {
    printf 'Gtk/CursorThemeName "../../../../../..%s/x/evil"\n' "$caller" >"$settings/xsettingsd.conf"
    kill -HUP $xsettings
    sleep 0.5
}

log="$caller/trace"
rootlog="$caller/trace.root"
failures=0
fail() {
    echo "FAIL $name: $*"
    failures=$((failures + 1))
}

# traced [VAR=VALUE...] PROGRAM [ARGUMENT...]: runs it under strace in the
# background, with no invoking user unless the case names one.
traced() {
    rm -f "$log" "$caller/plugins/platforms/loaded"
    strace -f -qq -o "$log" -e trace=%file,%process,%network,%creds \
        env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM -u XAUTHORITY \
        -u SUDO_UID -u SUDO_GID -u SUDO_USER -u PKEXEC_UID "$@" 2>"$caller/said" &
    tracer=$!
}

# The lines of root's processes: all of them, unless the program became the
# user; then the program's own until it did, and the child it left as root.
rootLines() {
    awk 'FNR == 1 { main = $1 }
         FNR == NR && $1 == main && !dropped && /setresuid/ && / = 0$/ { dropped = 1; anydrop = 1 }
         FNR == NR && $1 == main && !dropped && /clone|fork/ && / = [0-9]+$/ { root[$NF] = 1 }
         FNR != NR && FNR == 1 { dropped = 0 }
         FNR != NR && $1 == main && !dropped && /setresuid/ && / = 0$/ { dropped = 1 }
         FNR != NR && (!anydrop || ($1 == main && !dropped) || ($1 in root)) { print }' "$log" "$log" >"$rootlog"
}

# What was run besides env, setpriv and the program.
otherPrograms() {
    grep 'execve(.* = 0$' "$1" | grep -v -e 'execve("[^"]*/\(env\|setpriv\)"' -e "execve(\"$program\"" |
        head -n 3
}

# What no root process may do in any case.
checkRoot() {
    rootLines
    [ -e "$caller/plugins/platforms/loaded" ] && fail "the caller's library was loaded"
    # A cursor theme's path below /dev/null ends there (ENOTDIR): the kernel
    # never reached the caller's folder.
    touched=$(grep -v -e 'execve(' -e '"/dev/null/.* = -1 ENOTDIR' "$rootlog" |
        grep -E -e "$caller|/etc/shadow|/dev/tty0|/dev/fb" | head -n 3)
    [ -n "$touched" ] && fail "root looked at the caller's files or the console:
$touched"
    others=$(otherPrograms "$rootlog")
    [ -n "$others" ] || ! grep -q 'dbus-launch' "$rootlog" || others=dbus-launch
    [ -n "$others" ] && fail "root started other programs:
$others"
    grep -q 'runtime-root' "$rootlog" && fail "/tmp/runtime-root was made or used"
    grep -E -q '(bind|listen)\(' "$rootlog" && fail "root opened a socket to listen on"
}

# window NAME [VAR=VALUE...] PROGRAM [ARGUMENT...]: a window must appear;
# the pointer crosses it, so that its cursors are loaded.
window() {
    name=$1; shift
    before=$failures
    traced "$@"
    win=$(timeout 30 xdotool search --sync --onlyvisible --class '^pciview$' 2>/dev/null | head -n 1)
    server=
    if [ -n "$win" ]; then
        pid=$(xdotool getwindowpid "$win")
        [ -n "${while_open:-}" ] && $while_open
        # Over the menu, the three fields (an I-beam), the button and the grid.
        for x in 20 70 140 225 320 420; do
            for y in 30 50 70 90; do
                xdotool mousemove --window "$win" $x $y sleep 0.03
            done
        done
        case "$*" in *SUDO_UID=* | *PKEXEC_UID=*)
            server=$(ps -o pid=,uid= --ppid "$pid" | awk '$2 == 0 { print $1 }')
            ids=$(awk '/^(Uid|Gid):/ { $1 = ""; printf "%s;", $0 }' "/proc/$pid/status")
            [ "$ids" = " $user $user $user $user; $group $group $group $group;" ] ||
                fail "the window's process runs with ids$ids not the user's"
            [ -n "$server" ] || fail "no root child serves the window" ;;
        esac
        kill "$pid"
    else
        fail "no window appeared: $(cat "$caller/said")"
        kill "$(awk '/execve\(.*pciview/ {print $1; exit}' "$log")" 2>/dev/null
    fi
    # The root child ends once the window's process is gone: within 5 s.
    for child in $server; do
        for _ in $(seq 50); do
            state=$(ps -o stat= -p "$child")
            [ -z "$state" ] || [ "${state#Z}" != "$state" ] && break
            sleep 0.1
        done
        [ -z "$state" ] || [ "${state#Z}" != "$state" ] || { fail "the root child outlived the window"; kill -KILL "$child"; }
    done
    wait $tracer 2>/dev/null
    checkRoot
    [ $failures = "$before" ] && echo "ok $name"
}

# refused NAME TEXT [VAR=VALUE...] PROGRAM: no window; within 20 s the
# program says TEXT and ends with status 1, having opened nothing of the
# caller's, by root or as the user.
refused() {
    name=$1; text=$2; shift 2
    before=$failures
    traced "$@"
    for _ in $(seq 200); do
        kill -0 $tracer 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 $tracer 2>/dev/null; then
        fail "still running after 20 s"
        kill -KILL "$(awk '/execve\(.*pciview/ {print $1; exit}' "$log")" 2>/dev/null
    fi
    wait $tracer
    status=$?
    said=$(cat "$caller/said")
    [ $status = 1 ] && printf '%s\n' "$said" | grep -qF -- "$text" || fail "status $status, said: $said"
    grep -E -q '(bind|listen)\(' "$log" && fail "it opened a socket to listen on"
    opened=$(grep -E '(open|openat|connect)\(' "$log" | grep -E -e "$caller|$settings/huge|/etc/shadow|/dev/tty0|/dev/fb|/dev/zero" |
        head -n 3)
    [ -n "$opened" ] && fail "it opened:
$opened"
    others=$(otherPrograms "$log")
    [ -n "$others" ] && fail "other programs were started:
$others"
    [ $failures = "$before" ] && echo "ok $name"
}

sudo="SUDO_UID=$user SUDO_GID=$group"
window "-platformpluginpath DIR -platform NAME" "$program" -platformpluginpath "$caller/plugins/platforms" -platform marker
window "QT_PLUGIN_PATH=DIR" QT_PLUGIN_PATH="$caller/plugins" "$program"
window "-stylesheet FILE" "$program" -stylesheet "$caller/style.qss"
window "QT_LOGGING_CONF=FILE" QT_LOGGING_CONF="$caller/logging.ini" "$program"
window "QT_QPA_PLATFORM_PLUGIN_PATH=DIR" QT_QPA_PLATFORM_PLUGIN_PATH="$caller/plugins/platforms" "$program"
window "sudo: the window as the user" $sudo QT_PLUGIN_PATH="$caller/plugins" "$program"
window "sudo, XAUTHORITY=/etc/shadow" $sudo XAUTHORITY=/etc/shadow "$program"
window "pkexec: the window as the user" PKEXEC_UID=$user "$program"
while_open=evilSettings
window "XSETTINGS: another user's cursor theme, changed while open" "$program"
while_open=

refused "QT_QPA_PLATFORM=vnc" "not 'vnc' (QT_QPA_PLATFORM)" QT_QPA_PLATFORM=vnc "$program"
refused "sudo, QT_QPA_PLATFORM=vnc" "not 'vnc' (QT_QPA_PLATFORM)" $sudo QT_QPA_PLATFORM=vnc "$program"
refused "QT_QPA_PLATFORM=linuxfb" "not 'linuxfb' (QT_QPA_PLATFORM)" QT_QPA_PLATFORM=linuxfb "$program"
refused "QT_QPA_PLATFORM=xcb;offscreen" "not 'offscreen' (QT_QPA_PLATFORM)" "QT_QPA_PLATFORM=xcb;offscreen" "$program"
refused "WAYLAND_DISPLAY=PATH" "WAYLAND_DISPLAY='$caller/wayland'" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$caller/wayland" "$program"
refused "sudo, XAUTHORITY=/dev/zero" "XAUTHORITY='/dev/zero' does not name a regular file" $sudo XAUTHORITY=/dev/zero "$program"
refused "sudo, XAUTHORITY=FIFO" "XAUTHORITY='$caller/fifo' does not name a regular file" $sudo XAUTHORITY="$caller/fifo" "$program"
refused "XAUTHORITY=FIFO" "XAUTHORITY='$caller/fifo' does not name a regular file" XAUTHORITY="$caller/fifo" "$program"
# 100 GB, sparse, that the user may read: libxcb would read it whole before
# any window.
truncate -s 100G "$settings/huge"
chmod 644 "$settings/huge"
refused "sudo, XAUTHORITY=100 GB sparse file" "XAUTHORITY='$settings/huge' names a file of 107374182400 bytes" \
    $sudo XAUTHORITY="$settings/huge" "$program"
refused "XAUTHORITY=100 GB sparse file" "XAUTHORITY='$settings/huge' names a file of 107374182400 bytes" \
    XAUTHORITY="$settings/huge" "$program"
refused "SUDO_UID that is no number" "SUDO_UID='1x' is not a user id" SUDO_UID=1x "$program"
refused "real and effective user differ" "pciview is not meant to be setuid: run it as yourself" \
    setpriv --ruid "$user" --euid 0 -- "$program"

[ $failures = 0 ]
