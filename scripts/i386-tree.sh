#!/bin/sh
# Makes, once per machine, the Debian 12 tree in which 32-bit Windows programs
# run (Wine's i386 loader under qemu-i386), and prints its path.
#
# usage: scripts/i386-tree.sh [--check]
#   --check   only say whether the tree is complete (exit 0) or not (exit 1)
#   environment: PCIVIEW_I386_TREE, the tree's folder
#                (default /var/cache/pciview/i386-tree); needs root.
#
# The i386 Wine packages must be the very versions of the amd64 ones, and
# adding them to the host would upgrade its libc; in a tree of its own the
# host stays as it is. The tree is kept, checked on every call and made anew
# when incomplete: it is built under another name and renamed only once
# whole, so an interrupted build never passes for a tree.
set -eu

tree=${PCIVIEW_I386_TREE:-/var/cache/pciview/i386-tree}
# What the tree holds; a tree stamped with another recipe is made anew.
recipe="bookworm minbase; i386; qemu-user from backports; wine wrapper 1"
packages="wine wine64 wine32:i386 fonts-wine fonts-wqy-microhei pci.ids"
stamp=var/lib/pciview-i386-tree

# The files a run needs: the two loaders, the emulator, the wrapper, the i386
# half of Wine, fonts and the device names.
tree_complete() {
    [ -f "$1/$stamp" ] && [ "$(cat "$1/$stamp")" = "$recipe" ] || return 1
    for f in usr/lib/wine/wine64 usr/lib/wine/wine.real usr/bin/qemu-i386 \
             usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll \
             usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll \
             usr/share/misc/pci.ids usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
        [ -e "$1/$f" ] || return 1
    done
    grep -q qemu-i386 "$1/usr/lib/wine/wine" || return 1
    # shellcheck disable=SC2086,SC2016  # a list of words; dpkg's own ${...} format
    [ "$(chroot "$1" dpkg-query -W -f='${db:Status-Status}\n' $packages 2>/dev/null | grep -cx installed)" \
        = "$(echo $packages | wc -w)" ]
}

# shellcheck source=SCRIPTDIR/mounts.sh

. "$(dirname "$0")/mounts.sh"

# Deletes a tree, never through a mount: a bound folder of the same
# filesystem would be deleted with it.
remove_tree() {
    [ -e "$1" ] || return 0
    unmount_under "$1"
    if [ -n "$(mounts_under "$1")" ]; then
        echo "i386-tree: $1 still has mounts below it; not deleting it" >&2
        return 1
    fi
    rm -rf --one-file-system "$1"
}

# The first URI apt's sources give for SUITE's main component, in either
# format (one-line .list, deb822 .sources).
apt_uri() {
    suite=$1
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v s="$suite" '$1 == "deb" {
            i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++
            if ($(i + 1) != s) next
            for (j = i + 2; j <= NF; j++) if ($j == "main") { print $i; exit }
        }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v s="$suite" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " s " ") &&
                    (" " comps " ") ~ / main / && enabled != "no" && uris != "") {
                    split(uris, u, " "); print u[1]; exit
                }
                types = suites = comps = uris = enabled = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            { key = tolower($1); sub(/^[^:]*:[ \t]*/, "") }
            key == "types:" { types = $0 } key == "suites:" { suites = $0 }
            key == "components:" { comps = $0 } key == "uris:" { uris = $0 }
            key == "enabled:" { enabled = tolower($0) }
            END { flush() }' "$f"
    done | head -n 1
}

if [ "${1:-}" = --check ]; then
    tree_complete "$tree"
    exit
fi

[ "$(id -u)" = 0 ] || { echo "i386-tree: making and entering $tree needs root" >&2; exit 1; }
# The build's mounts go with this process's own mount namespace, however it
# ends.
if [ -z "${PCIVIEW_I386_UNSHARED:-}" ]; then
    PCIVIEW_I386_UNSHARED=1 exec unshare --mount --propagation private "$0" "$@"
fi
mkdir -p "$(dirname "$tree")"

if tree_complete "$tree"; then
    echo "$tree"
    exit 0
fi
# One maker at a time, and none while a run is inside (scripts/wine32-run.sh
# holds the lock shared); the others wait for its tree.
exec 9>>"$tree.lock"
flock 9
if tree_complete "$tree"; then
    echo "$tree"
    exit 0
fi

mirror=$(apt_uri bookworm)
security=$(apt_uri bookworm-security)
[ -n "$mirror" ] || { echo "i386-tree: apt's sources name no mirror for bookworm main" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "i386-tree: debootstrap is missing (scripts/deps.sh wine32)" >&2; exit 1; }

new="$tree.new"
remove_tree "$new"
trap 'unmount_under "$new"' EXIT
trap 'exit 1' INT TERM HUP

echo "i386-tree: making $tree from $mirror (a few minutes, once per machine)" >&2
debootstrap --variant=minbase bookworm "$new" "$mirror" >"$tree.log" 2>&1 ||
    { tail -n 20 "$tree.log" >&2; echo "i386-tree: debootstrap failed (log: $tree.log)" >&2; exit 1; }

{
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    echo "deb $mirror bookworm-backports main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$new/etc/apt/sources.list"

mount -t proc proc "$new/proc"
mount --bind /dev "$new/dev"
mount --bind /dev/pts "$new/dev/pts"
in_tree() { DEBIAN_FRONTEND=noninteractive chroot "$new" "$@" >>"$tree.log" 2>&1; }
apt="apt-get -q -y --no-install-recommends"
# shellcheck disable=SC2086
{
    in_tree dpkg --add-architecture i386 &&
    in_tree apt-get -q update &&
    in_tree $apt install -t bookworm-backports qemu-user &&
    # Wine 8 starts a 32-bit program through this one path; behind it now sits
    # the i386 loader under the emulator, so the kernel needs no IA-32 support
    # and no binfmt_misc entry.
    in_tree dpkg-divert --local --rename --divert /usr/lib/wine/wine.real --add /usr/lib/wine/wine &&
    mkdir -p "$new/usr/lib/wine" &&
    printf '#!/bin/sh\nexec qemu-i386 -0 /usr/lib/wine/wine /usr/lib/wine/wine.real "$@"\n' >"$new/usr/lib/wine/wine.pciview" &&
    in_tree $apt install $packages &&
    in_tree apt-get clean
} || { tail -n 20 "$tree.log" >&2; echo "i386-tree: installing into the tree failed (log: $tree.log)" >&2; exit 1; }
mv "$new/usr/lib/wine/wine.pciview" "$new/usr/lib/wine/wine"
chmod 755 "$new/usr/lib/wine/wine"
echo "$recipe" >"$new/$stamp"
unmount_under "$new"

tree_complete "$new" || { echo "i386-tree: the new tree is still incomplete (log: $tree.log)" >&2; exit 1; }
remove_tree "$tree"
mv "$new" "$tree"
echo "$tree"
