#!/bin/sh
# Runs COMMAND against the real pkexec: a system bus and polkitd (started only
# when none answers), three throwaway users with a polkit rule each, and a copy
# of BUILD_DIR's programs those users can run. COMMAND gets in its environment
#   PE_ALLOWED  a user the rule lets in
#   PE_DENIED   a user the rule refuses
#   PE_ASKED    a user who needs admin authentication, which nobody can give here
#   PE_BIN      the copy of pcitable, pciview and pciview-helper, and of the
#               tests' builds that run the pkexec PCIVIEW_TEST_PKEXEC names
#   PE_POLKITD_PID  the polkitd this run started, which COMMAND may stop; empty
#               when one was running already
# and scripts/as-user.sh runs a command as one of them. Everything it started
# or added is stopped and removed when COMMAND ends, however it ends; COMMAND's
# exit status is its own (77 when not root: a test's skip).
# usage: scripts/polkit-env.sh BUILD_DIR COMMAND...   (as root)
#
# Runs of other trees may use the same system bus at the same time: a lock
# keeps one of these environments at a time, so none stops a polkitd that
# another still uses.
set -u

pe_as_user=$(cd "$(dirname "$0")" && pwd)/as-user.sh
PE_ALLOWED='' PE_DENIED='' PE_ASKED=''
pe_lock=/run/pciview-polkit-env.lock
pe_rules=
pe_users=
pe_bus_pid=
pe_polkitd_pid=
pe_dir=
PE_BIN=

pe_say() { echo "polkit-env: $*" >&2; }

# True when a system bus answers and NAME has an owner on it.
pe_bus_has() {
    dbus-send --system --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
        grep -q 'boolean true'
}

# Waits up to about 5 s for COMMAND to succeed.
pe_wait() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

polkit_env_start() {
    pe_build=$1
    [ "$(id -u)" = 0 ] || { pe_say "needs root (it adds users, polkit rules and services)"; return 77; }
    for tool in pkexec dbus-daemon dbus-send setpriv setsid flock useradd; do
        command -v "$tool" >/dev/null || { pe_say "$tool is missing: scripts/deps.sh polkit"; return 1; }
    done
    [ -x /usr/lib/polkit-1/polkitd ] || { pe_say "polkitd is missing: scripts/deps.sh polkit"; return 1; }

    exec 9>"$pe_lock"
    flock -w 300 9 || { pe_say "another polkit environment held $pe_lock for 5 minutes"; return 1; }

    # Users: a random tag keeps parallel and leftover runs apart.
    tag=$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
    PE_ALLOWED=pvy$tag PE_DENIED=pvn$tag PE_ASKED=pva$tag
    for user in "$PE_ALLOWED" "$PE_DENIED" "$PE_ASKED"; do
        # useradd fails while another program holds the password file's lock.
        pe_wait useradd -M -N -d /nonexistent -s /usr/sbin/nologin "$user" 2>/dev/null ||
            { pe_say "could not add user $user"; return 1; }
        pe_users="$pe_users $user"
    done

    # The rule is in place before polkitd starts, or is picked up by the
    # running one's watch on the folder; written whole, then renamed in.
    pe_rules=/etc/polkit-1/rules.d/10-pciview-test-$tag.rules
    cat >"$pe_rules.tmp" <<EOF
// Throwaway users of a pciview test run; removed when the run ends.
polkit.addRule(function(action, subject) {
    if (action.id != "org.pciview.helper" && action.id != "org.freedesktop.policykit.exec")
        return polkit.Result.NOT_HANDLED;
    if (subject.user == "$PE_ALLOWED") return polkit.Result.YES;
    if (subject.user == "$PE_DENIED") return polkit.Result.NO;
    if (subject.user == "$PE_ASKED") return polkit.Result.AUTH_ADMIN;
    return polkit.Result.NOT_HANDLED;
});
EOF
    chmod 644 "$pe_rules.tmp"
    mv "$pe_rules.tmp" "$pe_rules"

    # Root-owned and reachable by the users: the copy of the programs, and
    # the configuration of a bus this run starts.
    pe_dir=$(mktemp -d /tmp/pciview-polkit.XXXXXX)
    chmod 755 "$pe_dir"

    if ! pe_bus_has org.freedesktop.DBus; then
        # The system bus's own configuration without service activation:
        # whatever else on the machine calls on this bus while it runs (a
        # package manager's hooks) would otherwise start daemons that outlive it.
        sed -e '/<standard_system_servicedirs\/>/d' -e '/<servicehelper>/d' \
            -e 's|<includedir>system.d</includedir>|<includedir>/usr/share/dbus-1/system.d</includedir>|' \
            /usr/share/dbus-1/system.conf >"$pe_dir/system-bus.conf"
        mkdir -p /run/dbus
        dbus-daemon --config-file="$pe_dir/system-bus.conf" --nofork --nopidfile 9>&- &
        pe_bus_pid=$!
        pe_wait pe_bus_has org.freedesktop.DBus || { pe_say "the system bus did not answer"; return 1; }
    fi
    if ! pe_bus_has org.freedesktop.PolicyKit1; then
        /usr/lib/polkit-1/polkitd --no-debug >/dev/null 2>&1 9>&- &
        pe_polkitd_pid=$!
        pe_wait pe_bus_has org.freedesktop.PolicyKit1 || { pe_say "polkitd did not take its bus name"; return 1; }
    fi
    pe_wait "$pe_as_user" "$PE_ALLOWED" pkexec /bin/true 2>/dev/null ||
        { pe_say "pkexec does not let $PE_ALLOWED in: polkitd did not load $pe_rules"; return 1; }

    # A copy owned by root in a folder the users can reach: a clone under a
    # private home would not be, and root runs the helper, so nobody but root
    # may be able to swap it.
    PE_BIN=$pe_dir/bin
    mkdir -m 755 "$PE_BIN"
    for program in pcitable pciview pciview-helper pcitable-standin pciview-standin; do
        [ -x "$pe_build/$program" ] && cp "$pe_build/$program" "$PE_BIN/"
    done
    return 0
}

# Stops a process this run started: TERM, and KILL after five seconds.
pe_stop_process() {
    kill "$1" 2>/dev/null
    for _ in $(seq 50); do
        state=$(ps -o stat= -p "$1")
        [ -z "$state" ] || [ "${state#Z}" != "$state" ] && break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

polkit_env_stop() {
    # What the users still run was started by this run.
    for user in $pe_users; do
        pkill -KILL -U "$user" 2>/dev/null
        for _ in 1 2 3 4 5; do userdel "$user" 2>/dev/null && break; sleep 0.2; done
        # Qt's stand-in for a session's runtime folder, made by the user's window.
        rm -rf "/tmp/runtime-$user"
    done
    pe_users=
    [ -n "$pe_rules" ] && rm -f "$pe_rules" "$pe_rules.tmp"
    pe_rules=
    [ -n "$pe_polkitd_pid" ] && pe_stop_process "$pe_polkitd_pid"
    pe_polkitd_pid=
    if [ -n "$pe_bus_pid" ]; then
        pe_stop_process "$pe_bus_pid"
        rm -f /run/dbus/system_bus_socket
    fi
    pe_bus_pid=
    [ -n "$pe_dir" ] && rm -rf "$pe_dir"
    pe_dir='' PE_BIN=''
    exec 9>&-
    return 0
}

[ $# -ge 2 ] || { echo "usage: scripts/polkit-env.sh BUILD_DIR COMMAND..." >&2; exit 2; }
build=$1; shift
trap polkit_env_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
polkit_env_start "$build" || exit $?
PE_POLKITD_PID=$pe_polkitd_pid
export PE_ALLOWED PE_DENIED PE_ASKED PE_BIN PE_POLKITD_PID
"$@" 9>&-
