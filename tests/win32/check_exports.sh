#!/bin/sh
# The stand-in dlportio.dll exports each operation that dlportio.def lists
# under its bare name, as the real library does: the stdcall decoration
# (@ and the bytes of arguments) is the import library's, never the DLL's.
# usage: check_exports.sh OBJDUMP DEF DLL
set -u
objdump=$1 def=$2 dll=$3
exports=$("$objdump" -p "$dll" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
    inside && NF == 0 { inside = 0 }
    inside { print $NF }') || { echo "FAIL: $objdump cannot read $dll"; exit 1; }
[ -n "$exports" ] || { echo "FAIL: $dll exports nothing"; exit 1; }
failed=0
for decorated in $(awk '/^EXPORTS/ { inside = 1; next } inside && $1 !~ /^;/ && NF { print $1 }' "$def"); do
    bare=${decorated%@*}
    if printf '%s\n' "$exports" | grep -qx "$bare"; then
        echo " OK  $bare"
    else
        echo "FAIL $bare is not exported under its bare name"; failed=1
    fi
done
decorated=$(printf '%s\n' "$exports" | grep '@' || true)
[ -z "$decorated" ] && echo " OK  no decorated names" || { echo "FAIL decorated exports: $decorated"; failed=1; }
exit $failed
