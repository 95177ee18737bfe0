#!/bin/sh
# Installs the Debian packages a make target needs, only those that are missing.
# usage: scripts/deps.sh GROUP...   (groups below)
set -eu

packages() {
    case $1 in
        base) echo cmake make g++ libgtest-dev libbenchmark-dev libseccomp-dev pciutils python3 ;;
        bench) echo hyperfine python3 ;;
        package) echo dpkg-dev file lintian desktop-file-utils appstream man-db groff-base xvfb xauth xdotool ;;
        fuzz) echo clang libclang-rt-14-dev ;;
        polkit) echo pkexec polkitd dbus procps ;;
        qt) echo qt6-base-dev qt6-qpa-plugins fonts-wqy-microhei xvfb xauth x11-utils xdotool imagemagick strace openbox libxcb1-dev pkg-config ;;
        win) echo cmake make mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
                  binutils-mingw-w64-x86-64 wine wine64 fonts-wine xvfb xauth fonts-wqy-microhei imagemagick \
                  libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxfixes3 libxinerama1 \
                  icoutils unzip binutils ;;
        *) echo "scripts/deps.sh: unknown group '$1'" >&2; exit 2 ;;
    esac
}

want=""
for group in "$@"; do want="$want $(packages "$group")"; done

missing=""
for p in $want; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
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
