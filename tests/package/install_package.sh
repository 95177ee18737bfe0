#!/bin/sh
# Installs the built Debian packages as a user would (apt-get, which pulls
# their dependencies): pcitable alone first, which must bring no toolkit, then
# pciview. Checks the installed programs from outside the source tree, then
# purges both and checks that none of their files is left. The packages are
# purged again on any failure; as root only. A machine where either package
# is installed already is left alone: the test skips there.
# usage: install_package.sh VERSION PCITABLE_DEB PCITABLE_FILES PCIVIEW_DEB PCIVIEW_FILES
#        (*_FILES: the files each package holds, one absolute path a line)
set -u
version=$1 table_deb=$2 table_files=$3 view_deb=$4 view_files=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: installing a package needs root"; exit 77; }
for deb in "$table_deb" "$view_deb"; do
    [ -f "$deb" ] || { echo "FAIL: no package at $deb; make test builds it"; exit 1; }
done
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
table_deb=$(absolute "$table_deb") view_deb=$(absolute "$view_deb")

state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null; }
present() { s=$(state "$1"); [ -n "$s" ] && [ "$s" != not-installed ]; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }

# One run at a time on this machine: two trees' tests would install over
# and purge each other's packages.
exec 9>/run/lock/pciview-package-test.lock
flock -w 900 9 || { echo "FAIL: another run of this test holds /run/lock/pciview-package-test.lock"; exit 1; }
# Replacing and purging a package the machine's owner installed would take it
# from them; the packages' own checks (package_checks_*) still run.
for package in pcitable pciview; do
    if present "$package"; then
        echo "SKIP: $package is installed on this machine ($(state "$package")); this test would replace and purge it."
        echo "     apt-get purge pciview pcitable first to run it."
        exit 77
    fi
done

work=$(mktemp -d)
app= xvfb_pid=
sort "$table_files" >"$work/pcitable.files" && sort "$view_files" >"$work/pciview.files" || exit 1
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if present pciview || present pcitable; then apt purge pciview pcitable >/dev/null 2>&1; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

failed=0
pass() { echo " OK  $1"; }
fail() { echo "FAIL $1"; [ $# -lt 2 ] || printf '%s\n' "$2" | sed 's/^/     /'; failed=1; }
installed_packages() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p' | sort; }
toolkit() { grep -E '^(lib)?qt[0-9]|^libqt|^qml|^libx11-|^libgl[0-9x]|^libwayland'; }
files_of() {   # PACKAGE: dpkg -L is exactly the expected files, and no directory leads to none of them
    list=$work/$1.files
    files=$(dpkg -L "$1" | while read -r path; do [ -d "$path" ] || echo "$path"; done | sort)
    [ "$files" = "$(cat "$list")" ] && pass "dpkg -L $1 lists exactly the expected files" ||
        fail "dpkg -L $1 against the expected files" "$(printf '%s\n' "$files" | diff -u "$list" -)"
    stray=$(dpkg -L "$1" | while read -r path; do
        [ -d "$path" ] && [ "$path" != /. ] && ! grep -q "^$path/" "$list" && echo "$path"; done)
    [ -z "$stray" ] && pass "every directory dpkg -L $1 lists leads to one of its files" ||
        fail "directories of $1 that hold none of its files" "$stray"
}

# pcitable alone: neither what apt would install on a system that has nothing
# yet (its plan against an empty package status, with the recommendations it
# installs by default) nor what it installed here is a toolkit's package.
: >"$work/empty-status"
if plan=$(apt --simulate -o Dir::State::status="$work/empty-status" install "$table_deb" 2>&1); then
    planned=$(printf '%s\n' "$plan" | sed -n 's/^Inst \([^ ]*\).*/\1/p')
    pulled=$(printf '%s\n' "$planned" | toolkit)
    [ -z "$pulled" ] && pass "on an empty system pcitable would bring $(echo "$planned" | wc -w) packages, no toolkit among them" ||
        fail "on an empty system pcitable would bring a toolkit" "$pulled"
else
    echo "SKIP pcitable's plan on an empty system: apt cannot make one (are its package lists there? apt-get update)"
    printf '%s\n' "$plan" | tail -n 5 | sed 's/^/     /'
fi
installed_packages >"$work/before"
out=$(apt install "$table_deb" 2>&1) || { fail "apt-get install $table_deb" "$out"; exit 1; }
pass "apt-get install $(basename "$table_deb")"
installed_packages >"$work/after"
added=$(comm -13 "$work/before" "$work/after")
pulled=$(printf '%s\n' "$added" | toolkit)
[ -z "$pulled" ] && pass "installing pcitable added $(echo "$added" | wc -w) packages, no toolkit among them" ||
    fail "installing pcitable added a toolkit" "$pulled"
present pciview && fail "installing pcitable installed pciview too"
cd "$work"   # the installed programs from here on, none of the build tree

[ "$(command -v pcitable)" = /usr/bin/pcitable ] && [ -z "$(command -v pciview)" ] &&
    pass "pcitable on PATH in /usr/bin, pciview not yet" ||
    fail "programs on PATH: '$(command -v pcitable)' '$(command -v pciview)'"
got=$(pcitable --version 2>&1)
[ "$got" = "pcitable $version" ] && pass "pcitable --version: $got" || fail "pcitable --version" "$got"
[ "$(man -w pcitable 2>&1)" = /usr/share/man/man1/pcitable.1.gz ] && pass "man finds pcitable(1)" ||
    fail "man -w pcitable" "$(man -w pcitable 2>&1)"

out=$("$root/tests/pcitable_matches_lspci.sh" pcitable)
case $? in
    0) pass "pcitable equals lspci -xxx on every function in domain 0" ;;
    77) echo "SKIP pcitable against lspci: $out" ;;
    *) fail "pcitable against lspci -xxx" "$out" ;;
esac

# As an ordinary user the installed pcitable asks pkexec for the installed
# helper, the very path the installed polkit action authorises; a stand-in
# pkexec records what it was asked and refuses. pcitable runs only
# /usr/bin/pkexec, so the stand-in is mounted over it, in a mount namespace
# of this command's own.
helper=/usr/libexec/pciview/pciview-helper
policy=/usr/share/polkit-1/actions/org.pciview.helper.policy
if [ -x "$helper" ]; then
    mkdir "$work/stub" && chmod 755 "$work" "$work/stub"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >%s/stub/asked\nexit 127\n' "$work" >"$work/stub/pkexec"
    chmod 755 "$work/stub/pkexec"; touch "$work/stub/asked"; chmod 666 "$work/stub/asked"
    unshare -m sh -c 'mount --bind "$1" /usr/bin/pkexec && exec "$2" nobody pcitable 0 0 0' sh \
        "$work/stub/pkexec" "$root/scripts/as-user.sh" >/dev/null 2>&1
    status=$?
    annotated=$(sed -n 's|.*"org.freedesktop.policykit.exec.path">\(.*\)</annotate>.*|\1|p' "$policy")
    [ "$status" = 2 ] && [ "$(cat "$work/stub/asked")" = "$helper" ] && [ "$annotated" = "$helper" ] &&
        pass "as a user, pcitable asks pkexec for $helper, the path the polkit action names" ||
        fail "the installed helper's path" "pcitable exit $status, pkexec asked for: $(cat "$work/stub/asked")
the action names: $annotated"
else
    fail "no helper installed at $helper"
fi
files_of pcitable

# Then the window, which finds the pcitable it needs installed.
out=$(apt install "$view_deb" 2>&1) || { fail "apt-get install $view_deb" "$out"; exit 1; }
pass "apt-get install $(basename "$view_deb")"
[ "$(command -v pciview)" = /usr/bin/pciview ] && pass "pciview on PATH in /usr/bin" ||
    fail "pciview on PATH: '$(command -v pciview)'"
[ "$(man -w pciview 2>&1)" = /usr/share/man/man1/pciview.1.gz ] && pass "man finds pciview(1)" ||
    fail "man -w pciview" "$(man -w pciview 2>&1)"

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
files_of pciview

out=$(apt purge pciview pcitable 2>&1) || fail "apt-get purge pciview pcitable" "$out"
left=$(cat "$work/pcitable.files" "$work/pciview.files" | while read -r path; do [ -e "$path" ] && echo "$path"; done)
! present pciview && ! present pcitable && [ -z "$left" ] && pass "apt-get purge leaves none of the packages' files" ||
    fail "after apt-get purge" "left: $left"
exit $failed
