#!/bin/sh
# Sourced by the scripts that enter the i386 tree: what is mounted below a
# folder, and undoing it.

# Mount points at or below $1, deepest first.
mounts_under() {
    awk -v root="$1" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

unmount_under() {
    mounts_under "$1" | while read -r m; do umount "$m" || umount -l "$m"; done
}
