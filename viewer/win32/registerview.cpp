// The register view: a tree control in a window of its own, filled from the decoder's rows.
#include "registerview.h"
#include "dpi.h"
#include "windowproc.h"

#include "registerviewmodel.h"

#include <algorithm>
#include <commctrl.h>
#include <optional>

#include "wintext.h"

namespace {

namespace model = viewer::registerview;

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

// Beside `owner`, where the model puts the view, within the work area of its monitor.
RECT besideOwner(HWND owner)
{
    RECT form;
    GetWindowRect(owner, &form);
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    const model::Frame place = model::placeBeside({form.left, form.top, form.right - form.left, form.bottom - form.top},
                                                  {work.left, work.top, work.right - work.left, work.bottom - work.top},
                                                  dpi::ofWindow(owner));
    return {place.left, place.top, place.left + place.width, place.top + place.height};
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
                               TVS_SHOWSELALWAYS | TVS_INFOTIP,
                           0, 0, client.right, client.bottom, Handle, nullptr, instance, nullptr);
    SendMessageW(Tree, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // LBS_WANTKEYBOARDINPUT: its keys come here first, so that Ctrl+C copies the log.
    Log = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT |
                              LBS_WANTKEYBOARDINPUT | LBS_NOTIFY,
                          0, 0, 0, 0, Handle, nullptr, instance, nullptr);
    SendMessageW(Log, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    layOut(client.right, client.bottom);
    rows_.clear();
    items_.clear();
    marked_.clear();
    ShowWindow(Handle, SW_SHOWNORMAL);
    SetFocus(Tree);
}

void RegisterView::setFont(int dpi)
{
    HFONT old = font_;
    font_ = CreateFontW(dpi::scaled(-11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        L"MS Sans Serif");
    // Both children use it: neither may keep the one deleted below.
    for (HWND child : {Tree, Log})
        if (child)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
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

void RegisterView::layOut(int width, int height)
{
    // The tree over three quarters, the log under it.
    const int treeHeight = height * 3 / 4;
    if (Tree)
        MoveWindow(Tree, 0, 0, width, treeHeight, TRUE);
    if (Log)
        MoveWindow(Log, 0, treeHeight, width, height - treeHeight, TRUE);
}

void RegisterView::SetLog(const std::vector<std::string> &lines)
{
    if (!Log)
        return;
    SendMessageW(Log, WM_SETREDRAW, FALSE, 0);
    SendMessageW(Log, LB_RESETCONTENT, 0, 0);
    int widest = 0;
    HDC dc = GetDC(Log);
    HGDIOBJ old = SelectObject(dc, font_);
    for (const std::string &line : lines) {
        const std::wstring text = widen(line);
        SendMessageW(Log, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        widest = std::max(widest, int(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(Log, dc);
    SendMessageW(Log, LB_SETHORIZONTALEXTENT, WPARAM(widest + 8), 0);
    SendMessageW(Log, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Log, nullptr, TRUE);
}

void RegisterView::SetRows(const std::vector<viewer::DetailRow> &rows, unsigned gridOffset, const std::vector<bool> &marked)
{
    if (!Tree)
        return;
    const bool remark = marked != marked_;
    marked_ = marked;
    if (rows_.empty() || !model::sameLayout(rows_, rows) || items_.size() != rows.size()) {
        rebuild(rows, gridOffset);
        return;
    }
    if (remark)
        InvalidateRect(Tree, nullptr, FALSE);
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

void RegisterView::rebuild(const std::vector<viewer::DetailRow> &rows, unsigned gridOffset)
{
    model::ViewState was{SelectedRow(), {}};
    for (HTREEITEM item : items_)
        was.open.push_back((SendMessageW(Tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
                            TVIS_EXPANDED) != 0);
    const model::ViewState state = model::stateFor(rows_, was, rows, gridOffset);

    selecting_ = true;
    SendMessageW(Tree, WM_SETREDRAW, FALSE, 0);
    SendMessageW(Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    rows_ = rows;
    items_.clear();
    const std::vector<int> parents = model::parentsOf(rows_);
    for (size_t i = 0; i < rows_.size(); ++i) {
        std::wstring text = widen(rows_[i].text);
        TVINSERTSTRUCTW insert{};
        insert.hParent = parents[i] < 0 ? TVI_ROOT : items_[size_t(parents[i])];
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = text.data();
        items_.push_back(reinterpret_cast<HTREEITEM>(
            SendMessageW(Tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert))));
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (state.open[i])
            SendMessageW(Tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items_[i]));
    SendMessageW(Tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Tree, nullptr, TRUE);
    select(state.current);
    selecting_ = false;
}

void RegisterView::SelectOffset(unsigned offset)
{
    // The grid following a row the user chose must not move that row (a
    // field, a structure) to its register.
    if (!Tree || choosing_)
        return;
    select(model::rowForOffset(rows_, SelectedRow(), offset));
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
            // A chain's stop stands for no bytes, and the grid has no extended space.
            if (const std::optional<unsigned> offset = model::gridOffsetOf(rows_[size_t(row)])) {
                choosing_ = true;
                OnSelectOffset(*offset);
                choosing_ = false;
            }
        }
        return 0;
    }
    if (header->code == NM_CUSTOMDRAW) {
        // The selected row in the highlight colours also while the focus is
        // in the grid, as Qt draws it: the system's own unfocused selection
        // (the button face's grey on white) is all but invisible.
        auto *draw = reinterpret_cast<NMTVCUSTOMDRAW *>(header);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT)
            return CDRF_DODEFAULT;
        const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        const bool selected = item == reinterpret_cast<HTREEITEM>(SendMessageW(Tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (selected && GetFocus() != Tree) {
            draw->clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
            draw->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
        } else if (!selected) {
            // A row a comparison changed, in the colour the grid marks a changed byte with.
            const auto at = std::find(items_.begin(), items_.end(), item);
            const size_t row = size_t(at - items_.begin());
            if (at != items_.end() && row < marked_.size() && marked_[row])
                draw->clrText = GetSysColor(COLOR_HIGHLIGHT);
        }
        return CDRF_DODEFAULT;
    }
    if (header->code == TVN_GETINFOTIPW) {
        // The whole of a row the narrow view cuts off.
        auto *tip = reinterpret_cast<NMTVGETINFOTIPW *>(header);
        const auto at = std::find(items_.begin(), items_.end(), tip->hItem);
        if (at != items_.end() && tip->pszText && tip->cchTextMax > 0) {
            const std::wstring text = widen(rows_[size_t(at - items_.begin())].text);
            lstrcpynW(tip->pszText, text.c_str(), tip->cchTextMax);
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
        layOut(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_VKEYTOITEM:
        if (reinterpret_cast<HWND>(lParam) == Log && LOWORD(wParam) == 'C' && GetKeyState(VK_CONTROL) < 0) {
            if (CopyLogText)
                copyToClipboard(Handle, withCrLf(CopyLogText()));
            return -2;   // done: the list box does nothing more with the key
        }
        return -1;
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
        Log = nullptr;
        rows_.clear();
        items_.clear();
        marked_.clear();
        break;
    }
    return DefWindowProcW(Handle, msg, wParam, lParam);
}
