// The register grid as a window class of our own: it paints the table and turns
// mouse, key and wheel messages into the shared navigation rules.
#pragma once

#include "gridnav.h"

#include <functional>
#include <optional>
#include <windows.h>

namespace viewer {
class RegisterTable;
}

class TStringGrid {
public:
    using SelectCellEvent = std::function<void(int ACol, int ARow, bool &CanSelect)>;

    static constexpr const wchar_t *ClassName = L"TStringGrid";
    static void RegisterClass(HINSTANCE instance);

    HWND Create(HWND parent, int left, int top, int width, int height, int id, HINSTANCE instance);

    HWND Handle = nullptr;
    const viewer::RegisterTable *Cells = nullptr;   // the texts shown, owned by the form
    SelectCellEvent OnSelectCell;
    viewer::grid::Cell Current = viewer::grid::StartCell;
    // The grid is the form's active control: the current cell then carries the
    // focus frame, also while the whole window is inactive.
    bool Active = false;

private:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc);
    void select(viewer::grid::Cell cell);
    void select(const std::optional<viewer::grid::Cell> &cell) { if (cell) select(*cell); }
    void mouseDown(int x, int y, viewer::grid::Button button, bool doubleClick);
    void mouseMove(int x, int y);
    void stopDragging();

    HFONT font_ = nullptr;
    bool dragging_ = false;
    viewer::grid::Step dragStep_{0, 0};
    bool stepTimer_ = false;
    viewer::grid::WheelNotches wheel_;
};
