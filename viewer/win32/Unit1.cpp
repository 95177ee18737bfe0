// Module Unit1: the main window, built from the stored layout, and its handlers.
#include "Unit1.h"
#include "windowproc.h"
#include "wintext.h"

#include "abouttext.h"
#include "commandtext.h"
#include "comparefile.h"
#include "conversion.h"
#include "dumptext.h"
#include "lspci.h"
#include "formlayout.h"
#include "menutable.h"
#include "registerviewmodel.h"
#include "savefile_win32.h"
#include "portdrivernote.h"
#include "version.h"

#include <algorithm>
#include <commdlg.h>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <vector>

TForm1 *Form1 = nullptr;

namespace form = viewer::form;

namespace {

constexpr const wchar_t *FormClass = L"TForm1";
WNDPROC groupBoxDefault = nullptr, buttonDefault = nullptr;

HFONT makeFont(int height)
{
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

std::wstring programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// The database reader opens narrow paths, which on Windows are in the ANSI
// code page: a folder name that page cannot spell goes by its short name.
std::string narrowPath(const std::wstring &path)
{
    auto toAnsi = [](const std::wstring &wide, bool &lossy) {
        BOOL defaulted = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, &defaulted);
        std::string text(size_t(std::max(n, 1)), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), n, nullptr, &defaulted);
        text.resize(text.size() - 1);
        lossy = defaulted;
        return text;
    };
    bool lossy = false;
    std::string ansi = toAnsi(path, lossy);
    if (lossy) {
        std::wstring shortPath(32768, L'\0');
        shortPath.resize(GetShortPathNameW(path.c_str(), shortPath.data(), DWORD(shortPath.size())));
        if (!shortPath.empty())
            ansi = toAnsi(shortPath, lossy);
    }
    return ansi;
}

int commandId(viewer::menu::Command command)
{
    using viewer::menu::Command;
    switch (command) {
    case Command::DeviceList: return TForm1::DeviceListId;
    case Command::CopyTable: return TForm1::CopyTableId;
    case Command::SaveTable: return TForm1::SaveTableId;
    case Command::RegisterView: return TForm1::RegisterDetailsId;
    case Command::AutoRefresh: return TForm1::AutoRefreshId;
    case Command::Exit: return TForm1::ExitId;
    case Command::About: return TForm1::AboutId;
    case Command::CompareFile: return TForm1::CompareFileId;
    }
    return 0;
}

std::wstring windowText(HWND hwnd)
{
    std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return text;
}

// UTF-16 either way: wchar_t is 16 bits wide on Windows.
// The table dialogs' filters: "Name (pattern)\0pattern\0" each, then an empty one.
std::wstring tableFileFilters()
{
    std::wstring filters;
    for (const viewer::FileFilter &filter : viewer::SaveFilters)
        filters += widen(filter.label()) + L'\0' + widen(filter.pattern) + L'\0';
    return filters + L'\0';
}

const wchar_t *wide(const char16_t *text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return reinterpret_cast<const wchar_t *>(text);
}

}  // namespace

TForm1::TForm1()
{
    StringGrid1.Cells = &Table;
    StringGrid1.OnSelectCell = [this](int ACol, int ARow, bool &CanSelect) {
        StringGrid1SelectCell(&StringGrid1, ACol, ARow, CanSelect);
    };
    StringGrid1.OnEnter = [this] { scrollInView(StringGrid1.Handle); };
    // Before the first read there is nothing to describe.
    StringGrid1.Tip.Describe = [this](unsigned offset) {
        return Table.everRead() ? widen(viewer::cellToolTip(viewer::describeOffset(decoded(), offset),
                                                            Table.oldValue(int(offset))))
                                : std::wstring();
    };
    // The corner speaks only of a table that cannot be a function's own.
    StringGrid1.Tip.DescribeCorner = [this] {
        return driverSilent() ? widen(viewer::PortDriverSilentText) : std::wstring();
    };
    // A row chosen in the register view becomes the grid's current cell as a click makes it.
    RegisterView1.OnSelectOffset = [this](unsigned offset) {
        if (offset < 256)
            StringGrid1.SelectCell(viewer::grid::cellOf(offset));
    };
    RegisterView1.CopyLogText = [this] { return widen(Log.text()); };
    RegisterView1.CopyText = [this] {
        const viewer::ConfigBytes &bytes = Table.bytes();
        return widen(viewer::registerViewCopyText(Table.shownFunction(), bytes.data(), bytes.size(), Ids()));
    };
    Timer1.Owner = this;   // stored disabled, 1000 ms; its handler is bound while auto refresh is on
    PciIdsPath = programFolder() + L"pci.ids";
}

TForm1::~TForm1()
{
    if (Handle)
        DestroyWindow(Handle);   // takes the menu and the child windows with it
    DeleteObject(windowFont_);
    DeleteObject(fieldFont_);
    if (shortcuts_)
        DestroyAcceleratorTable(shortcuts_);
}

void TForm1::RegisterClass(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = objectWindowProc<TForm1, &TForm1::handle>;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = FormClass;
    RegisterClassExW(&wc);
}

// The layout has two font heights: the window's and the inputs' own.
HFONT TForm1::fontFor(const form::Component &c) const
{
    return c.fontHeight == form::Form1.fontHeight ? windowFont_ : fieldFont_;
}

std::vector<std::pair<HWND, const form::Component *>> TForm1::components() const
{
    return {{GroupBox2, &form::GroupBox2}, {StringGrid1.Handle, &form::StringGrid1}, {GroupBox1, &form::GroupBox1},
            {Label1, &form::Label1},       {Label2, &form::Label2},                   {Label3, &form::Label3},
            {Edit1, &form::Edit1},         {Edit2, &form::Edit2},                     {Edit3, &form::Edit3},
            {Button1, &form::Button1}};
}

void TForm1::CreateHandle(HWND owner, HINSTANCE instance)
{
    // The items from the core's table, the shortcut after a tab as the
    // system shows it; the accelerator table below makes the keys work.
    N1 = CreatePopupMenu();
    N2 = CreatePopupMenu();
    std::vector<ACCEL> keys;
    for (const viewer::menu::Item &item : viewer::menu::Items) {
        HMENU menu = item.menu == viewer::menu::Menu::File ? N1 : N2;
        if (item.separatorBefore)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        const UINT state = (item.needsTable ? MF_GRAYED : 0) | (item.checkable ? MF_UNCHECKED : 0);
        AppendMenuW(menu, MF_STRING | state, UINT_PTR(commandId(item.command)),
                    widen(viewer::menu::captionWithShortcut(item)).c_str());
        if (item.ctrlKey)
            keys.push_back({FCONTROL | FVIRTKEY, WORD(item.ctrlKey), WORD(commandId(item.command))});
    }
    MainMenu1 = CreateMenu();
    AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(N1), wide(form::N1Caption));
    AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(N2), wide(form::N2Caption));
    shortcuts_ = CreateAcceleratorTableW(keys.data(), int(keys.size()));

    const form::Component &f = form::Form1;
    Handle = CreateWindowExW(0, FormClass, wide(f.caption), WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS, f.left, f.top,
                             f.width, f.height, owner, MainMenu1, instance, this);
    // The stored layout is for 96 DPI; the window has the DPI of the monitor it opened on.
    dpi_ = dpi::ofWindow(Handle);
    if (dpi_ != dpi::Layout)
        SetWindowPos(Handle, nullptr, scaled(f.left), scaled(f.top), scaled(f.width), scaled(f.height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    windowFont_ = makeFont(scaled(form::Form1.fontHeight));
    fieldFont_ = makeFont(scaled(form::Edit1.fontHeight));
    auto child = [&](const wchar_t *cls, const form::Component &c, DWORD style, DWORD exStyle, HWND parent, int id) {
        HWND hwnd = CreateWindowExW(exStyle, cls, wide(c.caption), WS_CHILD | WS_VISIBLE | style, scaled(c.left),
                                    scaled(c.top), scaled(c.width), scaled(c.height), parent,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(c)), FALSE);
        return hwnd;
    };

    // Creation order is the tab order: the grid's box first, then the inputs' box.
    // The boxes hand focus on to their children and pass their notifications up.
    const DWORD boxStyle = BS_GROUPBOX;
    const DWORD boxEx = WS_EX_CONTROLPARENT;
    GroupBox2 = child(L"BUTTON", form::GroupBox2, boxStyle, boxEx, Handle, 0);
    const form::Component &g = form::StringGrid1;
    StringGrid1.SetDpi(dpi_);
    StringGrid1.Create(GroupBox2, scaled(g.left), scaled(g.top), scaled(g.width), scaled(g.height), GridId, instance);
    SendMessageW(StringGrid1.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(g)), FALSE);

    GroupBox1 = child(L"BUTTON", form::GroupBox1, boxStyle, boxEx, Handle, 0);
    const DWORD labelStyle = SS_LEFT | SS_NOPREFIX;
    Label1 = child(L"STATIC", form::Label1, labelStyle, 0, GroupBox1, -1);
    Label2 = child(L"STATIC", form::Label2, labelStyle, 0, GroupBox1, -1);
    Label3 = child(L"STATIC", form::Label3, labelStyle, 0, GroupBox1, -1);
    const DWORD editStyle = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
    const DWORD editEx = WS_EX_CLIENTEDGE;
    Edit1 = child(L"EDIT", form::Edit1, editStyle, editEx, GroupBox1, Edit1Id);
    Edit2 = child(L"EDIT", form::Edit2, editStyle, editEx, GroupBox1, Edit2Id);
    Edit3 = child(L"EDIT", form::Edit3, editStyle, editEx, GroupBox1, Edit3Id);
    // The fields have no length limit of their own: the system's default would
    // silently cut a long paste, and the error box must show the text whole.
    for (HWND edit : {Edit1, Edit2, Edit3})
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    // BS_NOTIFY: the button becomes the default button only while it has the focus.
    Button1 = child(L"BUTTON", form::Button1, WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, GroupBox1, Button1Id);

    for (HWND box : {GroupBox1, GroupBox2})
        groupBoxDefault = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GroupBoxProc)));
    buttonDefault = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Button1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProc)));

    lastFocus_ = StringGrid1.Handle;   // the first control in tab order starts with the focus
}

// --- Event handlers -------------------------------------------------------

void TForm1::FormCreate(TForm1 *)
{
    Table.writeLabels();
    Timer1.SetEnabled(true);
}

void TForm1::Button1Click(HWND)
{
    Table.refresh<wchar_t>(windowText(Edit1), windowText(Edit2), windowText(Edit3));
    InvalidateRect(StringGrid1.Handle, nullptr, FALSE);
    bytesRead();
}

void TForm1::StringGrid1SelectCell(RegisterGrid *, int ACol, int ARow, bool &)
{
    Table.selectCell(ACol, ARow);
    RegisterView1.SelectOffset(viewer::grid::offsetOf({ACol, ARow}));
}

void TForm1::Timer1Timer(TForm1 *)
{
    // Nothing is read behind a box or the device list, nor while the window
    // is minimised: nobody sees the grid then, and the next tick after reads
    // afresh. A tick never opens a box of its own.
    if (!autoRefresh_ || !IsWindowEnabled(Handle) || !IsWindowVisible(Handle) || IsIconic(Handle) ||
        IsIconic(Application.Handle))
        return;
    const viewer::ConfigBytes before = Table.bytes();
    Table.reread();
    InvalidateRect(StringGrid1.Handle, nullptr, FALSE);
    bytesRead();
    const viewer::FunctionChanges changes =
        viewer::compareFunction(before.data(), before.size(), Table.bytes().data(), Table.bytes().size());
    if (!changes.registers.empty()) {
        Log.add(viewer::ChangeLog::timeText(std::time(nullptr)), changes);
        if (RegisterView1.IsOpen())
            RegisterView1.SetLog(Log.lines());
    }
}

void TForm1::DeviceListClick()
{
    if (DeviceList.Handle) {   // already open: a second Ctrl+D brings it forward
        SetForegroundWindow(DeviceList.Handle);
        return;
    }
    if (!DeviceList.Execute(Handle, Application.Instance, Ids())) {
        if (closeAfterDialog_)
            PostMessageW(Handle, WM_CLOSE, 0, 0);
        return;
    }
    // Numbers the conversion reads back as they are, then FRESH's own
    // handler and error path. The focus stays where the window's activation
    // put it back, where it was before Ctrl+D, as after any modal box: a
    // BM_CLICK would move it to FRESH.
    const viewer::PciFunction &fn = DeviceList.Chosen;
    SetWindowTextW(Edit1, std::to_wstring(fn.bus).c_str());
    SetWindowTextW(Edit2, std::to_wstring(fn.device).c_str());
    SetWindowTextW(Edit3, std::to_wstring(fn.function).c_str());
    // Each number selected, as a Tab into its field selects it: typing in
    // the field that has the focus replaces the number, not adds to it.
    for (HWND edit : {Edit1, Edit2, Edit3})
        SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(Handle, WM_COMMAND, MAKEWPARAM(Button1Id, BN_CLICKED), reinterpret_cast<LPARAM>(Button1));
}

std::wstring TForm1::tableText()
{
    return withCrLf(widen(viewer::dumpText(Table.shownFunction(), Table.bytes(), Ids())));
}

void TForm1::CopyTableClick()
{
    if (!Table.hasTable())
        return;
    copyToClipboard(Handle, tableText());
}

void TForm1::SaveTableClick()
{
    if (!Table.hasTable())
        return;
    wchar_t file[32768] = {};
    const std::wstring name = widen(viewer::defaultFileName(Table.shownFunction()));
    std::copy(name.begin(), name.end(), file);
    const std::wstring filters = tableFileFilters();
    const std::wstring extension = widen(viewer::DefaultExtension);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Handle;
    dialog.lpstrFilter = filters.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = DWORD(std::size(file));
    dialog.lpstrDefExt = extension.c_str();
    const std::wstring title = widen(viewer::menu::SaveDialogTitle);
    dialog.lpstrTitle = title.c_str();
    // OFN_NODEREFERENCELINKS: the name is saved as it stands, a link there is refused, not followed.
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   OFN_NODEREFERENCELINKS;
    if (GetSaveFileNameW(&dialog))   // false when cancelled: nothing to do
        SaveTable(file);
}

bool TForm1::SaveTable(const std::wstring &path)
{
    const std::wstring failure = SaveTextFile(path, toUtf8(tableText()));
    if (failure.empty())
        return true;
    // With the full stop any error box's text gets, as the Qt window shows it.
    Application.ShowException(viewer::errorDisplayText(widen(viewer::saveFailureText(toUtf8(path), toUtf8(failure)))));
    return false;
}

void TForm1::AutoRefreshClick()
{
    autoRefresh_ = !autoRefresh_;
    CheckMenuItem(N1, AutoRefreshId, autoRefresh_ ? MF_CHECKED : MF_UNCHECKED);
    // With a handler bound, the enabled Timer1 arms its system timer; without, it stops.
    Timer1.SetOnTimer(autoRefresh_ ? [](TForm1 *form) { form->Timer1Timer(form); } : FormTimer::Handler(nullptr));
}

void TForm1::ExitClick()
{
    PostMessageW(Handle, WM_SYSCOMMAND, SC_CLOSE, 0);   // the close box's own path
}

void TForm1::AboutClick()
{
    HMODULE ports = GetModuleHandleW(L"dlportio.dll");
    wchar_t dll[MAX_PATH] = L"dlportio.dll";
    if (ports)
        GetModuleFileNameW(ports, dll, MAX_PATH);
    // The test build's stand-in exports more than the driver's two operations.
    const std::wstring method =
        ports && GetProcAddress(ports, "SimulatedPortAccesses")
            ? L"from a simulated host bridge (the test stand-in " + std::wstring(dll) + L"); no real port is touched"
            : L"through the Windows port driver's library " + std::wstring(dll) +
                  L", with I/O cycles to ports 0xCF8 and 0xCFC-0xCFF";
    std::wstring text = widen(viewer::aboutText(PCIVIEW_VERSION_TEXT, toUtf8(method), Ids(), toUtf8(PciIdsPath)));
    if (driverSilent())
        text += L"\n\n" + widen(viewer::PortDriverSilentText);
    MessageBoxW(Handle, text.c_str(), widen(viewer::menu::item(viewer::menu::Command::About).caption).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

void TForm1::RegisterDetailsClick()
{
    if (!Table.hasTable())
        return;
    const bool opening = !RegisterView1.IsOpen();
    RegisterView1.Show(Handle, Application.Instance);
    if (opening)
        showDetails();
}

void TForm1::bytesRead()
{
    Log.follow(Table.shownFunction().slot());
    decoded_.reset();
    if (RegisterView1.IsOpen())
        showDetails();
    StringGrid1.Tip.Refresh();
}

const viewer::DecodedFunction &TForm1::decoded()
{
    if (!decoded_)
        decoded_ = viewer::decodeFunction(Table.bytes().data(), Table.bytes().size(), nullptr, &Ids());
    return *decoded_;
}

void TForm1::showDetails()
{
    SetWindowTextW(RegisterView1.Handle, widen(viewer::registerViewTitle(Table.shownFunction().slot())).c_str());
    // The port library cannot reach extended space (it has no memory
    // access): a row says so rather than leave it out.
    std::vector<viewer::DetailRow> rows = viewer::registerview::rows(decoded(), false);
    // Above the decode of the 00s, which stands for no function.
    if (driverSilent())
        rows.insert(rows.begin(), {0, viewer::PortDriverSilentText, 0, 0});
    std::vector<bool> marked;
    if (Table.comparing()) {
        const std::vector<uint8_t> &file = Table.comparedWith();
        viewer::ComparedRows compared = viewer::comparedRows(
            std::move(rows), viewer::compareFunction(file.data(), file.size(), Table.bytes().data(), Table.bytes().size()));
        rows = std::move(compared.rows);
        marked = std::move(compared.marked);
    }
    RegisterView1.SetRows(rows, viewer::grid::offsetOf(StringGrid1.Current()), marked);
    RegisterView1.SetLog(Log.lines());
}

void TForm1::CompareFileClick()
{
    if (!Table.hasTable())
        return;
    wchar_t file[32768] = {};
    const std::wstring filters = tableFileFilters();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Handle;
    dialog.lpstrFilter = filters.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = DWORD(std::size(file));
    const std::wstring title = widen(viewer::menu::CompareDialogTitle);
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (GetOpenFileNameW(&dialog)) {
        CompareWithFile(file);
    } else if (Table.comparing()) {
        // Chosen again and cancelled: the user is done comparing.
        Table.endComparison();
        comparisonChanged();
    }
}

bool TForm1::CompareWithFile(const std::wstring &path)
{
    const viewer::PciFunction &fn = Table.shownFunction();
    viewer::CompareSide side = viewer::loadCompareSide(narrowPath(path), fn.bus, fn.device, fn.function);
    if (!side.ok()) {
        Application.ShowException(
            viewer::errorDisplayText(widen(viewer::compareFailureText(toUtf8(path), side.failure))));
        return false;
    }
    Table.compareWith(std::move(side.bytes));
    comparisonChanged();
    return true;
}

void TForm1::comparisonChanged()
{
    InvalidateRect(StringGrid1.Handle, nullptr, FALSE);
    if (RegisterView1.IsOpen())
        showDetails();
    StringGrid1.Tip.Refresh();
}

bool TForm1::driverSilent() const
{
    return Table.everRead() && viewer::portDriverSilent(Table.bytes());
}

const viewer::PciIds &TForm1::Ids()
{
    // Read again while missing, and when PciIdsPath names another file.
    const std::string path = narrowPath(PciIdsPath);
    if (!ids_.loaded() || ids_.path() != path)
        ids_ = viewer::PciIds::load(path);
    return ids_;
}

bool TForm1::TranslateShortcut(MSG &msg)
{
    if (!Handle || !shortcuts_ || (msg.hwnd != Handle && !IsChild(Handle, msg.hwnd)))
        return false;
    // Copy's shortcut only from the grid: in an edit it is the edit's own
    // copy, and elsewhere it does nothing.
    const char gridOnly = viewer::menu::item(viewer::menu::Command::CopyTable).ctrlKey;
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == WPARAM(gridOnly) &&
        GetFocus() != StringGrid1.Handle)
        return false;
    return TranslateAcceleratorW(Handle, shortcuts_, &msg);
}

void TForm1::updateMenuItems()
{
    const UINT state = Table.hasTable() ? MF_ENABLED : MF_GRAYED;
    for (const viewer::menu::Item &item : viewer::menu::Items)
        if (item.needsTable)
            EnableMenuItem(item.menu == viewer::menu::Menu::File ? N1 : N2, UINT(commandId(item.command)),
                           MF_BYCOMMAND | state);
}

// --- Window plumbing ------------------------------------------------------

LRESULT CALLBACK TForm1::GroupBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return SendMessageW(GetParent(hwnd), msg, wParam, lParam);
    }
    return CallWindowProcW(groupBoxDefault, hwnd, msg, wParam, lParam);
}

// BS_NOTIFY gives the button a double-click class: the second of two quick
// clicks would come as BN_DBLCLK alone, with no press and no BN_CLICKED.
// Every click is a press.
LRESULT CALLBACK TForm1::ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDBLCLK)
        msg = WM_LBUTTONDOWN;
    return CallWindowProcW(buttonDefault, hwnd, msg, wParam, lParam);
}

LRESULT TForm1::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_INITMENU:
        updateMenuItems();
        return 0;
    case WM_CLOSE:
        // Closed while the device list runs its loop inside a command of ours:
        // the list ends first, then the window closes.
        if (DeviceList.Handle) {
            closeAfterDialog_ = true;
            DeviceList.Cancel();
            return 0;
        }
        break;
    case DM_GETDEFID:
        // The dialog keys ask which button Enter presses: FRESH while it has
        // the focus, else none (Enter then sends IDOK, which does nothing).
        // A focus move by Tab first takes the default style from every button
        // and then asks this, to give it back; the dialog manager looks among
        // the form's own children only and would miss FRESH inside GroupBox1.
        if (GetFocus() != Button1)
            return 0;
        SendMessageW(Button1, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return MAKELRESULT(Button1Id, DC_HASDEFID);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(Handle, focus))
                lastFocus_ = focus;
        } else if (lastFocus_ && IsWindow(lastFocus_)) {
            SetFocus(lastFocus_);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Minimising goes through the application window, which owns the task-bar button.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            ShowWindow(Application.Handle, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_SIZE:
        updateScrollBars();
        break;
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: the system suggests the frame for it.
        applyDpi(LOWORD(wParam));
        const RECT *r = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(Handle, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        updateScrollBars();
        // The group boxes draw no background of their own: what the larger or
        // smaller layout left inside them goes only with a repaint of all.
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return 0;
    }
    case WM_HSCROLL:
        scroll(SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_VSCROLL:
        scroll(SB_VERT, LOWORD(wParam));
        return 0;
    case WM_DESTROY:
        if (Application.MainForm == this)
            PostQuitMessage(0);
        break;
    }
    return DefWindowProcW(Handle, msg, wParam, lParam);
}

void TForm1::command(int id, int code, HWND control)
{
    if (id == Button1Id) {
        if (code == BN_CLICKED) {
            Application.Guard([&] { Button1Click(control); });
            updateMenuItems();
        }
        else if (code == BN_SETFOCUS || code == BN_KILLFOCUS)
            // Enter presses the button only while it has the focus.
            SendMessageW(Button1, BM_SETSTYLE, code == BN_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        if (code == BN_SETFOCUS)
            scrollInView(Button1);
    } else if ((id == Edit1Id || id == Edit2Id || id == Edit3Id) && code == EN_SETFOCUS) {
        scrollInView(control);
    }
    // The menus' commands; a shortcut's code is 1, a menu's 0.
    if (control == nullptr && (code == 0 || code == 1)) {
        switch (id) {
        case DeviceListId: DeviceListClick(); break;
        case CopyTableId: CopyTableClick(); break;
        case SaveTableId: SaveTableClick(); break;
        case AutoRefreshId: AutoRefreshClick(); break;
        case ExitId: ExitClick(); break;
        case AboutId: AboutClick(); break;
        case RegisterDetailsId: RegisterDetailsClick(); break;
        case CompareFileId: CompareFileClick(); break;
        }
    }
    // Enter and Esc elsewhere (IDOK, IDCANCEL): nothing happens.
}

void TForm1::applyDpi(int dpi)
{
    if (dpi <= 0 || dpi == dpi_)
        return;
    dpi_ = dpi;
    // The children are placed afresh from the layout, unscrolled; the bars follow the new size.
    scrollX_ = scrollY_ = 0;
    SetScrollPos(Handle, SB_HORZ, 0, FALSE);
    SetScrollPos(Handle, SB_VERT, 0, FALSE);
    HFONT oldWindowFont = windowFont_, oldFieldFont = fieldFont_;
    windowFont_ = makeFont(scaled(form::Form1.fontHeight));
    fieldFont_ = makeFont(scaled(form::Edit1.fontHeight));
    StringGrid1.SetDpi(dpi_);
    // Placed first, then given the font, as when created: an edit control
    // sets its margins from the font and its width at that moment.
    for (const auto &[hwnd, c] : components()) {
        MoveWindow(hwnd, scaled(c->left), scaled(c->top), scaled(c->width), scaled(c->height), TRUE);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(*c)), TRUE);
    }
    DeleteObject(oldWindowFont);
    DeleteObject(oldFieldFont);
}

void TForm1::updateScrollBars()
{
    if (updatingScrollBars_)
        return;
    updatingScrollBars_ = true;
    // Showing one bar narrows the other dimension, so settle in a few rounds.
    RECT client{};
    for (int round = 0; round < 3; ++round) {
        GetClientRect(Handle, &client);
        SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE, 0, scaled(form::LayoutWidth) - 1, UINT(client.right), 0, 0};
        SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE, 0, scaled(form::LayoutHeight) - 1, UINT(client.bottom), 0, 0};
        SetScrollInfo(Handle, SB_HORZ, &h, TRUE);
        SetScrollInfo(Handle, SB_VERT, &v, TRUE);
        RECT after;
        GetClientRect(Handle, &after);
        if (after.right == client.right && after.bottom == client.bottom)
            break;
    }
    updatingScrollBars_ = false;
    // Scrolling moved what was drawn before the resize, also into the bands
    // the bars left, which the system has not repainted yet: all of it anew.
    if (scrollTo(GetScrollPos(Handle, SB_HORZ), GetScrollPos(Handle, SB_VERT)))
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TForm1::scroll(int bar, int code)
{
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(Handle, bar, &si);
    int pos = si.nPos;
    const int line = scaled(8), page = std::max(1, int(si.nPage) - line);
    switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
    }
    pos = std::clamp(pos, 0, std::max(0, si.nMax - int(si.nPage) + 1));
    SetScrollPos(Handle, bar, pos, TRUE);
    if (bar == SB_HORZ)
        scrollTo(pos, scrollY_);
    else
        scrollTo(scrollX_, pos);
}

void TForm1::scrollInView(HWND control)
{
    RECT r, client;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, Handle, reinterpret_cast<POINT *>(&r), 2);
    GetClientRect(Handle, &client);
    // The least move that shows the whole control, or its top-left part
    // where it is larger than the client area.
    auto shift = [](LONG low, LONG high, LONG extent) -> int {
        if (high > extent)
            return std::min(high - extent, low);
        return low < 0 ? low : 0;
    };
    const int dx = shift(r.left, r.right, client.right), dy = shift(r.top, r.bottom, client.bottom);
    if (dx == 0 && dy == 0)
        return;
    SetScrollPos(Handle, SB_HORZ, scrollX_ + dx, TRUE);
    SetScrollPos(Handle, SB_VERT, scrollY_ + dy, TRUE);
    // The bars clamp the position to what the layout can scroll.
    scrollTo(GetScrollPos(Handle, SB_HORZ), GetScrollPos(Handle, SB_VERT));
}

bool TForm1::scrollTo(int x, int y)
{
    if (x == scrollX_ && y == scrollY_)
        return false;
    ScrollWindowEx(Handle, scrollX_ - x, scrollY_ - y, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    scrollX_ = x;
    scrollY_ = y;
    return true;
}
