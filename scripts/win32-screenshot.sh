#!/bin/sh
# Takes docs/screenshot-windows.png: the Windows window under Wine after a
# FRESH of 00:03.0 from the simulated bridge, cell X4/3X selected; and
# docs/screenshot-windows-registers.png: the same with the register view open
# beside it and a tooltip on a byte of MSI-X.
# usage: scripts/win32-screenshot.sh   (after make test-win32 has built build-win64)
set -eu
cd "$(dirname "$0")/.."
shot=build-win64/screen.png
WINE_SCREENSHOT=$shot WINE_SCREENSHOT_AFTER=6 \
    scripts/wine-run.sh build-win64/wineprefix build-win64/pciview_win32_tests.exe --pose 10
# The window sits at 376,27 with outer size 564 x 487 on the 1024 x 768 desktop.
convert "$shot" -crop 564x487+376+27 +repage docs/screenshot-windows.png
echo "docs/screenshot-windows.png"

WINE_SCREENSHOT=$shot WINE_SCREENSHOT_AFTER=15 \
    scripts/wine-run.sh build-win64/wineprefix build-win64/pciview_win32_tests.exe --pose 25 registers
# The view takes the room left of the window, the tooltip reaches past its right edge: the desktop across.
convert "$shot" -crop 1024x520+0+27 +repage docs/screenshot-windows-registers.png
echo "docs/screenshot-windows-registers.png"
