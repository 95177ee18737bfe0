// The register grid window: painting and message mapping only; the selection itself is viewer::grid::Selection.
#include "registergrid.h"
#include "windowproc.h"

#include "application.h"

#include "registertable.h"

#include <string>
#include <windowsx.h>

namespace grid = viewer::grid;

namespace {

constexpr UINT_PTR DragTimerId = 1;

RECT cellRect(const dpi::GridScale &scale, int col, int row)
{
    return {scale.at(col), scale.at(row), scale.at(col) + scale.cellSize(), scale.at(row) + scale.cellSize()};
}

std::optional<grid::Key> navigationKey(WPARAM vk)
{
    switch (vk) {
    case VK_LEFT: return grid::Key::Left;
    case VK_RIGHT: return grid::Key::Right;
    case VK_UP: return grid::Key::Up;
    case VK_DOWN: return grid::Key::Down;
    case VK_PRIOR: return grid::Key::PageUp;
    case VK_NEXT: return grid::Key::PageDown;
    case VK_HOME: return grid::Key::Home;
    case VK_END: return grid::Key::End;
    default: return std::nullopt;
    }
}

}  // namespace

RegisterGrid::RegisterGrid()
{
    // An error escaping the handler is shown here, before it could unwind
    // through the system's message dispatch.
    selection_.OnSelectCell = [this](int ACol, int ARow, bool &CanSelect) {
        if (OnSelectCell)
            Application.Guard([&] { OnSelectCell(ACol, ARow, CanSelect); });
    };
    selection_.runStepTimer = [this](bool run) {
        if (run)
            SetTimer(Handle, DragTimerId, grid::DragStepMs, nullptr);
        else
            KillTimer(Handle, DragTimerId);
    };
    // The old and the new cell and the corner the handler wrote.
    selection_.repaint = [this] { InvalidateRect(Handle, nullptr, FALSE); };
}

void RegisterGrid::RegisterClass(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;   // a double click's second press must be told apart
    wc.lpfnWndProc = objectWindowProc<RegisterGrid, &RegisterGrid::handle>;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = ClassName;
    RegisterClassExW(&wc);
}

HWND RegisterGrid::Create(HWND parent, int left, int top, int width, int height, int id, HINSTANCE instance)
{
    Handle = CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, left, top, width, height,
                             parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    Tip.Create(Handle, instance);
    return Handle;
}

LRESULT RegisterGrid::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;   // arrows move the cell; Tab goes on to the next control
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(Handle, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND:
        return 1;   // WM_PAINT covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Handle, &ps);
        paint(dc);
        EndPaint(Handle, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        Active = true;
        InvalidateRect(Handle, nullptr, FALSE);
        if (OnEnter)
            OnEnter();
        return 0;
    case WM_KILLFOCUS: {
        // Focus leaving the window altogether keeps the grid the active control.
        HWND to = reinterpret_cast<HWND>(wParam);
        if (to && GetAncestor(to, GA_ROOT) == GetAncestor(Handle, GA_ROOT))
            Active = false;
        // A drag ends with the focus, as when an error box from the select
        // handler takes it: the button's release then goes to the box.
        if (GetCapture() == Handle)
            ReleaseCapture();
        selection_.release();
        Tip.Hide();
        InvalidateRect(Handle, nullptr, FALSE);
        return 0;
    }
    // The selection works in the 96-DPI geometry: points go to it through the scale.
    case WM_LBUTTONDOWN:
        mouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), grid::Button::Left, false);
        return 0;
    case WM_LBUTTONDBLCLK:
        mouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), grid::Button::Left, true);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        mouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), grid::Button::Right, msg == WM_RBUTTONDBLCLK);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        mouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), grid::Button::Middle, msg == WM_MBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE: {
        RECT client;
        GetClientRect(Handle, &client);
        selection_.move(scale_.toLayout(GET_X_LPARAM(lParam)), scale_.toLayout(GET_Y_LPARAM(lParam)),
                        scale_.toLayout(client.right), scale_.toLayout(client.bottom));
        if (selection_.dragging())
            Tip.Hide();
        else
            Tip.PointerAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    }
    case WM_MOUSELEAVE:
        Tip.PointerLeft();
        return 0;
    case WM_LBUTTONUP:
        if (selection_.dragging())
            ReleaseCapture();   // WM_CAPTURECHANGED ends the drag
        return 0;
    case WM_CAPTURECHANGED:
        selection_.release();
        return 0;
    case WM_TIMER:
        if (wParam == DragTimerId)
            selection_.step();
        else
            Tip.Timer(wParam);
        return 0;
    case WM_KEYDOWN:
        if (auto key = navigationKey(wParam)) {
            const grid::Cell before = selection_.current();
            selection_.key(*key, GetKeyState(VK_CONTROL) < 0);
            if (selection_.current() != before)
                Tip.KeyMadeCurrent(selection_.current());
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        if (GetFocus() != Handle)
            break;
        Tip.Hide();
        selection_.wheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    }
    return DefWindowProcW(Handle, msg, wParam, lParam);
}

void RegisterGrid::SelectCell(grid::Cell cell)
{
    const int x = cell.col * grid::Pitch + grid::CellSize / 2, y = cell.row * grid::Pitch + grid::CellSize / 2;
    // A press that would begin a drag ends at once: no button is held.
    if (selection_.press(x, y, grid::Button::Left, false))
        selection_.release();
}

void RegisterGrid::SetDpi(int dpi)
{
    scale_.dpi = dpi;
    Tip.Scale = scale_;
    if (Handle)
        InvalidateRect(Handle, nullptr, FALSE);
}

void RegisterGrid::mouseDown(int x, int y, grid::Button button, bool doubleClick)
{
    Tip.Hide();
    SetFocus(Handle);
    if (selection_.press(scale_.toLayout(x), scale_.toLayout(y), button, doubleClick))
        SetCapture(Handle);
}

void RegisterGrid::paint(HDC dc)
{
    RECT client;
    GetClientRect(Handle, &client);
    // Off-screen first, so a repaint after a refresh never flickers cell by cell.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    HGDIOBJ oldFont = SelectObject(mem, font_);

    FillRect(mem, &client, GetSysColorBrush(COLOR_WINDOW));

    // Grid lines: black around the label cells, silver between data cells.
    HBRUSH dataLine = CreateSolidBrush(RGB(192, 192, 192));
    HBRUSH fixedLine = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const int extent = scale_.at(grid::Cells), line = scale_.line(), pitch = scale_.pitch();
    for (int i = 0; i < grid::Cells; ++i) {
        const int at = scale_.at(i) + scale_.cellSize();
        RECT vertical{at, 0, at + line, extent};
        RECT horizontal{0, at, extent, at + line};
        RECT fixedV{at, 0, at + line, pitch};
        RECT fixedH{0, at, pitch, at + line};
        FillRect(mem, &vertical, i == 0 ? fixedLine : dataLine);
        FillRect(mem, &horizontal, i == 0 ? fixedLine : dataLine);
        FillRect(mem, &fixedV, fixedLine);
        FillRect(mem, &fixedH, fixedLine);
    }
    DeleteObject(dataLine);

    SetBkMode(mem, OPAQUE);
    for (int row = 0; row < grid::Cells; ++row) {
        for (int col = 0; col < grid::Cells; ++col) {
            RECT r = cellRect(scale_, col, row);
            const grid::Cell cell{col, row};
            const bool fixed = !grid::isDataCell(cell);
            const bool current = cell == selection_.current();   // always a data cell
            const bool highlighted = current && !Active;
            // A byte that changed since the previous read of the same function
            // is written in the highlight colour; the current cell keeps its look.
            const bool changed = !fixed && !current && Cells && Cells->changed((row - 1) * 16 + (col - 1));
            COLORREF back = GetSysColor(fixed ? COLOR_INACTIVECAPTION : highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW);
            SetBkColor(mem, back);
            SetTextColor(mem, GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : changed ? COLOR_HIGHLIGHT : COLOR_WINDOWTEXT));
            std::wstring text;
            if (Cells)
                for (char c : Cells->cell(col, row))
                    text += wchar_t(c);
            const int inset = dpi::scaled(2, scale_.dpi);
            ExtTextOutW(mem, r.left + inset, r.top + inset, ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(), UINT(text.size()),
                        nullptr);
            if (fixed)
                DrawEdge(mem, &r, BDR_RAISEDINNER, BF_RECT);
            if (current && Active)
                DrawFocusRect(mem, &r);
        }
    }

    BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
}
