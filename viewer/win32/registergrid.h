// The register grid as a window class of our own: paints the table and maps mouse, key and wheel messages onto the grid's selection.
#pragma once

#include "dpi.h"
#include "gridselection.h"
#include "gridtip.h"

#include <functional>
#include <optional>
#include <windows.h>

namespace viewer {
class RegisterTable;
}

class RegisterGrid {
public:
    using SelectCellEvent = std::function<void(int ACol, int ARow, bool &CanSelect)>;

    static constexpr const wchar_t *ClassName = L"RegisterGrid";
    static void RegisterClass(HINSTANCE instance);

    HWND Create(HWND parent, int left, int top, int width, int height, int id, HINSTANCE instance);

    HWND Handle = nullptr;
    const viewer::RegisterTable *Cells = nullptr;   // the texts shown, owned by the form
    SelectCellEvent OnSelectCell;
    std::function<void()> OnEnter;   // the grid took the focus
    viewer::grid::Cell Current() const { return selection_.current(); }
    // The grid is the form's active control: the current cell then carries the
    // focus frame, also while the whole window is inactive.
    bool Active = false;
    // What the byte under the pointer, or in a cell a key made current, is.
    GridTip Tip;
    // Makes `cell` current as a click on it does, through the same select call.
    void SelectCell(viewer::grid::Cell cell);
    // The cells' size for the window's DPI (the form also sets the font).
    void SetDpi(int dpi);

    RegisterGrid();
    RegisterGrid(const RegisterGrid &) = delete;
    RegisterGrid &operator=(const RegisterGrid &) = delete;

private:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc);
    void mouseDown(int x, int y, viewer::grid::Button button, bool doubleClick);

    HFONT font_ = nullptr;
    dpi::GridScale scale_;
    viewer::grid::Selection selection_;
};
