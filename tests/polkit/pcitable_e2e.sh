#!/bin/sh
# pcitable as an ordinary user through the real pkexec and polkitd: with the
# polkit rule's yes it shows every domain-0 function as lspci -xxx does as root
# and leaves no helper running; otherwise it refuses with exit status 2 and
# says why, showing no table.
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

echo "== $PE_ALLOWED (allowed): -l, -x of each function, -d and --json equal lspci's"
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
0|^Usage: pcitable|--help
EOF
rm -f "$errors.out"

# The helper ends with its client: each pcitable above has exited.
left=$(helpers)
[ -z "$left" ] && echo "ok no helper left running" ||
    { echo "FAIL: helper processes outlived pcitable: $left"; failed=1; }

# Refusals: user, PATH given to that user, and what the message must say; it
# must not say what another row's says, so that it tells which case happened.
cases="denied /usr/bin:/bin not authori[sz]e
asked /usr/bin:/bin authentication agent
allowed /nonexistent pkexec.*(not installed|not found|missing)"
while read -r who path pattern; do
    case $who in
        denied) user=$PE_DENIED ;;
        asked) user=$PE_ASKED ;;
        allowed) user=$PE_ALLOWED ;;
    esac
    out=$(AS_USER_PATH=$path "$as_user" "$user" "$PE_BIN/pcitable" 0 0 0 2>"$errors")
    status=$?
    err=$(cat "$errors")
    others=$(printf '%s\n' "$cases" | grep -v "^$who $path " | cut -d' ' -f3- | paste -sd'|')
    if [ "$status" -ne 2 ] || [ -n "$out" ] || ! printf '%s' "$err" | grep -qiE "$pattern" ||
        printf '%s' "$err" | grep -qiE "$others"; then
        echo "FAIL $who with PATH=$path: want exit 2, no table, a message matching /$pattern/ and not /$others/"
        echo "  got exit $status, stdout: $out"
        echo "  stderr: $err"
        failed=1
    else
        echo "ok $who with PATH=$path: $err"
    fi
done <<EOF
$cases
EOF
[ -z "$(helpers)" ] || { echo "FAIL: a refused start left a helper running"; failed=1; }

exit $failed
