#!/bin/sh
# One Debian package as built, without installing it: lintian, the menu entry,
# the AppStream metainfo and the manual pages it holds, its relations to other
# packages, and exactly the expected files in it.
# usage: check_package.sh DEB EXPECTED_FILES VERSION   (EXPECTED_FILES: one absolute path a line)
set -u
deb=$1 expected=$2 version=$3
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
validate_desktop() { quiet_but "" desktop-file-validate "$root/usr/share/applications/"*.desktop; }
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
releases_current() {   # the package's version is the project's, the changelog's and the metainfo's newest
    got=$(dpkg-deb -f "$deb" Version)
    [ "$got" = "$version" ] || echo "the package's version is '$got', not $version" >&2
    newest=$(zcat "$root/usr/share/doc/$package/changelog.gz" | head -n 1)
    case $newest in
        "pciview ($version) "*) ;;
        *) echo "packaging/changelog begins '$newest': add an entry for $version" >&2 ;;
    esac
    [ -d "$root/usr/share/metainfo" ] || return 0
    newest=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/"*.metainfo.xml | head -n 1)
    [ "$newest" = "<release version=\"$version\"" ] ||
        echo "the metainfo's newest release is '$newest': add a <release> for $version" >&2
}
relations() {   # what installing the package pulls in
    depends=$(dpkg-deb -f "$deb" Depends) recommends=$(dpkg-deb -f "$deb" Recommends)
    case $package in
        pcitable)   # a text tool for servers: no toolkit, no X
            printf '%s\n' "$depends" | tr ',' '\n' | grep -iE 'qt|libx|libgl|font' >&2 &&
                echo "in Depends: $depends" >&2
            printf '%s\n' "$recommends" | tr ',' '\n' | grep -qx ' *pci\.ids' ||
                echo "Recommends does not name pci.ids: $recommends" >&2 ;;
        pciview)    # the window reads through the helper of its own build
            printf '%s\n' "$depends" | tr ',' '\n' | grep -qx " *pcitable (= $version)" ||
                echo "Depends does not name pcitable (= $version): $depends" >&2 ;;
        *) echo "no relations known for a package named '$package'" >&2 ;;
    esac
    printf 'Depends: %s\nRecommends: %s\n' "$depends" "$recommends"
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

package=$(dpkg-deb -f "$deb" Package)
echo "package $package"
check "lintian: no errors, no warnings without an override" lintian_clean
[ -d "$root/usr/share/applications" ] && check "desktop-file-validate the menu entry" validate_desktop
if [ -d "$root/usr/share/metainfo" ]; then
    check "appstreamcli validate --no-net the metainfo" validate_metainfo
    check "appstreamcli validate-tree --no-net the package's files" validate_tree
fi
for page in "$root"/usr/share/man/man1/*.1.gz; do
    page=$(basename "$page" .1.gz)
    check "man -l $page.1 with groff -ww" man_page_clean "$page"
done
check "the version is $version, the changelog's and the metainfo's newest release" releases_current
check "Depends and Recommends" relations
check "the package holds exactly the expected files" contents_expected
exit $failed
