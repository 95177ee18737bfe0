#!/bin/sh
# Installs the Debian packages a make target needs, only those that are missing.
# usage: scripts/deps.sh GROUP...   (groups below)
set -eu

packages() {
    case $1 in
        # What building the programs needs: make run and make package stop here.
        base) echo cmake make g++ libseccomp-dev libkmod-dev pkg-config python3 ;;
        qt) echo qt6-base-dev qt6-qpa-plugins libxcb1-dev pkg-config fonts-wqy-microhei ;;
        package) echo dpkg-dev file ;;
        # What the tests need besides.
        test) echo libgtest-dev libbenchmark-dev pciutils kmod linux-libc-dev xvfb xauth x11-utils xdotool imagemagick strace openbox xsettingsd ;;
        packagetest) echo lintian desktop-file-utils appstream man-db groff-base xvfb xauth xdotool ;;
        bench) echo hyperfine python3 ;;
        fuzz) echo clang libclang-rt-14-dev ;;
        polkit) echo pkexec polkitd dbus procps ;;
        win) echo cmake make mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
                  binutils-mingw-w64-x86-64 wine wine64 fonts-wine xvfb xauth fonts-wqy-microhei imagemagick \
                  libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxfixes3 libxinerama1 \
                  icoutils unzip binutils pci.ids ;;
        # The Debian 12 tree in which the 32-bit Windows program runs (scripts/i386-tree.sh).
        wine32) echo debootstrap util-linux ;;
        *) echo "scripts/deps.sh: unknown group '$1'" >&2; exit 2 ;;
    esac
}

want=""
for group in "$@"; do want="$want $(packages "$group")"; done

# One query for all of them: a query per package made every make run pay for it.
# shellcheck disable=SC2086
installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' $want 2>/dev/null | sed -n 's/^installed //p' | tr '\n' ' ')"
missing=""
for p in $want; do
    case "$installed$missing " in *" $p "*) ;; *) missing="$missing $p" ;; esac
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "These Debian packages are missing:$missing; install them as root." >&2; exit 1; }
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
# shellcheck disable=SC2086
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $missing
