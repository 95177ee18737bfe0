#!/bin/bash
# pcitable's command line, with no hardware: -F round trips against the dump
# and lspci -F, --json through Python's json, every bad argument and bad dump
# with its message and exit status, and, as root, no pkexec started for a bad
# argument or --help by an ordinary user.
# usage: pcitable_cli.sh PCITABLE FIXTURE_DIR
set -u
pcitable=$1 fixtures=$2
qemu=$fixtures/qemu-virtio.lspci unknown=$fixtures/unknown-ids.lspci
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
hexrows() { sed -n 's/^[0-9a-f]\{2,3\}: //p' "$@"; }

# Bad dumps: file name, what to write, and the message that must name the fault.
row00="00: f4 1a 41 10 06 04 10 00 01 00 00 02 00 00 00 00"
rows() { printf '%s\n' "$row00"; for o in 10 20 30; do echo "$o: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"; done; }
printf '00:03.0 x\n00: f4 1a 41 10 06 04 10 00 01 00 00 02 00 00 00\n' >"$tmp/truncated"
printf '00:03.0 x\n00: f4 1a 41 10 06 04 10 00 01 00 00 02 00 00 00 zz\n' >"$tmp/nonhex"
printf '00:03.0 x\n00: f4 1a 41 10 06 04 10 00 01 00 00 02 00 00 00 00 11\n' >"$tmp/long"
{ echo "00:03.0 x"; rows; echo; echo "00:03.0 y"; rows; } >"$tmp/duplicate"
{ echo "00:03.0 x"; rows | sed 2d; } >"$tmp/gap"
printf '00:03.0 x\n\n00:04.0 y\n' >"$tmp/nobytes"
printf '10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n' >"$tmp/headless"
printf '00:20.0 x\n' >"$tmp/device32"
: >"$tmp/empty"
truncate -s 100M "$tmp/huge"
head -c 4096 "$(command -v sh)" >"$tmp/binary"
mkdir "$tmp/folder"

# status | stderr pattern (grep -E; empty: nothing on stderr) | arguments (shell words)
while IFS='|' read -r want pattern args; do
    eval "set -- $args"
    "$pcitable" "$@" >"$tmp/out" 2>"$tmp/err"
    got=$?
    if [ "$got" != "$want" ] || { [ -z "$pattern" ] && [ -s "$tmp/err" ]; } ||
        { [ -n "$pattern" ] && ! grep -qE -- "$pattern" "$tmp/err"; }; then
        fail "pcitable $args: status $got (want $want), stderr: $(cat "$tmp/err")"
    elif [ "$want" != 0 ] && [ "$want" != 4 ] && [ -s "$tmp/out" ]; then
        fail "pcitable $args: status $got but something on stdout: $(head -c 200 "$tmp/out")"
    else
        echo "ok $got: pcitable $args: $(head -n 1 "$tmp/err")"
    fi
done <<EOF2
0||--help
0||-s zz --help
0||--version
0|an lspci dump|-F $qemu
0|an lspci dump|-F $qemu -x -s 00:03.0
0|an lspci dump|-F $qemu --json -d 1af4:
0|an lspci dump|-F $qemu 0 3 0
0|an lspci dump|-F $qemu -- -1 3 0
1|^'zz' is not a valid integer value\.$|0 3 zz
1|^'-q' is not a valid integer value\.$|0 -q 0
1|^'' is not a valid integer value\.$|-F $qemu 0 '' 0
1|takes three numbers; 2 were given|0 3
1|takes three numbers; 1 was given|-F $qemu 7
1|unknown option '-q'|-q
1|unknown option '--jason'|--jason
1|option -s needs a value|-s
1|option -F needs a value|-l -F
1|option -s given twice|-s 3 -s 4
1|option -F given twice|-F $qemu -F $qemu
1|option -x given twice|-x -x
1|option -xxx given twice|-x -xxx
1|options -l and -x exclude each other|-l -x
1|options -x and --json exclude each other|-x --json
1|-xxxx shows the extended|-xxxx
1|takes no -x|-x 0 3 0
1|takes no -s|-s 3 -- 0 3 0
1|domain 0001 cannot be read|-s 0001:00:03.0
1|too many ':'|-s 1:2:3:4
1|too many '.'|-s 3.1.2
1|device number '20' out of range 0-1f|-s 20
1|function number '8' out of range 0-7|-s 3.8
1|bus number '100' out of range 0-ff|-s 100:0
1|bus number 'fffffffffffffffffffff' out of range|-s fffffffffffffffffffff:0
1|invalid device number ' 3': hex digits only|-s ' 3'
1|invalid device number '0x3': hex digits only|-s 0x3
1|invalid bus number '-1'|-s -1:0
1|':' expected|-d 8086
1|':' expected|-d ''
1|too many ':'|-d 1:2:3:4:5
1|vendor ID '10000' out of range 0-ffff|-d 10000:
1|invalid vendor ID 'g'|-d g:
1|invalid class code '02 00'|-d '::02 00'
1|missing: No such file or directory|-F $tmp/missing
1|folder: Is a directory|-F $tmp/folder
1|empty: empty|-F $tmp/empty
1|huge: larger than 16 MiB|-F $tmp/huge -x
1|binary: no function heading .*line 1, is '.x7fELF.x02|-F $tmp/binary
0|truncated: line 2: 15 bytes where a row holds 16: 00:03.0 keeps offsets 00-0e|-F $tmp/truncated -x
0|nonhex: line 2: 15 bytes where a row holds 16, then ' zz'|-F $tmp/nonhex
0|long: line 2: 17 bytes where a row holds 16: the 16 first kept|-F $tmp/long
0|duplicate: line 7: 00:03.0 again, after line 1: this one is left out|-F $tmp/duplicate
0|gap: line 3: a row at offset 20 where 00:03.0's next row is 10|-F $tmp/gap
1|nobytes: 2 function headings \(the first at line 1\), but no row of hex bytes|-F $tmp/nobytes
1|headless: no function heading .* line 1, is '10: 00|-F $tmp/headless
1|device32: no function heading .* line 1, is '00:20.0 x'|-F $tmp/device32
4|no function matches -s 1f$|-F $qemu -s 1f
4|no function matches -s 00:03.0 -d 8086:|-F $qemu -s 00:03.0 -d 8086:
4|no function matches -d 8086:1234|-F $qemu --json -d 8086:1234
EOF2

# Output that cannot be written: status 3, whatever the form.
for args in "--help" "-F $qemu -l" "-F $qemu -x" "-F $qemu --json" "-F $qemu 0 3 0"; do
    for output in full closed; do
        # shellcheck disable=SC2086
        case $output in
        full) "$pcitable" $args >/dev/full 2>"$tmp/err"; got=$? ;;
        closed) "$pcitable" $args >&- 2>"$tmp/err"; got=$? ;;
        esac
        if [ "$got" != 3 ] || ! grep -q "^pcitable: cannot write the " "$tmp/err"; then
            fail "pcitable $args, stdout $output: status $got (want 3), stderr: $(cat "$tmp/err")"
        else
            echo "ok 3: pcitable $args, stdout $output"
        fi
    done
done

# -s and -d select what lspci selects from the same dump, in either case.
if command -v lspci >/dev/null; then
    for sel in "-s 00:03.0" "-s 3" "-s 00:" "-s .0" "-s ::.0" "-s *:*.*" "-s 0000:00:02" "-s 02:1f.0" "-s 1f" \
        "-d 1af4:" "-d 1AF4:1041" "-d :1041" "-d ::0200" "-d ::ffff" "-d 1af4::ffff:00" "-d *:*:*" "-d :" \
        "-s 00: -d 8086:"; do
        for dump in "$qemu" "$unknown"; do
            # shellcheck disable=SC2086
            want=$(lspci -F "$dump" $sel -n | cut -c1-7)
            # shellcheck disable=SC2086
            got=$("$pcitable" -F "$dump" $sel -l 2>/dev/null | cut -c1-7)
            [ "$want" = "$got" ] || fail "$sel on ${dump##*/}: lspci selects '$want', pcitable '$got'"
        done
    done
    echo "ok -s and -d select as lspci -F does"
fi

# Round trips: -x prints the dump's bytes; lspci -F and pcitable -F read it back.
"$pcitable" -F "$qemu" -x >"$tmp/x" 2>/dev/null || fail "pcitable -F qemu -x failed"
[ "$(hexrows "$tmp/x")" = "$(hexrows "$qemu")" ] || fail "pcitable -F qemu -x: bytes differ from the dump"
"$pcitable" -F <(cat "$tmp/x") -x >"$tmp/xx" 2>/dev/null && cmp -s "$tmp/x" "$tmp/xx" ||
    fail "pcitable -F of its own -x, through a pipe, differs"
if command -v lspci >/dev/null; then
    for dump in "$qemu" "$unknown"; do
        "$pcitable" -F "$dump" -l 2>/dev/null | diff - <(lspci -F "$dump" -nn) >"$tmp/d" || fail "-l against lspci -nn on ${dump##*/}: $(cat "$tmp/d")"
        "$pcitable" -F "$dump" -x 2>/dev/null | diff - <(lspci -F "$dump" -xxx) >"$tmp/d" || fail "-x against lspci -xxx on ${dump##*/}: $(cat "$tmp/d")"
        "$pcitable" -F "$dump" -x 2>/dev/null | lspci -F /dev/stdin -xxx | diff - <(lspci -F "$dump" -xxx) >"$tmp/d" ||
            fail "lspci -F of pcitable -x differs on ${dump##*/}: $(cat "$tmp/d")"
    done
    echo "ok -l and -x equal lspci -F's -nn and -xxx, and lspci reads -x back"
fi

# A function the dump shows only 64 bytes of (lspci -x): never a byte it does not hold.
table=$("$pcitable" -F "$unknown" 0 4 0 2>/dev/null)
[ "$(printf '%s\n' "$table" | sed -n '5p;6p;17p')" = "3X 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
4X -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --
FX -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --" ] || fail "the table of a 64-byte dump: $table"
[ "$("$pcitable" -F "$unknown" -x -s 00:04.0 2>/dev/null | wc -l)" = 6 ] || fail "-x of a 64-byte dump is not heading, 4 rows, blank"

# --json through a real parser, against the dump's bytes.
"$pcitable" -F "$unknown" --json >"$tmp/json" 2>/dev/null || fail "--json failed"
"$pcitable" -F "$unknown" -x 2>/dev/null >"$tmp/ux"
python3 - "$tmp/json" "$tmp/ux" "$unknown" <<'PY' || failed=1
import json, re, sys
functions = json.load(open(sys.argv[1]))
dump = {}
for line in open(sys.argv[2]):
    if re.match(r"^[0-9a-f]{2}:[0-9a-f]{2}\.[0-7] ", line):
        slot = line[:7]; dump[slot] = []
    elif re.match(r"^[0-9a-f]{2}: ", line):
        dump[slot] += [int(b, 16) for b in line[4:].split()]
assert [f["slot"] for f in functions] == list(dump), ([f["slot"] for f in functions], list(dump))
keys = ["slot", "bus", "device", "function", "vendor_id", "device_id", "class", "prog_if", "revision",
        "header_type", "vendor_name", "device_name", "class_name", "dump", "bytes"]
for f in functions:
    assert list(f) == keys, list(f)
    shown = dump[f["slot"]]
    assert len(f["bytes"]) == 256 and f["bytes"][:len(shown)] == shown, f["slot"]
    assert all(b is None for b in f["bytes"][len(shown):]), f["slot"]
    b = f["bytes"]
    assert f["vendor_id"] == "%02x%02x" % (b[1], b[0]) and f["class"] == "%02x%02x" % (b[11], b[10]), f
    assert f["dump"] == sys.argv[3]
bus2 = functions[-1]
assert (bus2["slot"], bus2["bus"], bus2["device"], bus2["function"]) == ("02:1f.0", 2, 31, 0), bus2
assert functions[0]["device_name"] is None and functions[3]["bytes"][64] is None
print("ok --json parses and holds the dump's bytes,", len(functions), "functions")
PY

# No password for nothing: an ordinary user with a stand-in pkexec that
# records being run. Checked arguments never reach it; a read does.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    mkdir "$tmp/bin" && chmod 755 "$tmp" "$tmp/bin"
    log=$tmp/pkexec.log
    printf '#!/bin/sh\necho "$*" >>%s\nexit 127\n' "$log" >"$tmp/bin/pkexec"
    chmod 755 "$tmp/bin/pkexec"
    : >"$log" && chmod 666 "$log"
    cp "$qemu" "$tmp/dump" && chmod 644 "$tmp/dump"
    as_user=$(cd "$(dirname "$0")/.." && pwd)/scripts/as-user.sh
    while IFS='|' read -r want args; do
        eval "set -- $args"
        : >"$log"
        AS_USER_PATH=$tmp/bin:/usr/bin:/bin "$as_user" nobody "$pcitable" "$@" >/dev/null 2>"$tmp/err"
        got=$?
        if [ "$want" = asked ]; then
            [ -s "$log" ] || fail "as nobody, pcitable $args did not start the stand-in pkexec (status $got)"
        elif [ -s "$log" ]; then
            fail "as nobody, pcitable $args started pkexec ($(cat "$log")), status $got: $(cat "$tmp/err")"
        else
            echo "ok as nobody, no pkexec: pcitable $args (status $got)"
        fi
    done <<EOF2
none|0 3 zz
none|zz 3 0
none|--help
none|-s zz
none|-d 8086
none|-l -x
none|-q
none|-F $tmp/dump -x
none|-F $tmp/dump 0 3 0
asked|0 3 0
asked|-l
EOF2
fi

exit $failed
