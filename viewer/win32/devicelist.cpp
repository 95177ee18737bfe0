// The device list dialog: a modal dialog from an in-memory template, its controls made on WM_INITDIALOG.
#include "devicelist.h"

#include "commandtext.h"
#include "dpi.h"
#include "menutable.h"
#include "wintext.h"

#include <commctrl.h>

namespace {

constexpr UINT StartScan = WM_APP;

// The list's column widths, in the core's column order.
constexpr int ColumnWidths[viewer::DeviceListColumns] = {70, 80, 50, 150, 200, 150};

// An empty dialog box: its controls are made in WM_INITDIALOG, in pixels.
std::vector<WORD> dialogTemplate()
{
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD));
    auto *d = reinterpret_cast<DLGTEMPLATE *>(t.data());
    d->style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    d->cx = 420;
    d->cy = 240;
    t.push_back(0);   // no menu
    t.push_back(0);   // the dialog class
    for (wchar_t c : widen(viewer::menu::DeviceListTitle))
        t.push_back(WORD(c));
    t.push_back(0);
    t.push_back(8);   // point size
    for (const wchar_t *c = L"MS Shell Dlg"; *c; ++c)
        t.push_back(WORD(*c));
    t.push_back(0);
    return t;
}

}  // namespace

bool DeviceListDialog::Execute(HWND owner, HINSTANCE instance, const viewer::PciIds &ids)
{
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    ids_ = &ids;
    instance_ = instance;
    found_.clear();
    rows_.clear();
    shown_.clear();
    cancelled_ = scanning_ = false;
    const std::vector<WORD> t = dialogTemplate();
    const INT_PTR result = DialogBoxIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE *>(t.data()), owner,
                                                   DialogProc, reinterpret_cast<LPARAM>(this));
    Handle = nullptr;
    return result == IDOK;
}

void DeviceListDialog::Cancel()
{
    if (Handle)
        SendMessageW(Handle, WM_COMMAND, IDCANCEL, 0);
}

INT_PTR CALLBACK DeviceListDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        reinterpret_cast<DeviceListDialog *>(lParam)->Handle = hwnd;
    }
    auto *self = reinterpret_cast<DeviceListDialog *>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return self ? self->handle(msg, wParam, lParam) : FALSE;
}

// Up, Down, Page Up and Page Down in the filter move through the list, so
// that typing, an arrow and Enter choose a function without the mouse.
LRESULT CALLBACK DeviceListDialog::FilterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<DeviceListDialog *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT))
        return SendMessageW(self->list_, msg, wParam, lParam);
    return CallWindowProcW(self->filterDefault_, hwnd, msg, wParam, lParam);
}

INT_PTR DeviceListDialog::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        create();
        PostMessageW(Handle, StartScan, 0, 0);
        return FALSE;   // create() put the focus in the filter
    case StartScan:
        // The dialog would show only once its loop is idle, after the scan.
        ShowWindow(Handle, SW_SHOW);
        UpdateWindow(Handle);
        scan();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            choose();
            return TRUE;
        case IDCANCEL:
            cancelled_ = true;
            EndDialog(Handle, IDCANCEL);
            return TRUE;
        case FilterId:
            if (HIWORD(wParam) == EN_CHANGE && !scanning_)
                fill();
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        const auto *header = reinterpret_cast<const NMHDR *>(lParam);
        if (header->idFrom == UINT_PTR(ListId) && header->code == NM_DBLCLK &&
            reinterpret_cast<const NMITEMACTIVATE *>(lParam)->iItem >= 0)
            choose();
        return TRUE;
    }
    }
    return FALSE;
}

void DeviceListDialog::create()
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(Handle, WM_GETFONT, 0, 0));
    RECT client;
    GetClientRect(Handle, &client);
    // Pixels at 96 DPI, scaled to the dialog's; its template scales with its font.
    const int dpi = dpi::ofWindow(Handle);
    auto px = [dpi](int pixels) { return dpi::scaled(pixels, dpi); };
    const int w = client.right, h = client.bottom, m = px(8), row = px(24);
    auto make = [&](const wchar_t *cls, const wchar_t *text, DWORD style, DWORD ex, int x, int y, int cx, int cy,
                    int id) {
        HWND hwnd = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, Handle,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return hwnd;
    };
    make(L"STATIC", L"筛选:", SS_LEFT, 0, m, m + px(4), px(40), row - px(4), -1);
    filter_ = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, m + px(44), m, px(260), row - px(2),
                   FilterId);
    list_ = make(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE,
                 m, m + row + px(4), w - 2 * m, h - 3 * m - 2 * row - px(4), ListId);
    const int bottom = h - m - row;
    progress_ = make(PROGRESS_CLASSW, L"", 0, 0, m, bottom + px(4), px(200), row - px(8), ProgressId);
    SendMessageW(progress_, PBM_SETRANGE32, 0, 256);
    ShowWindow(progress_, SW_HIDE);
    status_ = make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 0, m + px(208), bottom + px(4),
                   w - 2 * m - px(208) - px(170), row - px(6), StatusId);
    make(L"BUTTON", L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, w - m - px(165), bottom, px(80), row, IDOK);
    make(L"BUTTON", L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, w - m - px(80), bottom, px(80), row, IDCANCEL);

    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < viewer::DeviceListColumns; ++i) {
        const std::wstring heading = widen(viewer::DeviceListHeadings[size_t(i)]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t *>(heading.c_str());
        column.cx = px(ColumnWidths[i]);
        ListView_InsertColumn(list_, i, &column);
    }
    SetWindowLongPtrW(filter_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    filterDefault_ =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(filter_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FilterProc)));
    SetFocus(filter_);
}

void DeviceListDialog::scan()
{
    scanning_ = true;
    const DWORD start = GetTickCount();
    found_ = viewer::scanBus([&](int busesDone) {
        // Longer than this and a scan shows its progress and takes Esc or Cancel meanwhile.
        if (GetTickCount() - start < DWORD(viewer::menu::ScanProgressDelayMs))
            return !cancelled_;
        if (!IsWindowVisible(progress_)) {
            ShowWindow(progress_, SW_SHOW);
            SetWindowTextW(status_, widen(viewer::menu::ScanProgressText).c_str());
        }
        SendMessageW(progress_, PBM_SETPOS, WPARAM(busesDone), 0);
        // The dialog stays alive meanwhile: Esc, Cancel and closing the window end the scan.
        MSG msg;
        while (!cancelled_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam));
                cancelled_ = true;
                EndDialog(Handle, IDCANCEL);
                break;
            }
            if (!IsDialogMessageW(Handle, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        return !cancelled_;
    });
    scanning_ = false;
    if (cancelled_)
        return;
    ShowWindow(progress_, SW_HIDE);
    // Named once: each key typed in the filter only matches again.
    for (const viewer::PciFunction &fn : found_)
        rows_.push_back(viewer::deviceListRow(fn, *ids_));
    fill();
}

void DeviceListDialog::fill()
{
    const int length = GetWindowTextLengthW(filter_);
    std::wstring typed(size_t(length) + 1, L'\0');
    typed.resize(size_t(GetWindowTextW(filter_, typed.data(), length + 1)));
    const std::string wanted = toUtf8(typed);
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list_);
    shown_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const viewer::DeviceListRow &row = rows_[i];
        if (!viewer::rowMatches(row, wanted))
            continue;
        std::vector<std::wstring> texts;
        for (const std::string &text : row)
            texts.push_back(widen(text));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = int(shown_.size());
        item.pszText = const_cast<wchar_t *>(texts[0].c_str());
        const int at = ListView_InsertItem(list_, &item);
        for (int c = 1; c < int(texts.size()); ++c)
            ListView_SetItemText(list_, at, c, const_cast<wchar_t *>(texts[size_t(c)].c_str()));
        shown_.push_back(i);
    }
    // The first match is chosen until the user picks another, so Enter takes it.
    if (!shown_.empty())
        ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
    SetWindowTextW(status_, widen(viewer::menu::deviceCountText(shown_.size(), found_.size())).c_str());
}

void DeviceListDialog::choose()
{
    const int selected = scanning_ ? -1 : ListView_GetNextItem(list_, -1, LVNI_SELECTED);
    if (selected < 0 || size_t(selected) >= shown_.size()) {
        MessageBeep(MB_OK);
        return;
    }
    Chosen = found_[shown_[size_t(selected)]];
    EndDialog(Handle, IDOK);
}
