#!/bin/sh
# Installs the built Debian package as a user would (apt-get, which pulls its
# dependencies), checks the installed programs from outside the source tree,
# then purges it and checks that none of its files is left. The package is
# purged again on any failure; as root only.
# usage: install_package.sh DEB EXPECTED_FILES VERSION
set -u
deb=$1 expected=$2 version=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: installing a package needs root"; exit 77; }
[ -f "$deb" ] || { echo "FAIL: no package at $deb; make package builds it"; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")

installed() { dpkg-query -W -f='${db:Status-Status}' pciview 2>/dev/null | grep -qx installed; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }

# One run at a time on this machine: two trees' tests would install over
# and purge each other's package.
exec 9>/run/lock/pciview-package-test.lock
flock -w 900 9 || { echo "FAIL: another run of this test holds /run/lock/pciview-package-test.lock"; exit 1; }
if installed; then
    echo "FAIL: pciview is installed already; this test would replace it and purge it."
    echo "     Remove it first (apt-get purge pciview) to run the test."
    exit 1
fi

work=$(mktemp -d)
app= xvfb_pid=
sort "$expected" >"$work/expected" || exit 1
expected=$work/expected
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    installed && apt purge pciview >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failed=0
pass() { echo " OK  $1"; }
fail() { echo "FAIL $1"; [ $# -lt 2 ] || printf '%s\n' "$2" | sed 's/^/     /'; failed=1; }

out=$(apt install "$deb" 2>&1) || { fail "apt-get install $deb" "$out"; exit 1; }
pass "apt-get install $(basename "$deb")"
cd "$work"   # the installed programs from here on, none of the build tree

[ "$(command -v pcitable)" = /usr/bin/pcitable ] && [ "$(command -v pciview)" = /usr/bin/pciview ] &&
    pass "pcitable and pciview on PATH in /usr/bin" || fail "programs on PATH: $(command -v pcitable) $(command -v pciview)"
got=$(pcitable --version 2>&1)
[ "$got" = "pcitable $version" ] && pass "pcitable --version: $got" || fail "pcitable --version" "$got"
[ "$(man -w pcitable 2>&1)" = /usr/share/man/man1/pcitable.1.gz ] &&
    [ "$(man -w pciview 2>&1)" = /usr/share/man/man1/pciview.1.gz ] &&
    pass "man finds both pages" || fail "man -w" "$(man -w pcitable pciview 2>&1)"

out=$("$root/tests/pcitable_matches_lspci.sh" pcitable)
case $? in
    0) pass "pcitable equals lspci -xxx on every function in domain 0" ;;
    77) echo "SKIP pcitable against lspci: $out" ;;
    *) fail "pcitable against lspci -xxx" "$out" ;;
esac

# As an ordinary user the installed pcitable asks pkexec for the installed
# helper, the very path the installed polkit action authorises; a stand-in
# pkexec records what it was asked and refuses.
helper=/usr/libexec/pciview/pciview-helper
policy=/usr/share/polkit-1/actions/org.pciview.helper.policy
if [ -x "$helper" ]; then
    mkdir "$work/stub" && chmod 755 "$work" "$work/stub"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >%s/stub/asked\nexit 127\n' "$work" >"$work/stub/pkexec"
    chmod 755 "$work/stub/pkexec"; touch "$work/stub/asked"; chmod 666 "$work/stub/asked"
    AS_USER_PATH="$work/stub:/usr/bin:/bin" "$root/scripts/as-user.sh" nobody pcitable 0 0 0 >/dev/null 2>&1
    status=$?
    annotated=$(sed -n 's|.*"org.freedesktop.policykit.exec.path">\(.*\)</annotate>.*|\1|p' "$policy")
    [ "$status" = 2 ] && [ "$(cat "$work/stub/asked")" = "$helper" ] && [ "$annotated" = "$helper" ] &&
        pass "as a user, pcitable asks pkexec for $helper, the path the polkit action names" ||
        fail "the installed helper's path" "pcitable exit $status, pkexec asked for: $(cat "$work/stub/asked")
the action names: $annotated"
else
    fail "no helper installed at $helper"
fi

# The installed window on a private display: it opens at its place.
. "$root/scripts/xvfb.sh"
if start_xvfb; then
    QT_QPA_PLATFORM=xcb pciview >"$work/pciview.log" 2>&1 &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
    geometry=$( [ -n "$window" ] && xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=' | tr '\n' ' ')
    [ "$geometry" = "X=376 Y=27 " ] && pass "the installed pciview shows its window at 376,27" ||
        fail "pciview's window: '${geometry:-none within 20 s}'" "$(cat "$work/pciview.log")"
    kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=
    kill "$xvfb_pid"; xvfb_pid=
else
    fail "Xvfb did not start"
fi

# dpkg -L: exactly the expected files, and no directory that leads to none of them.
files=$(dpkg -L pciview | while read -r path; do [ -d "$path" ] || echo "$path"; done | sort)
if [ "$files" = "$(cat "$expected")" ]; then
    pass "dpkg -L lists exactly the expected files"
else
    fail "dpkg -L against the expected files" "$(printf '%s\n' "$files" | diff -u "$expected" -)"
fi
stray=$(dpkg -L pciview | while read -r path; do
    [ -d "$path" ] && [ "$path" != /. ] && ! grep -q "^$path/" "$expected" && echo "$path"; done)
[ -z "$stray" ] && pass "every directory dpkg -L lists leads to an expected file" || fail "directories of no expected file" "$stray"

out=$(apt purge pciview 2>&1) || fail "apt-get purge pciview" "$out"
left=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <"$expected")
! installed && [ -z "$left" ] && pass "apt-get purge leaves none of the package's files" ||
    fail "after apt-get purge" "left: $left"
exit $failed
