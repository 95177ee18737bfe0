// The grid's tooltip: a tracking tooltip control that the grid's own messages place and fill.
//
// The control does not watch the pointer itself: it would hit-test with the
// real cursor position, and the grid already knows the cell under the pointer
// from the messages it gets. So the grid says where the pointer is, and the
// tip waits the control's own initial delay before it shows there.
#include "gridtip.h"

#include <algorithm>
#include <commctrl.h>

namespace grid = viewer::grid;

namespace {

constexpr UINT_PTR HoverTimerId = 2, PopTimerId = 3;   // the grid's drag step is 1

constexpr grid::Cell Corner{0, 0};

// The data cell or the corner at (x, y) of the grid's client area, if any.
std::optional<grid::Cell> tipCellAt(int x, int y)
{
    if (x < 0 || y < 0 || x % grid::Pitch >= grid::CellSize || y % grid::Pitch >= grid::CellSize)
        return std::nullopt;
    const grid::Cell cell{x / grid::Pitch, y / grid::Pitch};
    if (cell.col >= grid::Cells || cell.row >= grid::Cells || !(grid::isDataCell(cell) || cell == Corner))
        return std::nullopt;
    return cell;
}

TOOLINFOW toolOf(HWND grid, const wchar_t *text)
{
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;   // also what version 5 of the common controls accepts
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = grid;
    tool.lpszText = const_cast<wchar_t *>(text);
    return tool;
}

}  // namespace

void GridTip::Create(HWND gridWindow, HINSTANCE instance)
{
    grid_ = gridWindow;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    Handle = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, gridWindow, nullptr,
                             instance, nullptr);
    TOOLINFOW tool = toolOf(grid_, L"");
    SendMessageW(Handle, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

GridTip::~GridTip()
{
    if (Handle && IsWindow(Handle))
        DestroyWindow(Handle);
}

void GridTip::PointerAt(int x, int y)
{
    pointer_ = {x, y};
    if (!tracking_) {
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, grid_, 0};
        tracking_ = TrackMouseEvent(&leave);
    }
    const auto cell = tipCellAt(Scale.toLayout(x), Scale.toLayout(y));
    if (cell == hovered_)
        return;
    Hide();
    hovered_ = cell;
    if (cell)
        SetTimer(grid_, HoverTimerId, UINT(SendMessageW(Handle, TTM_GETDELAYTIME, TTDT_INITIAL, 0)), nullptr);
}

void GridTip::PointerLeft()
{
    tracking_ = false;
    hovered_.reset();
    Hide();
}

void GridTip::KeyMadeCurrent(grid::Cell cell)
{
    // Just below the cell, where it covers the row beneath rather than the cell itself.
    POINT below{Scale.at(cell.col), Scale.at(cell.row + 1)};
    ClientToScreen(grid_, &below);
    Hide();
    show(cell, below);
}

void GridTip::Hide()
{
    KillTimer(grid_, HoverTimerId);
    KillTimer(grid_, PopTimerId);
    if (shown_) {
        TOOLINFOW tool = toolOf(grid_, nullptr);
        SendMessageW(Handle, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
        shown_.reset();
    }
}

bool GridTip::Timer(UINT_PTR id)
{
    if (id == HoverTimerId) {
        KillTimer(grid_, HoverTimerId);
        if (hovered_) {
            // Below the pointer, clear of the cursor's picture.
            POINT at{pointer_.x, pointer_.y + GetSystemMetrics(SM_CYCURSOR) / 2 + 2};
            ClientToScreen(grid_, &at);
            show(*hovered_, at);
        }
        return true;
    }
    if (id == PopTimerId) {
        Hide();
        return true;
    }
    return false;
}

void GridTip::Refresh()
{
    if (!shown_)
        return;
    const std::wstring text = textOf(*shown_);
    if (text.empty()) {
        Hide();
        return;
    }
    TOOLINFOW tool = toolOf(grid_, text.c_str());
    SendMessageW(Handle, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring GridTip::textOf(grid::Cell cell) const
{
    if (cell == Corner)
        return DescribeCorner ? DescribeCorner() : std::wstring();
    return Describe ? Describe(grid::offsetOf(cell)) : std::wstring();
}

void GridTip::show(grid::Cell cell, POINT screen)
{
    const std::wstring text = textOf(cell);
    if (text.empty())
        return;
    TOOLINFOW tool = toolOf(grid_, text.c_str());
    // A register's bits make a long line: it wraps rather than crossing the screen.
    SendMessageW(Handle, TTM_SETMAXTIPWIDTH, 0, dpi::scaled(420, Scale.dpi));
    SendMessageW(Handle, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // Near the screen's edge the whole line stays on it.
    const LRESULT size = SendMessageW(Handle, TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&tool));
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    if (GetMonitorInfoW(MonitorFromPoint(screen, MONITOR_DEFAULTTONEAREST), &monitor)) {
        screen.x = std::max(monitor.rcWork.left, std::min(screen.x, monitor.rcWork.right - LONG(LOWORD(size))));
        screen.y = std::max(monitor.rcWork.top, std::min(screen.y, monitor.rcWork.bottom - LONG(HIWORD(size))));
    }
    SendMessageW(Handle, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x, screen.y));
    SendMessageW(Handle, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    shown_ = cell;
    // A tracking tip stays until told: it goes after the control's own show time.
    SetTimer(grid_, PopTimerId, UINT(SendMessageW(Handle, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0)), nullptr);
}
