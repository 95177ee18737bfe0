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
1|option -x given 5 times|-x -xxxx
1|options -l and -x exclude each other|-l -x
1|options -x and --json exclude each other|-x --json
1|options -n and -l exclude each other|-nnl
1|options -t and -x exclude each other|-tx
1|option -s \(in '-xs'\) needs a value|-xs
1|option -F \(in '-nnkF'\) needs a value|-nnkF
1|unknown option '-q' \(in '-xqs'\)|-xqs 3
0|an lspci dump|-F $qemu -xv
0|an lspci dump|-F $qemu -nnx
0|an lspci dump|-xs 00:03.0 -F $qemu
0|an lspci dump|-F $qemu -s0000:00:03.0 -vmm
0|-i .*missing: no names read from it \(No such file or directory\); IDs shown as numbers|-F $qemu -i $tmp/missing -n
0|-i .*folder: no names read from it \(Is a directory\)|-F $qemu -i $tmp/folder -n
0|-i .*binary: no names read from it \(no vendor or class line .*not a PCI ID database\)|-F $qemu -i $tmp/binary -n
0|-i .*empty: no names read from it \(empty\)|-F $qemu -i $tmp/empty -n
1|takes no -x|-x 0 3 0
1|takes no -s|-s 3 -- 0 3 0
4|no function matches -s 0001:00:03.0|-s 0001:00:03.0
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
0|truncated: line 2: 15 bytes where a row holds 16: 00:03.0's offset 0f is not read|-F $tmp/truncated -x
0|nonhex: line 2: 15 bytes where a row holds 16, then ' zz'|-F $tmp/nonhex
0|long: line 2: 17 bytes where a row holds 16: the 16 first kept|-F $tmp/long
0|gap: line 3: 00:03.0's offsets 10-1f are not in the dump: not read, the rows after them kept|-F $tmp/gap
1|nobytes: 2 function headings \(the first at line 1\), but no row of hex bytes|-F $tmp/nobytes
1|headless: no function heading .* line 1, is '10: 00|-F $tmp/headless
1|device32: no function heading .* line 1, is '00:20.0 x'|-F $tmp/device32
4|no function matches -s 1f$|-F $qemu -s 1f
4|no function matches -s 00:03.0 -d 8086:|-F $qemu -s 00:03.0 -d 8086:
4|no function matches -d 8086:1234|-F $qemu --json -d 8086:1234
0|an lspci dump|-F $qemu --compare $qemu
0|an lspci dump|-F $qemu --compare=$qemu -s 00:03.0 --json
1|--watch=0.05: SECONDS is a number from 0.1|--watch=0.05
1|--watch=1e3: SECONDS is a number|--watch=1e3
1|--watch=: SECONDS is a number|--watch= -s 3
1|--watch reads this machine again and again|-F $qemu --watch
1|option --compare needs a value|--compare
1|option --compare needs a value|--compare= -s 3
1|option --watch given twice|--watch --watch=2
1|options --compare and -x exclude each other|--compare $qemu -x
1|options --watch and -v exclude each other|--watch -vv
1|--compare .*empty: empty|-F $qemu --compare $tmp/empty
1|--compare .*binary: no function heading|-F $qemu --compare $tmp/binary
1|--compare .*huge: larger than 16 MiB|-F $qemu --compare $tmp/huge
EOF2

# A name from pci.ids is shown up to 1024 bytes; a longer one (a broken or
# hostile file's megabytes) names nothing, and the ID is shown as a number.
for length in 1024 1025 1000000; do
    { printf '1af4  '; head -c "$length" /dev/zero | tr '\0' V; printf '\n\t1041  Net\n'; } >"$tmp/long.ids"
    "$pcitable" -F "$qemu" -s 00:03.0 -i "$tmp/long.ids" >"$tmp/out" 2>/dev/null
    shown=$(grep -o 'V*' "$tmp/out" | awk '{ if (length > n) n = length } END { print n + 0 }')
    want=0; [ "$length" = 1024 ] && want=1024
    if [ "$shown" != "$want" ] || { [ "$want" = 0 ] && ! grep -q 'Device \[1af4:1041\]\|1af4' "$tmp/out"; }; then
        fail "a vendor name of $length bytes: $shown of it shown (want $want): $(head -c 300 "$tmp/out")"
    else
        echo "ok a vendor name of $length bytes: $shown shown"
    fi
done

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
"$pcitable" -F "$qemu" -xxx >"$tmp/x" 2>/dev/null || fail "pcitable -F qemu -xxx failed"
[ "$(hexrows "$tmp/x")" = "$(hexrows "$qemu")" ] || fail "pcitable -F qemu -xxx: bytes differ from the dump"
"$pcitable" -F <(cat "$tmp/x") -xxx >"$tmp/xx" 2>/dev/null && cmp -s "$tmp/x" "$tmp/xx" ||
    fail "pcitable -F of its own -xxx, through a pipe, differs"
if command -v lspci >/dev/null; then
    for dump in "$qemu" "$unknown"; do
        "$pcitable" -F "$dump" -l 2>/dev/null | diff - <(lspci -F "$dump" -nn) >"$tmp/d" || fail "-l against lspci -nn on ${dump##*/}: $(cat "$tmp/d")"
        for x in -x -xxx; do
            "$pcitable" -F "$dump" $x 2>/dev/null | diff - <(lspci -F "$dump" $x) >"$tmp/d" || fail "$x against lspci $x on ${dump##*/}: $(cat "$tmp/d")"
        done
        "$pcitable" -F "$dump" -xxx 2>/dev/null | lspci -F /dev/stdin -xxx | diff - <(lspci -F "$dump" -xxx) >"$tmp/d" ||
            fail "lspci -F of pcitable -xxx differs on ${dump##*/}: $(cat "$tmp/d")"
    done
    echo "ok -l, -x and -xxx equal lspci -F's -nn, -x and -xxx, and lspci reads -xxx back"
fi

# -i: the names of another pci.ids, with lspci's fallbacks where it names less.
printf '1af4  Tiny Vendor\n\t1041  Tiny NIC\nC 02  Network controller\n\t00  Wired\n' >"$tmp/tiny.ids"
if command -v lspci >/dev/null; then
    for opts in -D -mm -vmm "-nn -k"; do
        # shellcheck disable=SC2086
        "$pcitable" -F "$qemu" -i "$tmp/tiny.ids" $opts 2>/dev/null | diff - <(lspci -F "$qemu" -i "$tmp/tiny.ids" $opts 2>/dev/null) >"$tmp/d" ||
            fail "-i with $opts: $(cat "$tmp/d")"
    done
    echo "ok -i names from another pci.ids as lspci -i does"
fi
# Names with lspci's fallbacks, the same in the heading, -v's, -k's and -nn's Subsystem line and -m's
# fields: a subsystem vendor the database lacks, though the device lists a name for its subsystem; a
# subsystem that is the device itself; a subsystem the database does not name; a vendor it does not know.
printf '8086  Intel Corporation\n\t1234  Fancy NIC\n\t\t1d0f 0001  Fancy Card\n\t\t8086 0002  Own Card\n' >"$tmp/names.ids"
names() {   # slot, device, subsystem vendor, subsystem device, vendor
    printf '%s x\n00: %s %s 07 00 10 00 00 00 00 02 00 00 00 00\n' "$1" "${5:-86 80}" "$2"
    printf '10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n20: 00 00 00 00 00 00 00 00 00 00 00 00 %s %s\n' "$3" "$4"
    printf '30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n\n'
}
{ names 00:01.0 '34 12' '0f 1d' '01 00'; names 00:02.0 '34 12' '86 80' '34 12'; names 00:03.0 '34 12' '86 80' '02 00'
  names 00:04.0 '34 12' '86 80' '03 00'; names 00:05.0 '35 12' '14 02' '01 00' '14 02'; names 00:06.0 '34 12' 'ff ff' '01 00'
} >"$tmp/names"
if command -v lspci >/dev/null; then
    for opts in -v -nnv -nv -k -nnk -mm -nnmm -vmm -nnvmm -nvmm; do
        # shellcheck disable=SC2086
        "$pcitable" -F "$tmp/names" -i "$tmp/names.ids" $opts 2>/dev/null |
            diff - <(lspci -F "$tmp/names" -i "$tmp/names.ids" $opts 2>/dev/null) >"$tmp/d" || fail "names with $opts: $(cat "$tmp/d")"
    done
    echo "ok vendor, device and subsystem names fall back as lspci's do"
fi

# Dumps as people post them: a function posted twice (before and after a reset), a row missing,
# a pcilib message spliced into a row of extended space.
row() {   # offset, then 16 bytes as one word each
    local at=$1; shift; printf '%s:' "$at"; printf ' %s' "$@"; echo
}
fill() { for o in "$@"; do row "$o" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00; done; }
{ echo "00:03.0 Ethernet controller: before"; for o in 00 10 20 30; do row $o ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff; done
  echo; echo "00:02.0 VGA compatible controller: x"; row 00 86 80 34 12 07 00 10 00 00 00 00 03 00 00 00 00; fill 10 20 30
  echo; echo "00:03.0 Ethernet controller: after"; row 00 86 80 34 12 07 00 10 00 00 00 00 02 00 00 00 00; fill 10 20 30
} >"$tmp/twice"
# Capabilities at 40 and b4 around the missing row 80: Power Management there, MSI here.
express() { row 40 01 b4 03 00 08 00 00 00 00 00 00 00 00 00 00 00; fill 50 60 70; }
{ echo "00:03.0 Ethernet controller: x"; row 00 86 80 34 12 07 00 10 00 00 00 00 02 00 00 00 00; fill 10 20
  row 30 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00; express; fill 90 a0
  row b0 00 00 00 00 05 00 81 00 00 10 e0 fe 00 00 00 00; fill c0 d0 e0 f0
} >"$tmp/gapped"
{ echo "00:03.0 Ethernet controller: x"; row 00 86 80 34 12 07 00 10 00 00 00 00 02 00 00 00 00; fill 10 20
  row 30 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00; row 40 10 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00
  fill 50 60 70 80 90 a0 b0 c0 d0 e0 f0
  for o in $(seq 256 16 3856); do fill "$(printf '%03x' "$o")"; done
  echo "f20: 00 00 00 00 00 00 pcilib: sysfs_read_vpd: read failed: Input/output error"
  echo "00 00 00 00 00 00 00 00 00 00"
  for o in $(seq 3888 16 4080); do row "$(printf '%03x' "$o")" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 11; done
} >"$tmp/spliced"
if command -v lspci >/dev/null; then
    for args in "-x" "-vv" "-s 00:03.0 -x" "-s 00:03.0 -vv" "-s 00:02.0 -nn"; do
        # shellcheck disable=SC2086
        "$pcitable" -F "$tmp/twice" $args 2>/dev/null | diff - <(lspci -F "$tmp/twice" $args 2>/dev/null) >"$tmp/d" ||
            fail "a function posted twice, $args: $(cat "$tmp/d")"
    done
    # lspci fills the missing row with ff; pcitable leaves it out, and the rest is the same.
    "$pcitable" -F "$tmp/gapped" -xxx 2>"$tmp/err" | diff - <(lspci -F "$tmp/gapped" -xxx | grep -v '^80:') >"$tmp/d" ||
        fail "-xxx of a dump missing row 80: $(cat "$tmp/d")"
    grep -q "offsets 80-8f are not in the dump" "$tmp/err" || fail "no word on stderr of the missing row: $(cat "$tmp/err")"
    "$pcitable" -F "$tmp/gapped" -vv 2>/dev/null | diff - <(lspci -F "$tmp/gapped" -vv 2>/dev/null) >"$tmp/d" ||
        fail "-vv of a dump missing row 80: $(cat "$tmp/d")"
    echo "ok a function posted twice is listed and selected twice, as lspci does; a missing row stays missing"
fi
# A pcilib message cut into row f20: the bytes before it and every row after it are kept.
"$pcitable" -F "$tmp/spliced" -xxxx 2>"$tmp/err" >"$tmp/out"
grep -q "^f20: 00 00 00 00 00 00$" "$tmp/out" && [ "$(grep -c ' 11$' "$tmp/out")" = 13 ] ||
    fail "rows after a message spliced into row f20: $(grep '^f[0-9a-f]0' "$tmp/out" | head -3)"
grep -q "offsets f26-f2f are not read" "$tmp/err" || fail "no word on stderr of the spliced row: $(cat "$tmp/err")"

# A prog-if keeps its name with -n, as lspci's does; an IDE interface's mode bits that the
# database does not name are spelled out.
{ for f in '00:14.0 x|00 30 03 0c' '00:1f.1 x|00 8b 01 01' '00:1f.2 x|00 8a 01 01'; do
      echo "${f%%|*}"; row 00 86 80 34 12 07 00 10 00 ${f#*|} 00 00 00 00; fill 10 20 30; echo
  done
} >"$tmp/progif"
if command -v lspci >/dev/null; then
    for opts in -v -nv -nnv; do
        # shellcheck disable=SC2086
        "$pcitable" -F "$tmp/progif" $opts 2>/dev/null | diff - <(lspci -F "$tmp/progif" $opts 2>/dev/null) >"$tmp/d" ||
            fail "prog-if with $opts: $(cat "$tmp/d")"
    done
    echo "ok the prog-if named with -n, and an IDE interface's modes spelled out, as lspci does"
fi

# A name longer than lspci's buffer: lspci ends it with "...", pcitable prints it whole.
long=$(printf 'Very Long Vendor Name %.0s' $(seq 14))
printf '1af4  %s\n\t1041  NIC\n' "$long" >"$tmp/long.ids"
[ "$("$pcitable" -F "$qemu" -i "$tmp/long.ids" -s 3.0 2>/dev/null)" = "00:03.0 Class [0200]: $long NIC [1af4:1041] (rev 01)" ] ||
    fail "a vendor name of ${#long} characters: $("$pcitable" -F "$qemu" -i "$tmp/long.ids" -s 3.0 2>&1)"

# A function the dump shows only 64 bytes of (lspci -x): never a byte it does not hold.
table=$("$pcitable" -F "$unknown" 0 4 0 2>/dev/null)
[ "$(printf '%s\n' "$table" | sed -n '5p;6p;17p')" = "3X 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
4X -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --
FX -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --" ] || fail "the table of a 64-byte dump: $table"
[ "$("$pcitable" -F "$unknown" -x -s 00:04.0 2>/dev/null | wc -l)" = 6 ] || fail "-x of a 64-byte dump is not heading, 4 rows, blank"

# --json through a real parser, against the dump's bytes.
"$pcitable" -F "$unknown" --json >"$tmp/json" 2>/dev/null || fail "--json failed"
"$pcitable" -F "$unknown" -xxx 2>/dev/null >"$tmp/ux"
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
keys = ["slot", "domain", "bus", "device", "function", "vendor_id", "device_id", "class", "prog_if", "revision",
        "header_type", "vendor_name", "device_name", "class_name", "dump", "bytes", "capabilities", "extended_bytes"]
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

# Dumps as people paste them: each shape, what -n lists of it (functions
# joined by ';'), the status and what standard error must say.
rows() { sed -n '56,71p' "$qemu"; }              # 00:03.0's 16 rows
heading="00:03.0 Ethernet controller: Red Hat, Inc. Virtio 1.0 network device (rev 01)"
fn() { echo "${1:-$heading}"; rows; echo; }
shape() {   # NAME: writes $tmp/shape
    case $1 in
    prompt) { echo "root@box:~# lspci -s 00:03.0 -xxx"; fn; echo "root@box:~# "; } ;;
    echo) { echo "lspci -xxx -s 00:03.0"; fn; } ;;
    fence) { echo "Here it is:"; echo '```'; fn; echo '```'; } ;;
    wrapped) { echo "00:03.0 Ethernet controller: Red Hat, Inc. Virtio 1.0 network"; echo "device (rev 01)"; rows; } ;;
    quoted) { echo "On Monday you wrote:"; fn | sed 's/^/> /'; echo "Thanks."; } ;;
    pcilib) { echo "$heading"; rows | sed -n 1,2p; echo "pcilib: sysfs_read_vpd: read failed: Input/output error"; rows | sed -n '3,$p'; } ;;
    long) fn "00:03.0 Ethernet controller: $(printf 'x%.0s' $(seq 270))" ;;
    ones) { echo "00:01.0 Non-VGA unclassified device: Device ffff:ffff (rev ff)"; for r in 0 1 2 3; do echo "${r}0: ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"; done; echo; fn; } ;;
    lone) fn "00:03.1 Ethernet controller: posted alone" ;;
    domains) { fn "0000:00:03.0 x"; fn "0001:00:03.0 x"; fn "0002:02:00.0 x"; } ;;
    short) { echo "$heading"; rows | sed -n 1p; rows | sed -n 2p | cut -c1-48; } ;;
    crlf) fn | sed 's/$/\r/' ;;
    prose) printf 'The card stopped working after the update.\nlspci shows nothing useful.\n' ;;
    esac >"$tmp/shape"
}
one="00:03.0 0200: 1af4:1041 (rev 01)"
while IFS='|' read -r name want status pattern; do
    shape "$name"
    "$pcitable" -F "$tmp/shape" -n >"$tmp/out" 2>"$tmp/err"
    code=$?
    got=$(paste -sd';' "$tmp/out")
    if [ "$got" != "$want" ] || [ "$code" != "$status" ] || ! grep -qE -- "$pattern" "$tmp/err"; then
        fail "shape $name: status $code (want $status), listing '$got' (want '$want'), stderr: $(cat "$tmp/err")"
    else
        echo "ok shape $name: $got ($code)"
    fi
done <<EOF2
prompt|$one|0|line 1: 2 lines skipped.*'root@box:~# lspci -s 00:03.0 -xxx'
echo|$one|0|'lspci -xxx -s 00:03.0'
fence|$one|0|skipped
wrapped|$one|0|an lspci dump
quoted|$one|0|skipped.*'On Monday you wrote:'
pcilib|$one|0|line 4: 'pcilib: sysfs_read_vpd
long|$one|0|an lspci dump
ones|00:01.0 ffff: ffff:ffff (rev ff);$one|0|an lspci dump
lone|00:03.1 0200: 1af4:1041 (rev 01)|0|an lspci dump
domains|0000:00:03.0 0200: 1af4:1041 (rev 01);0001:00:03.0 0200: 1af4:1041 (rev 01);0002:02:00.0 0200: 1af4:1041 (rev 01)|0|an lspci dump
short|$one|0|line 3: 15 bytes where a row holds 16
crlf|$one|0|an lspci dump
prose||1|no function heading
EOF2
# What the shapes keep: every byte of each row, and none that was not there.
shape short
[ "$("$pcitable" -F "$tmp/shape" -xxx 2>/dev/null | sed -n '3p')" = "10: 04 00 10 00 40 00 00 00 00 00 00 00 00 00 00" ] ||
    fail "a row cut to 15 bytes: -xxx shows $("$pcitable" -F "$tmp/shape" -xxx 2>&1)"
for name in prompt fence wrapped quoted pcilib long crlf; do
    shape "$name"
    "$pcitable" -F "$tmp/shape" -xxx 2>/dev/null | sed -n '2,$p' | diff - <(rows; echo) >"$tmp/d" || fail "shape $name: -xxx bytes differ: $(cat "$tmp/d")"
done
shape domains
[ "$("$pcitable" -F "$tmp/shape" -s 0001:00:03.0 -x 2>/dev/null | head -n 1)" = "0001:00:03.0 Ethernet controller: Red Hat, Inc. Virtio 1.0 network device (rev 01)" ] ||
    fail "-s 0001:00:03.0 of three domains: $("$pcitable" -F "$tmp/shape" -s 0001:00:03.0 -x 2>&1)"
if command -v lspci >/dev/null; then
    "$pcitable" -F "$tmp/shape" -t 2>/dev/null | diff - <(lspci -F "$tmp/shape" -t) >"$tmp/d" || fail "-t of three domains: $(cat "$tmp/d")"
fi
echo "ok the shapes keep the rows' bytes; domains select and draw as lspci's"

# --json of a PCI Express function: its capabilities in chain order, as lspci -v
# names their offsets, and the extended bytes the dump holds.
pcie=$fixtures/pcie-intel7260.lspci
if command -v lspci >/dev/null && [ -e "$pcie" ]; then
    "$pcitable" -F "$pcie" --json >"$tmp/pj" 2>/dev/null || fail "--json of $pcie failed"
    lspci -F "$pcie" -v 2>/dev/null | sed -n 's/^\tCapabilities: \[\([0-9a-f]*\)\].*/\1/p' >"$tmp/offsets"
    python3 - "$tmp/pj" "$tmp/offsets" "$pcie" <<'PY' || failed=1
import json, sys
f = json.load(open(sys.argv[1]))[0]
want = [int(o, 16) for o in open(sys.argv[2]).read().split()]
assert [c["offset"] for c in f["capabilities"]] == want, (f["capabilities"], want)
assert all(c["extended"] == (c["offset"] >= 0x100) for c in f["capabilities"])
assert all(c["name"] and isinstance(c["id"], int) and isinstance(c["version"], int) for c in f["capabilities"])
rows = {}
for line in open(sys.argv[3]):
    head, _, rest = line.partition(": ")
    if len(head) == 3 and all(c in "0123456789abcdef" for c in head):
        rows[int(head, 16)] = [int(b, 16) for b in rest.split()]
ext = f["extended_bytes"]
assert len(ext) == 3840 and all(ext[o - 256:o - 256 + 16] == b for o, b in rows.items()), "extended bytes"
print("ok --json of a PCI Express function: %d capabilities as lspci -v, 3840 extended bytes" % len(want))
PY
fi

# --compare: a real dump against a copy with a Command bit and the link's
# speed changed names both fields, old and new, and exits 6; the same file
# exits 0. --json -v through a real parser: every field of Command with its mask.
intel=$fixtures/pcie-intel7260.lspci
sed -e 's/^00: 86 80 b1 08 06 05/00: 86 80 b1 08 02 05/' -e 's/^50: 42 01 11 10/50: 42 01 12 10/' "$intel" >"$tmp/changed"
"$pcitable" -F "$tmp/changed" --compare "$intel" >"$tmp/out" 2>/dev/null
got=$?
[ "$got" = 6 ] || fail "--compare of a changed copy: status $got, want 6"
grep -qxF $'\tType 0 header: 04-05 Command: 0506 -> 0502: BusMaster+ -> BusMaster-' "$tmp/out" &&
    grep -qE $'^\t\\[40\\] Express: 52-53 LnkSta: 1011 -> 1012: Speed 2.5GT/s -> Speed 5GT/s' "$tmp/out" ||
    fail "--compare of a changed copy: $(cat "$tmp/out")"
"$pcitable" -F "$intel" --compare "$intel" >"$tmp/out" 2>/dev/null && [ ! -s "$tmp/out" ] ||
    fail "--compare of the same file: status $?, output $(cat "$tmp/out")"
# The before/after mail: one function posted twice, compared copy against copy.
{ echo "Before the reset:"; cat "$intel"; echo; echo "After it:"; cat "$tmp/changed"; } >"$tmp/mail"
"$pcitable" -F "$tmp/mail" --compare "$tmp/mail" >"$tmp/out" 2>/dev/null
got=$?
[ "$got" = 6 ] && grep -qF 'LnkSta: 1011 -> 1012: Speed 2.5GT/s -> Speed 5GT/s' "$tmp/out" ||
    fail "--compare of a mail's two copies: status $got: $(cat "$tmp/out")"
"$pcitable" -F "$intel" --json -v >"$tmp/json" 2>/dev/null || fail "--json -v failed"
python3 - "$tmp/json" <<'PY' || failed=1
import json, sys
function = json.load(open(sys.argv[1]))[0]
header = function["structures"][0]
command = next(r for r in header["registers"] if r["name"] == "Command")
masks = {f["name"]: f["mask"] for f in command["fields"]}
want = {"I/O": 1, "Mem": 2, "BusMaster": 4, "SpecCycle": 8, "MemWINV": 0x10, "VGASnoop": 0x20, "ParErr": 0x40,
        "Stepping": 0x80, "SERR": 0x100, "FastB2B": 0x200, "DisINTx": 0x400}
missing = {k: v for k, v in want.items() if masks.get(k) != v}
if missing or command["value"] != 0x0506 or command["offset"] != 4 or command["width"] != 2:
    print("FAIL: --json -v Command register:", command)
    sys.exit(1)
print("ok --json -v: Command with every field and its mask")
PY

# No password for nothing: an ordinary user with a stand-in pkexec that
# records being run (the tests' build of pcitable beside it runs it).
# Checked arguments never reach it; a read does.
standin=$(dirname "$pcitable")/pcitable-standin
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 && [ -x "$standin" ]; then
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
        "$as_user" nobody env PCIVIEW_TEST_PKEXEC="$tmp/bin/pkexec" "$standin" "$@" >/dev/null 2>"$tmp/err"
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
none|--watch=0.01
none|--watch=x -s 3
none|--compare $tmp/missing -x
asked|0 3 0
asked|-l
EOF2
fi

exit $failed
