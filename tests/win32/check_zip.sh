#!/bin/sh
# The Windows zip as built: exactly the program, README.txt, LICENSE.txt, and
# pci.ids with its licence in one folder, the program the one just built,
# pci.ids as Debian ships it, the texts with Windows' line ends, and, back
# from the exe, the version resource Windows' Properties read and the
# manifest that makes Windows ask for administrator rights and declares the
# window per-monitor DPI aware.
# usage: check_zip.sh ZIP BUILT_EXE VERSION PCI_IDS
set -u
zip=$1 built=$2 version=$3 ids=$4
[ -f "$zip" ] || { echo "FAIL: no zip at $zip; make package-win32 builds it"; exit 1; }
folder=$(basename "$zip" .zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
pass() { echo " OK  $1"; }
fail() { echo "FAIL $1"; [ $# -lt 2 ] || printf '%s\n' "$2" | sed 's/^/     /'; failed=1; }

names=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
want=$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.txt" "$folder/pci.ids" "$folder/pci.ids-LICENSE.txt" \
    "$folder/pciview.exe" | LC_ALL=C sort)
[ "$names" = "$want" ] && pass "$folder.zip holds pciview.exe, README.txt, LICENSE.txt, pci.ids and its licence in $folder/" ||
    fail "the zip's files" "$names"
unzip -q -d "$work" "$zip" || { fail "unzip $zip"; exit 1; }
exe=$work/$folder/pciview.exe
cmp -s "$exe" "$built" && pass "its pciview.exe is the one built" || fail "its pciview.exe differs from $built: make package-win32"
cmp -s "$work/$folder/pci.ids" "$ids" && pass "its pci.ids is $ids as it stands" || fail "its pci.ids differs from $ids"
grep -q "3-clause BSD" "$work/$folder/pci.ids-LICENSE.txt" && grep -q "^Copyright" "$work/$folder/pci.ids-LICENSE.txt" &&
    grep -q "Neither the name of the copyright holder" "$work/$folder/pci.ids-LICENSE.txt" &&
    pass "pci.ids-LICENSE.txt: the copyright lines and the BSD-3-Clause text" ||
    fail "pci.ids-LICENSE.txt lacks the copyright lines or the licence text" "$(cat "$work/$folder/pci.ids-LICENSE.txt")"
for text in README.txt LICENSE.txt pci.ids-LICENSE.txt; do
    lines=$(wc -l <"$work/$folder/$text")
    crlf=$(grep -c "$(printf '\r')\$" "$work/$folder/$text")
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] && pass "$text: $lines lines, each ending CR LF" ||
        fail "$text: $crlf of $lines lines end CR LF"
done

resource=$work/version.res
wrestool -x --raw --type=16 "$exe" >"$resource" 2>"$work/err" && [ -s "$resource" ] ||
    { fail "no version resource in pciview.exe" "$(cat "$work/err")"; exit 1; }
# StringFileInfo: each key, then its value, as UTF-16 strings.
strings=$(strings -el "$resource")
value() { printf '%s\n' "$strings" | grep -A1 -x "$1" | sed -n 2p; }
for pair in "ProductName=pciview" "ProductVersion=$version" "FileVersion=$version" \
            "OriginalFilename=pciview.exe" "FileDescription=PCI configuration space viewer"; do
    key=${pair%%=*} expected=${pair#*=}
    got=$(value "$key")
    [ "$got" = "$expected" ] && pass "version resource: $key is '$got'" || fail "version resource: $key is '$got', not '$expected'"
done
# VS_FIXEDFILEINFO after its signature 0xFEEF04BD: structure version, then the
# file version's two words, then the product version's.
major=${version%%.*} rest=${version#*.}; minor=${rest%%.*} patch=${rest#*.}
want=$(printf '%08x %08x %08x %08x' $((major << 16 | minor)) $((patch << 16)) $((major << 16 | minor)) $((patch << 16)))
got=$(od -A n -v -t x4 -w4 "$resource" | tr -d ' ' | grep -A5 -x feef04bd | sed -n '3,6p' | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] && pass "version resource: file and product version $version.0 in numbers" ||
    fail "version resource numbers: '$got', not '$want'"

# The application manifest: resource 1 of type RT_MANIFEST (24), the one
# Windows reads when it starts a program, well-formed XML (Windows refuses
# to start a program whose manifest is not), asking for requireAdministrator.
names=$(wrestool -l --type=24 "$exe" 2>&1)
manifest=$work/manifest.xml
if [ "$(printf '%s\n' "$names" | grep -c .)" = 1 ] && printf '%s\n' "$names" | grep -q -- '--name=1 ' &&
   wrestool -x --raw --type=24 --name=1 "$exe" >"$manifest" 2>"$work/err" && [ -s "$manifest" ]; then
    got=$(python3 - "$manifest" <<'EOP' 2>&1
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
levels = root.findall('./{urn:schemas-microsoft-com:asm.v3}trustInfo/{urn:schemas-microsoft-com:asm.v3}security'
                      '/{urn:schemas-microsoft-com:asm.v3}requestedPrivileges'
                      '/{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel')
settings = './{urn:schemas-microsoft-com:asm.v3}application/{urn:schemas-microsoft-com:asm.v3}windowsSettings/'
awareness = root.findall(settings + '{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness')
aware = root.findall(settings + '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware')
print(root.tag, ' '.join('level=%s uiAccess=%s' % (e.get('level'), e.get('uiAccess')) for e in levels),
      'dpiAwareness=%s dpiAware=%s' % ('|'.join(e.text for e in awareness), '|'.join(e.text for e in aware)))
EOP
)
    want="{urn:schemas-microsoft-com:asm.v1}assembly level=requireAdministrator uiAccess=false dpiAwareness=PerMonitorV2, PerMonitor dpiAware=true/pm"
    [ "$got" = "$want" ] && pass "manifest: requestedExecutionLevel requireAdministrator, uiAccess false; per-monitor DPI aware (v2)" ||
        fail "manifest: '$got', not '$want'" "$(cat "$manifest")"
else
    fail "pciview.exe has no manifest as resource 1 of type 24" "$names
$(cat "$work/err" 2>/dev/null)"
fi
exit $failed
