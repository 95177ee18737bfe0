#!/bin/sh
# pcitable whose table cannot be written (a full disk, a closed output) says so
# on standard error and exits 3 instead of reporting success.
pcitable=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

"$pcitable" 0 0 0 >/dev/null 2>"$tmp/err"
status=$?
if [ "$status" = 2 ]; then
    echo "SKIP: pcitable may not read configuration space here: $(cat "$tmp/err")"
    exit 77
fi
[ "$status" = 0 ] || { echo "pcitable 0 0 0 >/dev/null: status $status"; cat "$tmp/err"; exit 1; }

failed=0
for output in full closed; do
    case $output in
    full) "$pcitable" 0 0 0 >/dev/full 2>"$tmp/err"; status=$? ;;
    closed) "$pcitable" 0 0 0 >&- 2>"$tmp/err"; status=$? ;;
    esac
    if [ "$status" != 3 ] || ! grep -q "^pcitable: cannot write the table: " "$tmp/err"; then
        echo "stdout $output: status $status, stderr:"; cat "$tmp/err"
        failed=1
    else
        echo "ok stdout $output: $(cat "$tmp/err")"
    fi
done
exit $failed
