#!/bin/sh
# Runs a Windows program under wine64 on a private Xvfb display, in a fresh
# Wine prefix, and exits with the program's status.
#
# usage: scripts/wine-run.sh PREFIX PROGRAM [ARGS...]
#   PREFIX   the Wine prefix directory; it is made anew on every run
#   environment: WINE_SCREENSHOT=FILE WINE_SCREENSHOT_AFTER=SECONDS takes a
#   picture of the screen that many seconds after the program started;
#   WINE_RUN_DISPLAY=1 uses the display DISPLAY names instead of starting one
#   (scripts/wine32-run.sh, whose tree has no X server of its own);
#   WINE_DPI=N runs the prefix at N dots per inch (96 unless set), on a
#   desktop as much larger.
#
# Always the 64-bit loader, named by its path: /usr/bin/wine picks the i386
# loader whenever wine32 is installed, which would run a 64-bit program's
# prefix through the emulator. The 64-bit loader hands a 32-bit program to
# the i386 one itself and passes its exit status back.
#
# The prefix runs a Wine virtual desktop of 1024x768, so the windows get
# Wine's own frames and stay exactly where the program puts them: there is no
# window manager on the Xvfb display.
set -eu
prefix=$(realpath -m "$1"); shift   # Wine wants an absolute path
program=$1; shift

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko download prompts
unset WINESERVER 2>/dev/null || true

xvfb_pid=
# shellcheck disable=SC2317  # run by the trap below
cleanup() {
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

dpi=${WINE_DPI:-96}
desktop=$((1024 * dpi / 96))x$((768 * dpi / 96))
# A display of our own.
if [ -z "${WINE_RUN_DISPLAY:-}" ]; then
    XVFB_SIZE=$desktop
    # shellcheck source=SCRIPTDIR/xvfb.sh
    . "$(dirname "$0")/xvfb.sh"
    start_xvfb
fi

# Emptied rather than deleted: in the i386 tree it is a mount point.
mkdir -p "$prefix"
find "$prefix" -mindepth 1 -delete
"$wine" wineboot -i </dev/null >/dev/null 2>&1
cat >"$prefix/drive_c/setup.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="$desktop"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:$(printf '%08x' "$dpi")
REG
"$wine" regedit /S 'C:\setup.reg' </dev/null >/dev/null 2>&1
# Debian's Wine leaves its own fonts out of new prefixes: without Marlett the
# caption buttons show letters. And as on a Chinese Windows, the menu font
# links to a CJK font for the Chinese menu captions.
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
    /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f </dev/null >/dev/null 2>&1
wineserver -w

status=0
if [ -n "${WINE_SCREENSHOT:-}" ]; then
    "$wine" "$program" "$@" </dev/null &
    wine_pid=$!
    sleep "${WINE_SCREENSHOT_AFTER:-8}"
    import -display "$DISPLAY" -window root "$WINE_SCREENSHOT"
    wait "$wine_pid" || status=$?
else
    "$wine" "$program" "$@" </dev/null || status=$?
fi
exit $status
