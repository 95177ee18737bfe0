#!/bin/sh
# pcitable as an ordinary user through the real pkexec and polkitd: with the
# polkit rule's yes it shows every domain-0 function as lspci -xxx does as root,
# leaves no helper running, and exits 3 when its output is closed; otherwise it
# refuses with exit status 2 and says which refusal it was (a rule, no agent,
# no pkexec, the end of input, a wrong password or pkexec killed at its own prompt,
# polkitd stopped), showing no table.
# usage: scripts/polkit-env.sh BUILD_DIR tests/polkit/pcitable_e2e.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
as_user=$here/../../scripts/as-user.sh
helper=$PE_BIN/pciview-helper
failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

set -- /sys/bus/pci/devices/0000:*
[ -e "$1" ] || { echo "SKIP: no PCI function in domain 0"; exit 77; }
[ -x "$helper" ] || { echo "FAIL: no pciview-helper in the build"; exit 1; }

# The processes running the helper of this run's copy.
helpers() { pgrep -x -f "$helper"; }

echo "== $PE_ALLOWED (allowed): every function equals lspci -xxx"
"$here/../pcitable_matches_lspci.sh" "$PE_BIN/pcitable" "$as_user" "$PE_ALLOWED" || failed=1

echo "== $PE_ALLOWED (allowed): lspci's options (-n to -xxxx, -t, -mm, -vmm, -k), -v and -vv of each function, -d and --json equal lspci's"
"$here/../pcitable_vs_lspci.sh" "$PE_BIN/pcitable" "$as_user" "$PE_ALLOWED" || failed=1

# A bad argument or --help asks nothing, even of a user whom polkit would ask
# for an administrator's password: the arguments are checked before pkexec.
while IFS='|' read -r want pattern args; do
    # shellcheck disable=SC2086
    "$as_user" "$PE_ASKED" "$PE_BIN/pcitable" $args >"$errors.out" 2>"$errors"
    status=$?
    if [ "$status" -ne "$want" ] || ! cat "$errors.out" "$errors" | grep -qE "$pattern"; then
        echo "FAIL $PE_ASKED: pcitable $args: want exit $want and /$pattern/, got $status: $(cat "$errors")"
        failed=1
    else
        echo "ok $PE_ASKED: pcitable $args asked nothing (exit $status)"
    fi
done <<EOF
1|^'zz' is not a valid integer value\.$|0 3 zz
1|invalid device number|-x -s zz
1|option -s \(in '-xs'\) needs a value|-xs
1|options -t and -x exclude each other|-tx
1|domain '100000' out of range|-nnk -s 100000:00:00.0
0|^Usage: pcitable|--help
EOF
rm -f "$errors.out"

# The helper ends with its client: each pcitable above has exited.
left=$(helpers)
[ -z "$left" ] && echo "ok no helper left running" ||
    { echo "FAIL: helper processes outlived pcitable: $left"; failed=1; }

# --watch asks once for the whole watch: one helper, the same one at every
# look over some twenty ticks, and Ctrl+C ends it with status 0 and no helper left.
"$as_user" "$PE_ALLOWED" "$PE_BIN/pcitable" --watch=0.1 >"$errors.out" 2>"$errors" &
watcher=$!
seen=
for _ in $(seq 20); do
    sleep 0.1
    seen="$seen $(helpers | paste -sd,)"
done
pkill -INT -x -f "$PE_BIN/pcitable --watch=0.1"
wait "$watcher"
status=$?
distinct=$(printf '%s\n' $seen | sort -u | paste -sd' ')
if [ "$status" -eq 0 ] && [ -n "$distinct" ] && [ "$(printf '%s\n' $seen | sort -u | wc -l)" -eq 1 ] &&
    ! printf '%s' "$distinct" | grep -q , && [ -z "$(helpers)" ]; then
    echo "ok $PE_ALLOWED: pcitable --watch ran on one helper ($distinct) and ended on SIGINT with 0"
else
    echo "FAIL $PE_ALLOWED: pcitable --watch: status $status, helpers seen: $seen, left: $(helpers): $(cat "$errors")"
    failed=1
fi
# A watch whose helper dies says so and ends with status 2.
"$as_user" "$PE_ALLOWED" "$PE_BIN/pcitable" --watch=0.1 >"$errors.out" 2>"$errors" &
watcher=$!
for _ in $(seq 50); do [ -n "$(helpers)" ] && break; sleep 0.1; done
sleep 0.3
pkill -KILL -x -f "$helper"
wait "$watcher"
status=$?
if [ "$status" -eq 2 ] && grep -q 'helper' "$errors"; then
    echo "ok $PE_ALLOWED: pcitable --watch whose helper was killed: exit 2, $(head -n 1 "$errors")"
else
    echo "FAIL $PE_ALLOWED: pcitable --watch whose helper was killed: status $status: $(cat "$errors")"
    failed=1
fi
rm -f "$errors.out"
# The table written to a closed standard output is not written at all: the
# status is 3, as root's is, and nothing of it goes to the helper's socket.
AS_USER_PATH=/usr/bin:/bin "$as_user" "$PE_ALLOWED" /bin/sh -c "exec '$PE_BIN/pcitable' 0 0 0 >&-" 2>"$errors"
status=$?
if [ "$status" -eq 3 ] && grep -q 'cannot write the table' "$errors"; then
    echo "ok $PE_ALLOWED with standard output closed: exit 3"
else
    echo "FAIL $PE_ALLOWED with standard output closed: want exit 3 and 'cannot write the table', got $status: $(cat "$errors")"
    failed=1
fi

# Refusals: each exits 2, shows no table, and says what happened and no other
# case's words. pkexec's own prompt runs on a terminal of its own (at_prompt.py).
work=$(mktemp -d)
chmod 777 "$work"
# The polkit action as a package installs it, for this run's helper, so that
# pkexec's prompt shows its message; not where an installed one has the name.
action=/usr/share/polkit-1/actions/org.pciview.helper.policy
added_action=
# Removed again unless a package has installed the same file meanwhile.
trap 'rm -f "$errors"; rm -rf "$work"; [ -n "$added_action" ] && ! dpkg -S "$action" >/dev/null 2>&1 && rm -f "$action"' EXIT
if [ ! -e "$action" ] && command -v pkaction >/dev/null; then
    added_action=1
    sed "s|@PCIVIEW_HELPER_INSTALLED@|$PE_BIN/pciview-helper|" "$here/../../data/org.pciview.helper.policy.in" >"$action"
    for _ in $(seq 100); do pkaction --action-id org.pciview.helper >/dev/null 2>&1 && break; sleep 0.05; done
fi
cases="denied|a rule says no
no-agent|No polkit authentication agent.*pkttyagent
no-pkexec|pkexec is not installed
prompt-eof|authentication was cancelled
prompt-wrong|password was wrong
prompt-killed|pkexec was killed \(signal 9: Killed\) before pciview-helper answered
no-polkit|polkit is not running"
run_case() {
    case $1 in
        denied) "$as_user" "$PE_DENIED" "$PE_BIN/pcitable" 0 0 0 ;;
        no-agent) "$as_user" "$PE_ASKED" "$PE_BIN/pcitable" 0 0 0 ;;
        # The installed build runs only its own pkexec: the tests' build, with none.
        no-pkexec) "$as_user" "$PE_ALLOWED" "$PE_BIN/pcitable-standin" 0 0 0 ;;
        prompt-eof | prompt-wrong | prompt-killed)
            case $1 in
                prompt-eof) answer=EOF ;;
                prompt-killed) answer=KILL ;;
                *) answer=not-the-password ;;
            esac
            "$here/at_prompt.py" "$PE_ASKED" "$answer" /bin/sh -c \
                "exec '$PE_BIN/pcitable' 0 0 0 >'$work/out' 2>'$work/err'" 2>"$work/terminal"
            status=$?
            # The prompt: the action's message, true of pcitable as of pciview.
            if [ -n "$added_action" ] && ! grep -q "Authentication is required to read the configuration space of PCI devices, read only$" "$work/terminal"; then
                echo "the prompt does not show the action's message:" >&2; cat "$work/terminal" >&2
                status=99
            fi
            cat "$work/out"; cat "$work/err" >&2
            return $status ;;
        no-polkit)
            # Last: the polkitd this run started stops here.
            kill "$PE_POLKITD_PID"
            while kill -0 "$PE_POLKITD_PID" 2>/dev/null; do sleep 0.1; done
            "$as_user" "$PE_DENIED" "$PE_BIN/pcitable" 0 0 0 ;;
    esac
}
while IFS='|' read -r name pattern; do
    if [ "$name" = no-polkit ] && [ -z "${PE_POLKITD_PID:-}" ]; then
        echo "skip $name: polkitd was running before this run, and stays"
        continue
    fi
    out=$(run_case "$name" 2>"$errors")
    status=$?
    err=$(cat "$errors")
    others=$(printf '%s\n' "$cases" | grep -v "^$name|" | cut -d'|' -f2 | paste -sd'|')
    if [ "$status" -ne 2 ] || [ -n "$out" ] || ! printf '%s' "$err" | grep -qE "$pattern" ||
        printf '%s' "$err" | grep -qE "$others" || ! printf '%s' "$err" | grep -q sudo; then
        echo "FAIL $name: want exit 2, no table, a message matching /$pattern/ and sudo, not /$others/"
        echo "  got exit $status, stdout: $out"
        echo "  stderr: $err"
        failed=1
    else
        echo "ok $name: $err"
    fi
done <<EOF
$cases
EOF
[ -z "$(helpers)" ] || { echo "FAIL: a refused start left a helper running"; failed=1; }

exit $failed
