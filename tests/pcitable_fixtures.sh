#!/bin/bash
# pcitable -F on real dumps from bug reports and mailing lists, against lspci -F
# on the same text: the list (-nn, -n, -D), -x to -xxxx, -t and -tv, -mm and
# -vmm, -k, each function by -s and each vendor by -d, and -v's capability
# lines (offset and name). A dump that lspci cannot read as posted ("> "
# quoting) is compared with lspci on its unquoted text.
# usage: pcitable_fixtures.sh PCITABLE FIXTURE_DIR
set -u
pcitable=$1 fixtures=$2
command -v lspci >/dev/null || { echo "SKIP: lspci is missing (pciutils)"; exit 77; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0 compared=0
fail() { echo "FAIL: $*"; failed=1; }
# -v's "Capabilities: [OFF] NAME" lines, the version and the details after the name left out.
caps() { sed -n 's/^\tCapabilities: \[\([0-9a-f]*\)[^]]*\] \([^:]*\).*/\1 \2/p'; }

# fixture | what lspci reads instead (a sed script; empty: the file as it is)
while IFS='|' read -r name unquote; do
    dump=$fixtures/$name
    [ -e "$dump" ] || { fail "$name is missing"; continue; }
    if [ -n "$unquote" ]; then sed "$unquote" "$dump" >"$tmp/plain"; else cp "$dump" "$tmp/plain"; fi
    # pcitable's default list is lspci -nn's.
    "$pcitable" -F "$dump" 2>/dev/null | diff - <(lspci -F "$tmp/plain" -nn) >"$tmp/d" || fail "$name: the list against lspci -nn: $(cat "$tmp/d")"
    for opts in -n -D -x -xxx -xxxx -t -tv -mm -vmm -k "-nn -x" "-vmm -nn"; do
        # shellcheck disable=SC2086
        "$pcitable" -F "$dump" $opts 2>/dev/null | diff - <(lspci -F "$tmp/plain" $opts 2>/dev/null) >"$tmp/d" ||
            fail "$name $opts: $(head -n 20 "$tmp/d")"
        compared=$((compared + 1))
    done
    "$pcitable" -F "$dump" -v 2>/dev/null | caps | diff - <(lspci -F "$tmp/plain" -v 2>/dev/null | caps) >"$tmp/d" ||
        fail "$name -v capability lines: $(cat "$tmp/d")"
    for slot in $(lspci -F "$tmp/plain" -n | cut -d' ' -f1 | sort -u); do
        for opts in "-s $slot -x" "-s $slot -xxxx" "-t -s $slot"; do
            # shellcheck disable=SC2086
            "$pcitable" -F "$dump" $opts 2>/dev/null | diff - <(lspci -F "$tmp/plain" $opts) >"$tmp/d" || fail "$name $opts: $(cat "$tmp/d")"
            compared=$((compared + 1))
        done
    done
    for vendor in $(lspci -F "$tmp/plain" -n | awk '{ print substr($3, 1, 4) }' | sort -u); do
        "$pcitable" -F "$dump" -n -d "$vendor:" 2>/dev/null | diff - <(lspci -F "$tmp/plain" -n -d "$vendor:") >"$tmp/d" ||
            fail "$name -d $vendor: $(cat "$tmp/d")"
        compared=$((compared + 1))
    done
    echo "ok $name"
done <<EOF2
pcie-atheros-amd990.lspci|
pcie-intel7260.lspci|
qemu-virtio.lspci|
unknown-ids.lspci|
mail-piix4-ide.lspci|
mail-dell-ich5.lspci|1,/^lspci -vx gives:/d
mail-qspan-quoted.lspci|s/^> //
mail-sriov-quoted.lspci|s/^>>> //
EOF2
echo "$compared comparisons"
exit $failed
