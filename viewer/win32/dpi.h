// The pixels per inch of a window, and the 96-DPI layout and grid in its pixels.
//
// Form1's stored layout (viewer/core/formlayout.h) and the grid's geometry
// (viewer/core/gridnav.h) are in pixels at 96 DPI. The program declares
// per-monitor DPI awareness in its manifest, so the system scales only the
// frames, menus and boxes it draws itself; the rest is scaled here. At 96 DPI
// every figure stays as stored.
#pragma once

#include "gridnav.h"

#include <windows.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace dpi {

constexpr int Layout = 96;   // the DPI the stored figures are for

// `pixels` of the 96-DPI layout at `dpi` (a font's negative height too).
inline int scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, Layout); }

// The DPI of `hwnd`: GetDpiForWindow (Windows 10 1607 on, and Wine), looked
// up at run time so that the program still starts where it is missing; there,
// the screen's.
int ofWindow(HWND hwnd);

// The register grid's cells at a DPI: whole pixels, the same for every cell.
struct GridScale {
    int dpi = Layout;
    int pitch() const { return scaled(viewer::grid::Pitch, dpi); }
    int line() const { return scaled(viewer::grid::LineWidth, dpi) > 0 ? scaled(viewer::grid::LineWidth, dpi) : 1; }
    int cellSize() const { return pitch() - line(); }
    // Where the pixels of the cell in column (or row) `index` begin.
    int at(int index) const { return index * pitch(); }
    // A point of the grid's client area, in the 96-DPI geometry the selection
    // and the hit tests work in: the same cell, the same part of it. Points
    // left of or above the grid stay negative.
    int toLayout(int pixels) const
    {
        const int p = pitch();
        const int cell = pixels >= 0 ? pixels / p : -((-pixels + p - 1) / p);
        return cell * viewer::grid::Pitch + (pixels - cell * p) * viewer::grid::Pitch / p;
    }
};

}  // namespace dpi
