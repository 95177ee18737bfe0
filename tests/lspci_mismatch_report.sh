#!/bin/sh
# Where pcitable -v, -vv and -nnvv still differ from lspci on the real dumps:
# the share of functions equal per option, then the first differing lines
# grouped by capability and label, most common first.
# usage: lspci_mismatch_report.sh [PCITABLE [OUTPUT]]
#   PCITABLE defaults to build/pcitable; OUTPUT, when given, gets a copy.
here=$(dirname "$0")
pcitable=${1:-$here/../build/pcitable}
[ -x "$pcitable" ] || { echo "no pcitable at $pcitable: build it first (cmake --build build --target pcitable)" >&2; exit 1; }
if [ -n "${2:-}" ]; then
    "$here/lspci_words.py" --report "$pcitable" /usr/share/misc/pci.ids "$here/fixtures" "$here/fixtures/dumps" | tee "$2"
else
    "$here/lspci_words.py" --report "$pcitable" /usr/share/misc/pci.ids "$here/fixtures" "$here/fixtures/dumps"
fi
