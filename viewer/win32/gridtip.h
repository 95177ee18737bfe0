// The grid's tooltip: what the byte under the pointer, or in the cell a key made current, is.
#pragma once

#include "dpi.h"
#include "gridnav.h"

#include <functional>
#include <optional>
#include <string>
#include <windows.h>

class GridTip {
public:
    // The text for the data byte at `offset`; "" shows no tip (nothing read yet, or free space).
    std::function<std::wstring(unsigned offset)> Describe;
    // The text for the corner cell; "" shows no tip there.
    std::function<std::wstring()> DescribeCorner;

    // Makes the tooltip control; `grid` is the window it speaks of.
    void Create(HWND grid, HINSTANCE instance);
    ~GridTip();

    // The grid's input, as the grid saw it: the pointer at (x, y) of its client
    // area, the pointer gone, a key that made `cell` current, anything that ends a tip.
    void PointerAt(int x, int y);
    void PointerLeft();
    void KeyMadeCurrent(viewer::grid::Cell cell);
    void Hide();
    // The grid's timer messages with one of the tip's ids; true when it was one.
    bool Timer(UINT_PTR id);
    // The bytes were read again: a tip that shows takes their text.
    void Refresh();

    HWND Handle = nullptr;   // the tooltip control
    dpi::GridScale Scale;    // the grid's cells in its pixels

private:
    std::wstring textOf(viewer::grid::Cell cell) const;
    void show(viewer::grid::Cell cell, POINT screen);

    HWND grid_ = nullptr;
    std::optional<viewer::grid::Cell> hovered_;
    POINT pointer_{};
    bool tracking_ = false;   // the system tells the grid when the pointer leaves it
    std::optional<viewer::grid::Cell> shown_;
};
