#!/bin/sh
# A machine where its owner installed pcitable or pciview: the install test
# leaves it alone, runs no apt-get and skips (status 77) with its reason, so
# that make test still passes there. dpkg-query and apt-get are stand-ins
# on PATH: the first says the package is installed, the second records a call.
# usage: skips_when_installed.sh INSTALL_TEST ARGUMENTS...   (as root, like the install test)
set -u
test=$1; shift
[ "$(id -u)" = 0 ] || { echo "SKIP: the install test runs as root only"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for package in pcitable pciview; do
    cat >"$work/dpkg-query" <<STUB
#!/bin/sh
for argument; do [ "\$argument" = $package ] && { printf installed; exit 0; }; done
exit 1
STUB
    printf '#!/bin/sh\necho "$@" >>%s/apt-get-ran\nexit 1\n' "$work" >"$work/apt-get"
    chmod 755 "$work/dpkg-query" "$work/apt-get"
    out=$(PATH="$work:$PATH" "$test" "$@" 2>&1); status=$?
    if [ "$status" = 77 ] && [ ! -e "$work/apt-get-ran" ] &&
       printf '%s\n' "$out" | grep -q "^SKIP: $package is installed on this machine"; then
        echo " OK  $package installed: status 77, apt-get not run: $(printf '%s\n' "$out" | head -n 1)"
    else
        echo "FAIL $package installed: status $status, apt-get run: $(cat "$work/apt-get-ran" 2>/dev/null)"
        printf '%s\n' "$out" | sed 's/^/     /'; failed=1
    fi
    rm -f "$work/apt-get-ran"
done
exit $failed
