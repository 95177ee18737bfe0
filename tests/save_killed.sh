#!/bin/sh
# A save killed (SIGKILL, by strace's fault injection) at each step that
# writes, syncs, changes a mode or renames: the old file stays byte for byte,
# or the new text is there whole, with the old mode either way; a new name
# holds nothing or the whole text. strace counts only the one system call it is told of.
save=$1
command -v strace >/dev/null || { echo "SKIP: strace is missing"; exit 77; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

awk 'BEGIN { for (i = 0; i < 99; i++) printf "o"; print "" }' >"$tmp/old"
awk 'BEGIN { for (i = 0; i < 16; i++) print "00: 86 80 00 00 07 00 10 00 03 00 00 06 00 00 00 00 00 00 00 00" }' >"$tmp/new"

# LeakSanitizer stops the world through ptrace, which strace already holds:
# in a sanitizer build (make test-asan) the traced save runs without it.
traced_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

failed=0 kills=0
for file in existing new; do
    for step in write:1 pwrite64:1 pwrite64:2 ftruncate:1 fchown:1 fchmod:1 fsync:1 fsync:2 \
                rename:1 renameat:1 renameat2:1 linkat:1; do
        call=${step%:*} nth=${step#*:}
        rm -rf "$tmp/folder" && mkdir "$tmp/folder"
        name="$tmp/folder/table.txt"
        [ $file = existing ] && cp "$tmp/old" "$name" && chmod 640 "$name"
        ASAN_OPTIONS=$traced_asan strace -qq -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$nth" "$save" "$name" "$tmp/new" 2>"$tmp/err"
        status=$?
        if [ $status = 0 ]; then
            cmp -s "$name" "$tmp/new" && [ "$(stat -c %a "$name")" = "$([ $file = existing ] && echo 640 || stat -c %a "$tmp/new")" ] ||
                { echo "FAIL $file, $step: saved, but not the new text whole with the old mode"; failed=1; continue; }
            echo "ok $file, $step: not reached, saved whole"
        elif [ $status = 137 ]; then
            kills=$((kills + 1))
            # After the rename, only the folder's sync remains: the new text is whole.
            if cmp -s "$name" "$tmp/new"; then
                left='the new text whole'
            elif [ $file = existing ] && cmp -s "$name" "$tmp/old"; then
                left='the old file as it was'
            elif [ $file = new ] && [ ! -e "$name" ]; then
                left='no file'
            else
                echo "FAIL $file, $step: killed, and a mixed or half file left: $(wc -c <"$name") bytes"; failed=1; continue
            fi
            if [ $file = existing ] && [ "$(stat -c %a "$name")" != 640 ]; then
                echo "FAIL $file, $step: killed, and the mode changed: $(stat -c %a "$name")"; failed=1; continue
            fi
            echo "ok $file, $step: killed, $left"
        else
            echo "FAIL $file, $step: status $status: $(cat "$tmp/err")"; failed=1
        fi
    done
done
# Were every step out of reach, nothing would have been shown.
[ $kills -ge 4 ] || { echo "FAIL: only $kills saves were killed"; failed=1; }
exit $failed
