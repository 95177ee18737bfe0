#!/bin/sh
# Checks what cannot be run here: the program's file format, machine,
# subsystem, and that it binds the three port operations from dlportio.dll at
# load time, undecorated.
# usage: check_pe.sh OBJDUMP PROGRAM MACHINE   (MACHINE: i386 or x86-64)
set -u
objdump=$1 program=$2 machine=$3
headers=$("$objdump" -p "$program") || { echo "FAIL: $objdump cannot read $program"; exit 1; }
failed=0
expect() {   # DESCRIPTION PATTERN
    if printf '%s\n' "$headers" | grep -Eq "$2"; then
        echo " OK  $1"
    else
        echo "FAIL $1 (no match for: $2)"; failed=1
    fi
}
if [ "$machine" = i386 ]; then
    expect "PE32 (32-bit)" '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)'
    expect "i386 machine" 'file format pei-i386'
else
    expect "PE32+ (64-bit)" '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)'
    expect "x86-64 machine" 'file format pei-x86-64'
fi
expect "GUI subsystem" '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)'

# The import table of dlportio.dll: exactly the three operations, by name.
imports=$(printf '%s\n' "$headers" | awk '
    /DLL Name:/ { inside = ($3 == "dlportio.dll") ; next }
    inside && NF == 0 { inside = 0 }
    inside && $NF ~ /^[A-Za-z_]/ && $0 !~ /vma|Hint/ { print $NF }' | sort | tr '\n' ' ')
if [ "$imports" = "DlPortReadPortUchar DlPortReadPortUlong DlPortWritePortUlong " ]; then
    echo " OK  imports DlPortReadPortUchar, DlPortReadPortUlong and DlPortWritePortUlong from dlportio.dll"
else
    echo "FAIL imports from dlportio.dll: '$imports'"; failed=1
fi
[ $failed = 0 ] && echo "PASS $program" || echo "FAIL $program"
exit $failed
