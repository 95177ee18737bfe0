#!/bin/sh
# The 32-bit Windows program's figures under emulation: in one run,
# pciview.exe's start to its first window, 32-bit (i386 loader under
# qemu-i386, in the tree of scripts/i386-tree.sh) against the 64-bit twin
# (wine64); then, with --make, what make test-win32 costs with the cached tree
# and with none (a tree made afresh in a folder of its own, deleted after).
# usage: bench/wine32.sh [--make] [ROUNDS]   (as root; after make test-win32)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
make_too=
[ "${1:-}" != --make ] || { make_too=1; shift; }
rounds=${1:-5}
[ "$(id -u)" = 0 ] || { echo "bench/wine32.sh: run it as root (it enters the i386 tree)" >&2; exit 1; }
for b in build-win32 build-win64; do
    [ -f "$b/bench_win32_start.exe" ] || { echo "bench/wine32.sh: no $b/bench_win32_start.exe: make test-win32 first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT

median() { grep -o 'median [0-9]*' "$1" | grep -o '[0-9]*'; }

echo "== pciview.exe, start to first window, $rounds starts each (the prefix made before)"
scripts/wine32-run.sh "$work/prefix32" build-win32/bench_win32_start.exe "$rounds" | tee "$work/32"
scripts/wine-run.sh "$work/prefix64" build-win64/bench_win32_start.exe "$rounds" | tee "$work/64"
awk -v a="$(median "$work/32")" -v b="$(median "$work/64")" \
    'BEGIN { printf "32-bit under emulation / 64-bit twin: %.1f\n", a / b }'

[ -n "$make_too" ] || exit 0
seconds() { start=$(date +%s); "$@" >"$work/log" 2>&1 || { tail -n 30 "$work/log"; exit 1; }; echo $(($(date +%s) - start)); }
echo "== make test-win32"
scripts/i386-tree.sh >/dev/null
warm=$(seconds make test-win32)
echo "with the cached tree: $warm s"
export PCIVIEW_I386_TREE="$work/cold/i386-tree"
tree=$(seconds scripts/i386-tree.sh)
rest=$(seconds make test-win32)
echo "without: $((tree + rest)) s, of which making the tree $tree s"
du -sh "$PCIVIEW_I386_TREE" | awk '{ print "the tree on disk: " $1 }'
awk -v a="$((tree + rest))" -v b="$warm" 'BEGIN { printf "without / with the cached tree: %.1f\n", a / b }'
