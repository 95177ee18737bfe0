#!/bin/sh
# The Debian package as built, without installing it: lintian, the menu entry,
# the AppStream metainfo and the manual pages as the package holds them, and
# exactly the expected files in it.
# usage: check_package.sh DEB EXPECTED_FILES   (EXPECTED_FILES: one absolute path a line)
set -u
deb=$1 expected=$2
[ -f "$deb" ] || { echo "FAIL: no package at $deb; make package builds it"; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.out"' EXIT
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }

failed=0
check() {   # DESCRIPTION COMMAND...: passes when the command succeeds and says nothing on stderr
    what=$1; shift
    if complaint=$("$@" 2>&1 >"$root.out") && [ -z "$complaint" ]; then
        echo " OK  $what"
    else
        echo "FAIL $what"; printf '%s\n' "$complaint" | sed 's/^/     /'; failed=1
    fi
    sed 's/^/     /' "$root.out"   # what it notes besides
}
# Each check's command; quiet on success, its complaint on stderr otherwise.
lintian_clean() {
    # Errors and warnings fail; packaging/lintian-overrides gives each one left its reason.
    report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1); status=$?
    report=$(printf '%s\n' "$report" | grep -vx 'running with root privileges is not recommended!')
    [ $status = 0 ] || { printf '%s\n' "$report" >&2; return 1; }
    [ -z "$report" ] || printf '%s\n' "$report"   # infos, shown in the test's log
}
quiet_but() {   # LINE COMMAND...: the command's whole output must be LINE or nothing
    line=$1; shift
    out=$("$@" 2>&1); status=$?
    out=$(printf '%s\n' "$out" | grep -vxF "$line")
    [ -z "$out" ] || printf '%s\n' "$out" >&2
    [ $status = 0 ]
}
validate_desktop() { quiet_but "" desktop-file-validate "$root/usr/share/applications/pciview.desktop"; }
validate_metainfo() {
    quiet_but "✔ Validation was successful." \
        appstreamcli validate --no-net --pedantic --no-color "$root/usr/share/metainfo/"*.metainfo.xml
}
validate_tree() {   # the metainfo with what it names: the menu entry, the icon
    quiet_but "✔ Validation was successful." appstreamcli validate-tree --no-net --pedantic --no-color "$root"
}
man_page_clean() {   # PAGE: man renders it with every groff warning on, and none comes
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$root/usr/share/man/man1/$1.1.gz" >/dev/null || return 1
    zcat "$root/usr/share/man/man1/$1.1.gz" | groff -ww -man -Tutf8 -z
}
releases_current() {   # the changelog's and the metainfo's newest release is this one
    version=$(dpkg-deb -f "$deb" Version)
    newest=$(zcat "$root/usr/share/doc/pciview/changelog.gz" | head -n 1)
    case $newest in
        "pciview ($version) "*) ;;
        *) echo "packaging/changelog begins '$newest': add an entry for $version" >&2 ;;
    esac
    newest=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/"*.metainfo.xml | head -n 1)
    [ "$newest" = "<release version=\"$version\"" ] ||
        echo "the metainfo's newest release is '$newest': add a <release> for $version" >&2
}
contents_expected() {
    # Every file is expected, every expected file is there, and every directory leads to one.
    got=$(cd "$root" && find . ! -type d | sed 's/^\.//' | sort)
    want=$(sort "$expected")
    [ "$got" = "$want" ] || { diff -u "$expected" - <<EOD >&2
$got
EOD
        return 1; }
    (cd "$root" && find . -mindepth 1 -type d | sed 's/^\.//') | while read -r dir; do
        grep -q "^$dir/" "$expected" || echo "directory $dir holds no expected file" >&2
    done
}

check "lintian: no errors, no warnings without an override" lintian_clean
check "desktop-file-validate pciview.desktop" validate_desktop
check "appstreamcli validate --no-net the metainfo" validate_metainfo
check "appstreamcli validate-tree --no-net the package's files" validate_tree
check "man -l pciview.1 with groff -ww" man_page_clean pciview
check "man -l pcitable.1 with groff -ww" man_page_clean pcitable
check "the changelog's and the metainfo's newest release is the package's version" releases_current
check "the package holds exactly the expected files" contents_expected
exit $failed
