// The register view: a tree control in a window of its own, filled from the decoder's rows.
#include "registerview.h"
#include "dpi.h"
#include "windowproc.h"

#include <algorithm>
#include <commctrl.h>
#include <map>
#include <set>
#include <tuple>

#include "wintext.h"

namespace {

// A row's place, the same across re-reads while the function's layout stays:
// texts change with the values, offsets and depths do not.
using RowKey = std::tuple<int, unsigned, unsigned, int>;   // depth, offset, width, ordinal

std::vector<RowKey> keysOf(const std::vector<viewer::DetailRow> &rows)
{
    std::vector<RowKey> keys;
    std::map<std::tuple<int, unsigned, unsigned>, int> seen;   // a register's fields share its place
    for (const viewer::DetailRow &row : rows) {
        const int ordinal = seen[{row.depth, row.offset, row.width}]++;
        keys.emplace_back(row.depth, row.offset, row.width, ordinal);
    }
    return keys;
}

bool covers(const viewer::DetailRow &row, unsigned offset)
{
    return row.width != 0 && offset >= row.offset && offset - row.offset < row.width;
}

void registerClass(HINSTANCE instance, WNDPROC proc)
{
    static bool registered = false;
    if (registered)
        return;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = RegisterView::ClassName;
    registered = RegisterClassExW(&wc) != 0;
}

// Beside `owner` on the side with room for it, within the work area of its monitor.
RECT besideOwner(HWND owner)
{
    const int ownerDpi = dpi::ofWindow(owner);
    const int Width = dpi::scaled(440, ownerDpi), MinWidth = dpi::scaled(300, ownerDpi);
    RECT form;
    GetWindowRect(owner, &form);
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    const int right = work.right - form.right, left = form.left - work.left;
    RECT r{0, form.top, 0, form.bottom};
    if (right >= Width || right >= left) {
        const int width = std::max(std::min(Width, int(right)), MinWidth);
        r.left = std::min(form.right, work.right - width);
        r.right = r.left + width;
    } else {
        const int width = std::max(std::min(Width, int(left)), MinWidth);
        r.right = std::max(form.left, work.left + width);
        r.left = r.right - width;
    }
    return r;
}

}  // namespace

RegisterView::~RegisterView()
{
    if (Handle)
        DestroyWindow(Handle);
    DeleteObject(font_);
}

void RegisterView::Show(HWND owner, HINSTANCE instance)
{
    if (Handle) {
        ShowWindow(Handle, SW_SHOWNORMAL);
        SetForegroundWindow(Handle);
        return;
    }
    registerClass(instance, objectWindowProc<RegisterView, &RegisterView::handle>);
    const RECT r = besideOwner(owner);
    // Owned by the main window: it stays above it, and goes with it.
    CreateWindowExW(WS_EX_TOOLWINDOW, ClassName, widen(viewer::registerViewTitle()).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.left,
                    r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, instance, this);
    setFont(dpi::ofWindow(Handle));
    RECT client;
    GetClientRect(Handle, &client);
    Tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                               TVS_SHOWSELALWAYS,
                           0, 0, client.right, client.bottom, Handle, nullptr, instance, nullptr);
    SendMessageW(Tree, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    rows_.clear();
    items_.clear();
    ShowWindow(Handle, SW_SHOWNORMAL);
    SetFocus(Tree);
}

void RegisterView::setFont(int dpi)
{
    HFONT old = font_;
    font_ = CreateFontW(dpi::scaled(-11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        L"MS Sans Serif");
    if (Tree)
        SendMessageW(Tree, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    DeleteObject(old);
}

int RegisterView::SelectedRow() const
{
    if (!Tree)
        return -1;
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(Tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    const auto at = std::find(items_.begin(), items_.end(), item);
    return item && at != items_.end() ? int(at - items_.begin()) : -1;
}

void RegisterView::SetRows(const std::vector<viewer::DetailRow> &rows)
{
    if (!Tree)
        return;
    if (keysOf(rows) != keysOf(rows_) || items_.size() != rows.size()) {
        rebuild(rows);
        return;
    }
    // The same layout read again: new texts in place, so that what is open,
    // selected and scrolled to stays as the user left it.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text == rows_[i].text)
            continue;
        std::wstring text = widen(rows[i].text);
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = items_[i];
        item.pszText = text.data();
        SendMessageW(Tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    rows_ = rows;
}

void RegisterView::rebuild(const std::vector<viewer::DetailRow> &rows)
{
    // What was open and selected, by place, to be found again in the new rows.
    const std::vector<RowKey> oldKeys = keysOf(rows_);
    std::set<RowKey> expanded;
    for (size_t i = 0; i < items_.size(); ++i)
        if (SendMessageW(Tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(items_[i]), TVIS_EXPANDED) & TVIS_EXPANDED)
            expanded.insert(oldKeys[i]);
    const int selected = SelectedRow();
    const RowKey selectedKey = selected >= 0 ? oldKeys[size_t(selected)] : RowKey{-1, 0, 0, 0};
    const bool first = rows_.empty();

    selecting_ = true;
    SendMessageW(Tree, WM_SETREDRAW, FALSE, 0);
    SendMessageW(Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    rows_ = rows;
    items_.clear();
    std::vector<HTREEITEM> parents;   // the last item at each depth
    for (const viewer::DetailRow &row : rows_) {
        std::wstring text = widen(row.text);
        TVINSERTSTRUCTW insert{};
        const size_t depth = size_t(std::max(row.depth, 0));
        insert.hParent = depth > 0 && depth <= parents.size() ? parents[depth - 1] : TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = text.data();
        const auto item = reinterpret_cast<HTREEITEM>(
            SendMessageW(Tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        items_.push_back(item);
        parents.resize(std::min(depth, parents.size()));
        parents.push_back(item);
    }
    // The structures open, their registers closed, the first time; then as the user left them.
    const std::vector<RowKey> keys = keysOf(rows_);
    for (size_t i = 0; i < items_.size(); ++i)
        if (first ? rows_[i].depth == 0 : expanded.count(keys[i]) > 0)
            SendMessageW(Tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items_[i]));
    SendMessageW(Tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Tree, nullptr, TRUE);
    if (selected >= 0) {
        const auto at = std::find(keys.begin(), keys.end(), selectedKey);
        if (at != keys.end())
            select(int(at - keys.begin()));
    }
    selecting_ = false;
}

void RegisterView::SelectOffset(unsigned offset)
{
    if (!Tree)
        return;
    const int selected = SelectedRow();
    if (selected >= 0 && covers(rows_[size_t(selected)], offset))
        return;
    int found = -1;
    for (size_t i = 0; i < rows_.size() && found < 0; ++i)
        if (rows_[i].depth == 1 && covers(rows_[i], offset))
            found = int(i);
    select(found);
}

void RegisterView::select(int row)
{
    const bool was = selecting_;
    selecting_ = true;
    const auto item = row >= 0 ? items_[size_t(row)] : nullptr;
    SendMessageW(Tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    if (item)
        SendMessageW(Tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    selecting_ = was;
}

void RegisterView::copy()
{
    if (!CopyText)
        return;
    copyToClipboard(Handle, withCrLf(CopyText()));
}

LRESULT RegisterView::notify(NMHDR *header)
{
    if (header->hwndFrom != Tree)
        return 0;
    if (header->code == TVN_SELCHANGEDW) {
        const auto *change = reinterpret_cast<NMTREEVIEWW *>(header);
        const int row = SelectedRow();
        if (!selecting_ && change->action != TVC_UNKNOWN && row >= 0 && OnSelectOffset) {
            const viewer::DetailRow &r = rows_[size_t(row)];
            if (r.width != 0)
                OnSelectOffset(r.offset);
        }
        return 0;
    }
    if (header->code == TVN_KEYDOWN) {
        const auto *key = reinterpret_cast<NMTVKEYDOWN *>(header);
        if (key->wVKey == 'C' && GetKeyState(VK_CONTROL) < 0) {
            copy();
            return 1;   // no incremental search for the letter
        }
    }
    return 0;
}

LRESULT RegisterView::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        if (Tree)
            MoveWindow(Tree, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_SETFOCUS:
        if (Tree)
            SetFocus(Tree);
        return 0;
    case WM_NOTIFY:
        return notify(reinterpret_cast<NMHDR *>(lParam));
    case WM_DPICHANGED: {
        setFont(LOWORD(wParam));
        const RECT *r = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(Handle, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_NCDESTROY:
        Tree = nullptr;
        rows_.clear();
        items_.clear();
        break;
    }
    return DefWindowProcW(Handle, msg, wParam, lParam);
}
