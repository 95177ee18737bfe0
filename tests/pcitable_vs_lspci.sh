#!/bin/bash
# This machine's domain-0 functions, pcitable against lspci run as root:
# -l equals lspci -nn (and so lspci -n's IDs and classes); -n, -nn, -D, -k,
# -t, -mm, -vmm, -nnk, -x, -xxx, -xxxx, -v, -vv and -vvvk equal lspci's own
# output; -x and -xxx of each function equal lspci's; -v's capability lines
# (offset and name) and -vv's Control, Status and MSI-X lines equal lspci's;
# lspci -F reads pcitable -xxx back as its own bytes, -d selects what lspci -d
# selects and --json holds lspci's bytes.
# usage: pcitable_vs_lspci.sh PCITABLE [COMMAND...]   COMMAND... runs pcitable
# (e.g. scripts/as-user.sh USER); lspci runs as the caller, root.
set -u
pcitable=$1; shift
command -v lspci >/dev/null || { echo "lspci is missing: install pciutils"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "SKIP: the whole configuration space needs root"; exit 77; }
slots=$(lspci -D -n | sed -n 's/^0000:\([^ ]*\) .*/\1/p')
[ -n "$slots" ] || { echo "SKIP: no PCI function in domain 0"; exit 77; }
tmp=$(mktemp -d) || exit 1
chmod 755 "$tmp"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
pt() { "${prefix[@]}" "$pcitable" "$@"; }
prefix=("$@")

# The scan finds exactly lspci's functions, with its names, IDs and classes.
domain0() { sed -n 's/^0000://p'; }
# lspci -D -xxx's blocks of domain 0, without the domain.
domain0dump() { awk '/^[0-9a-f]+:[0-9a-f]+:/ { keep = sub(/^0000:/, "") } keep'; }
pt -l >"$tmp/l" || fail "pcitable -l: status $?"
lspci -D -nn | domain0 | diff - "$tmp/l" >"$tmp/d" && echo "ok -l equals lspci -nn ($(wc -l <"$tmp/l") functions)" ||
    fail "-l against lspci -nn: $(cat "$tmp/d")"
sed 's/^\([^ ]*\) .*\[\([0-9a-f]\{4\}\)\]: .*\[\([0-9a-f:]\{9\}\)\]\( (rev \(..\))\)\{0,1\}$/\1 \2: \3 \5/' "$tmp/l" >"$tmp/n"
lspci -D -n | domain0 | sed 's/ (rev \(..\))$/ \1/; s/\([0-9a-f]\)$/\1 /' | sed 's/ $//' >"$tmp/want-n"
sed 's/ $//' "$tmp/n" | diff "$tmp/want-n" - >"$tmp/d" && echo "ok slots, IDs and classes equal lspci -n's" ||
    fail "slots, IDs and classes against lspci -n: $(cat "$tmp/d")"

# lspci's options, whole outputs, where this machine has domain 0000 alone
# (elsewhere lspci writes domains that mechanism #1 does not reach).
if [ -z "$(lspci -D -n | grep -v '^0000:')" ]; then
    for opts in -n -nn -D -k -t -tv -mm -vmm -nnk -vmmk "-mm -nn" -x -xxx -xxxx "-nn -x" -kx -v -vv -vvvk; do
        # shellcheck disable=SC2086
        pt $opts >"$tmp/o" 2>"$tmp/e" || fail "pcitable $opts: status $?: $(cat "$tmp/e")"
        # shellcheck disable=SC2086
        lspci $opts 2>/dev/null | diff - "$tmp/o" >"$tmp/d" || fail "pcitable $opts against lspci $opts: $(head -n 20 "$tmp/d")"
    done
    echo "ok -n, -nn, -D, -k, -t, -mm, -vmm, -nnk, -x, -xxx, -xxxx, -v, -vv and -vvvk equal lspci's"
fi

# Every function's dump, one by one, then all at once; its decode's lines that lspci also prints.
caps() { sed -n 's/^\tCapabilities: \[\([0-9a-f]*\)[^]]*\] \([^:]*\).*/\1 \2/p'; }
# -vv's Control and Status lines, and the MSI-X capability with its two lines.
vvlines() { awk '/^\t(Control|Status):/ { print; next } /^\tCapabilities: .*MSI-X/ { print; msix = 1; next }
                 msix && /^\t\t/ { print; next } { msix = 0 }'; }
for slot in $slots; do
    for x in -x -xxx; do
        pt $x -s "$slot" >"$tmp/x" || fail "pcitable $x -s $slot: status $?"
        lspci $x -s "$slot" | diff - "$tmp/x" >"$tmp/d" || fail "$x -s $slot against lspci: $(cat "$tmp/d")"
    done
    pt -v -s "$slot" | caps >"$tmp/v"
    lspci -v -s "$slot" 2>/dev/null | caps | diff - "$tmp/v" >"$tmp/d" || fail "-v -s $slot capability lines: $(cat "$tmp/d")"
    pt -vv -s "$slot" | vvlines >"$tmp/vv"
    lspci -vv -s "$slot" 2>/dev/null | vvlines | diff - "$tmp/vv" >"$tmp/d" || fail "-vv -s $slot Control, Status, MSI-X: $(cat "$tmp/d")"
    [ -s "$tmp/vv" ] || fail "-vv -s $slot: no Control or Status line"
done
echo "ok -x and -xxx of each function equal lspci's, -v's capabilities and -vv's Control, Status and MSI-X lines too"
pt -xxx >"$tmp/all" || fail "pcitable -xxx: status $?"
lspci -F "$tmp/all" -xxx | diff - <(lspci -D -xxx | domain0dump) >"$tmp/d" && echo "ok lspci -F reads pcitable -xxx back as its own bytes" ||
    fail "lspci -F of pcitable -xxx against lspci -xxx: $(cat "$tmp/d")"

# -d by each vendor, device and class there is, and one there is not.
count=0
while read -r sel; do
    want=$(lspci -D -n -d "$sel" | domain0 | cut -c1-7)
    got=$(pt -l -d "$sel" 2>/dev/null | cut -c1-7)
    [ "$want" = "$got" ] || fail "-d $sel: lspci selects '$want', pcitable '$got'"
    count=$((count + 1))
done <<EOF2
$(lspci -n | awk '{ split($3, id, ":"); sub(":", "", $2); print id[1] ":"; print ":" id[2]; print "::" $2; print $3 ":" $2 }' | sort -u)
ffff:
1af4::0200
EOF2
[ "$count" -gt 3 ] || fail "only $count -d selectors tried"
echo "ok -d selects what lspci -d selects ($count selectors)"

# --json through Python's json, against lspci's bytes.
pt --json >"$tmp/json" || fail "pcitable --json: status $?"
lspci -D -xxx | domain0dump >"$tmp/lspci"
python3 - "$tmp/json" "$tmp/lspci" <<'PY' || failed=1
import json, sys
functions = json.load(open(sys.argv[1]))
want, slot = {}, None
for line in open(sys.argv[2]):
    if line[2:3] == ":" and line[5:6] == ".":
        slot = line[:7]; want[slot] = []
    elif line[2:4] == ": ":
        want[slot] += [int(b, 16) for b in line[4:].split()]
assert [f["slot"] for f in functions] == list(want)
for f in functions:
    assert f["bytes"] == want[f["slot"]], f["slot"]
    assert f["dump"] is None
print("ok --json holds lspci's bytes for", len(functions), "functions")
PY
exit $failed
