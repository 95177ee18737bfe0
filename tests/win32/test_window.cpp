// The Windows window, driven with real window messages: it runs in this
// process on the same window code as pciview.exe, with the test dlportio.dll
// (the simulated host bridge) beside it.
//
// usage: pciview_win32_tests            run every check, exit 1 on a failure
//        pciview_win32_tests --pose S   show the window after a refresh for S
//                                       seconds (for the screenshot script)
//        pciview_win32_tests --pose S registers
//                                       the same with the register view open
//                                       and a tooltip on a capability's byte
#include "findform.h"
#include "Unit1.h"
#include "dpi.h"
#include "formlayout.h"
#include "decode.h"
#include "lspci.h"
#include "dumptext.h"
#include "portdrivernote.h"
#include "simulated.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <commctrl.h>
#include <dlgs.h>
#include <map>
#include <string>
#include <vector>

extern const char simulatedLspciDump[];

namespace {

using viewer::grid::Cell;

// --- A small check harness ---------------------------------------------------

int failedChecks = 0, failedSections = 0, sections = 0;
bool sectionFailed = false;
std::string sectionName;

// A section stuck in a loop of its own or of the system's (a modal box no
// timer answers) would hang the run until ctest kills it, saying nothing:
// a watchdog thread ends the run instead and names the section.
std::atomic<const char *> runningSection{nullptr};
std::atomic<DWORD> sectionStart{0};
constexpr DWORD SectionLimitMs = 240000;

DWORD WINAPI watchdog(void *)
{
    for (;;) {
        Sleep(1000);
        const char *name = runningSection.load();
        if (name && GetTickCount() - sectionStart.load() > SectionLimitMs) {
            std::printf("[FAIL] %s\n    failed: still running after %lu s; the run stops here\n", name,
                        static_cast<unsigned long>(SectionLimitMs / 1000));
            std::fflush(stdout);
            ExitProcess(3);
        }
    }
}

void begin(const char *name)
{
    sectionName = name;
    sectionFailed = false;
    ++sections;
    sectionStart = GetTickCount();
    runningSection = name;
}

void end()
{
    runningSection = nullptr;
    // The time beside each section: what docs/testing.md's figures are read from.
    std::printf("[%s] %s (%.1f s)\n", sectionFailed ? "FAIL" : " OK ", sectionName.c_str(),
                double(GetTickCount() - sectionStart.load()) / 1000);
    if (sectionFailed)
        ++failedSections;
    std::fflush(stdout);
}

void check(bool ok, const std::string &what)
{
    if (ok)
        return;
    ++failedChecks;
    sectionFailed = true;
    std::printf("    failed: %s\n", what.c_str());
}

std::string narrow(const std::wstring &w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring widen(const std::string &s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), w.data(), n);
    return w;
}

std::wstring selfPath()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

std::wstring folderOf(const std::wstring &path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

std::string str(Cell c) { return "(" + std::to_string(c.col) + "," + std::to_string(c.row) + ")"; }

// --- Driving the window ----------------------------------------------------

void pump() { Application.ProcessMessages(); }

// Pumps until `done` holds or `ms` have passed.
template <class Pred>
bool waitFor(Pred done, DWORD ms = 5000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    return true;
}

void settle(DWORD ms)
{
    const DWORD start = GetTickCount();
    waitFor([&] { return GetTickCount() - start >= ms; });
}

std::wstring text(HWND hwnd)
{
    std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return text;
}

void setModifiers(bool ctrl, bool shift)
{
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
}

// A key stroke to the focused control, through the application's message loop.
void key(WPARAM vk, bool ctrl = false, bool shift = false)
{
    setModifiers(ctrl, shift);
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, vk, 1);
    PostMessageW(focus, WM_KEYUP, vk, LPARAM(0xC0000001u));
    pump();
    setModifiers(false, false);
}

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }
LPARAM centre(Cell c) { return at(c.col * viewer::grid::Pitch + 9, c.row * viewer::grid::Pitch + 9); }

HWND grid() { return Form1->StringGrid1.Handle; }

// A mouse button pressed and released at one point, through the application's message loop.
void click(HWND hwnd, LPARAM where, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP)
{
    PostMessageW(hwnd, down, down == WM_LBUTTONDOWN ? MK_LBUTTON : 0, where);
    PostMessageW(hwnd, up, 0, where);
    pump();
}

void clickButton() { click(Form1->Button1, at(5, 5)); }

void press(Cell c) { click(grid(), centre(c)); }

// A wheel report as the system sends it, to the window under the pointer; pumped by the caller.
void postWheel(HWND under, int delta) { PostMessageW(under, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), at(500, 300)); }

bool freshIsDefault() { return (GetWindowLongW(Form1->Button1, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }

void setFields(const wchar_t *bus, const wchar_t *dev, const wchar_t *func)
{
    SetWindowTextW(Form1->Edit1, bus);
    SetWindowTextW(Form1->Edit2, dev);
    SetWindowTextW(Form1->Edit3, func);
}

// Counts the grid's calls of StringGrid1SelectCell, passing each on.
int selectCalls = 0;
void countSelections()
{
    auto original = Form1->StringGrid1.OnSelectCell;
    Form1->StringGrid1.OnSelectCell = [original](int c, int r, bool &can) {
        ++selectCalls;
        original(c, r, can);
    };
}

ULONG portAccesses()
{
    using Count = ULONG(__stdcall *)();
    static auto count = reinterpret_cast<Count>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"dlportio.dll"), "SimulatedPortAccesses")));
    return count ? count() : ~0ul;
}

std::vector<std::string> allCells()
{
    std::vector<std::string> cells;
    for (int r = 0; r < viewer::RegisterTable::Size; ++r)
        for (int c = 0; c < viewer::RegisterTable::Size; ++c)
            cells.push_back(Form1->Table.cell(c, r));
    return cells;
}

// The data cells as the image of bus:dev.func in the simulated bridge shows them.
bool dataCellsShow(const portio::ConfigImage &image)
{
    for (int offset = 0; offset < 256; ++offset)
        if (Form1->Table.cell(offset % 16 + 1, offset / 16 + 1) != viewer::IntToHex(image[size_t(offset)], 2))
            return false;
    return true;
}

RECT rectInParent(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

std::string rectText(RECT r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// --- Dialogs answered from inside their own modal loop ----------------------

BOOL CALLBACK findTitled(HWND hwnd, LPARAM param)
{
    auto *wanted = reinterpret_cast<std::pair<const wchar_t *, HWND> *>(param);
    wchar_t cls[16];
    GetClassNameW(hwnd, cls, 16);
    const bool named = wanted->first ? text(hwnd) == wanted->first : GetWindow(hwnd, GW_OWNER) == Form1->Handle;
    if (std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd) && named) {
        wanted->second = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The visible dialog of this thread with that title (none: owned by Form1), or none.
HWND dialogTitled(const wchar_t *title)
{
    std::pair<const wchar_t *, HWND> wanted{title, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), findTitled, reinterpret_cast<LPARAM>(&wanted));
    return wanted.second;
}

const wchar_t *awaitedTitle = nullptr;
std::function<void(HWND)> dialogAction;
bool dialogAnswered = false;
UINT_PTR dialogWatch = 0;

// A dialog that its keys left open holds the section in its modal loop, and
// the run would end only at ctest's limit: after a while it fails the section
// and is cancelled.
HWND stuckDialog = nullptr;
DWORD stuckSince = 0;

void CALLBACK cancelStuckDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    if (IsWindow(stuckDialog) && IsWindowVisible(stuckDialog) && GetTickCount() - stuckSince < 10000)
        return;
    KillTimer(nullptr, id);
    if (IsWindow(stuckDialog) && IsWindowVisible(stuckDialog)) {
        check(false, "the dialog '" + narrow(text(stuckDialog)) + "' stayed open after its keys: cancelled");
        PostMessageW(stuckDialog, WM_COMMAND, IDCANCEL, 0);
    }
    stuckDialog = nullptr;
}

void CALLBACK answerDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = dialogTitled(awaitedTitle);
    if (!dialog)
        return;
    KillTimer(nullptr, id);
    dialogWatch = 0;
    dialogAnswered = true;
    auto act = std::move(dialogAction);
    act(dialog);
    if (!dialogWatch && IsWindow(dialog) && IsWindowVisible(dialog)) {   // not handed on to a later answer
        stuckDialog = dialog;
        stuckSince = GetTickCount();
        SetTimer(nullptr, 0, 100, cancelStuckDialog);
    }
}

// The next dialog titled `title` is handed to `act` from inside its modal loop.
void whenDialog(const wchar_t *title, std::function<void(HWND)> act)
{
    awaitedTitle = title;
    dialogAction = std::move(act);
    dialogAnswered = false;
    if (dialogWatch)
        KillTimer(nullptr, dialogWatch);
    dialogWatch = SetTimer(nullptr, 0, 50, answerDialog);
}

// A dialog that did not come: its answer must not outlive the step that expected it.
void stopWaitingForDialog()
{
    if (dialogWatch)
        KillTimer(nullptr, dialogWatch);
    dialogWatch = 0;
    dialogAction = nullptr;
}

// Pumps as a dialog's own loop does, with its dialog keys, for at least `ms`.
void pumpIn(HWND dialog, DWORD ms = 0)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam));
                return;
            }
            if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (GetTickCount() - start >= ms)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void keyIn(HWND dialog, WPARAM vk)
{
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, vk, 1);
    PostMessageW(focus, WM_KEYUP, vk, LPARAM(0xC0000001u));
    pumpIn(dialog);
}

void typeIn(HWND dialog, const std::wstring &typed)
{
    for (wchar_t c : typed)
        PostMessageW(GetFocus(), WM_CHAR, c, 1);
    pumpIn(dialog);
}

// Alt tapped, then keys in the menus, as the keyboard sends them.
void menuKeys(std::initializer_list<WPARAM> keys)
{
    HWND focus = GetFocus();
    PostMessageW(focus, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
    PostMessageW(focus, WM_SYSKEYUP, VK_MENU, LPARAM(0xC0380001u));
    for (WPARAM vk : keys) {
        PostMessageW(focus, WM_KEYDOWN, vk, 1);
        PostMessageW(focus, WM_KEYUP, vk, LPARAM(0xC0000001u));
    }
    pump();
}

// 文件 → 自动刷新 from the keyboard: Down opens 文件 on its first item; five
// more reach 自动刷新 (the greyed items count).
void toggleAutoRefresh() { menuKeys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}); }

std::wstring clipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t *>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void setClipboard(const std::wstring &text)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    OpenClipboard(nullptr);
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// Text as lspci -F reads it: lines ending CR LF or LF.
std::map<portio::FunctionAddress, portio::ConfigImage> dumpImages(const std::wstring &text)
{
    std::string plain;
    for (char c : narrow(text))
        if (c != '\r')
            plain += c;
    try {
        return portio::parseLspciDump(plain);
    } catch (const std::exception &) {
        return {};
    }
}

template <class F>
F simulated(const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"dlportio.dll"), name)));
}

// A Unix path as Wine's programs see it, on drive Z:.
std::wstring zPath(const std::string &unix)
{
    std::wstring path = L"Z:" + widen(unix);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// A Unix command, run by Wine as it runs its own programs: links and pipes
// that a Windows program cannot make. True once it has run.
bool unixCommand(const std::string &command)
{
    static int serial = 0;
    const std::string done = "/tmp/pciview-win32-unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial);
    // Wine splits the line as Windows does: the script is one quoted argument.
    std::wstring line = widen("/bin/sh -c \"" + command + "; touch " + done + "\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Wine gives no exit status of a Unix process: the mark it leaves tells.
    const std::wstring mark = zPath(done);
    const bool ran = waitFor([&] { return GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES; });
    DeleteFileW(mark.c_str());
    return ran;
}

std::string fileBytes(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes(65536, '\0');
    DWORD got = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
        CloseHandle(file);
    }
    bytes.resize(got);
    return bytes;
}

void setByte(int bus, int device, int function, int offset, int value)
{
    simulated<void(__stdcall *)(ULONG, ULONG, ULONG, ULONG, UCHAR)>("SimulatedSetByte")(
        ULONG(bus), ULONG(device), ULONG(function), ULONG(offset), UCHAR(value));
}

void busDelay(ULONG ms) { simulated<void(__stdcall *)(ULONG)>("SimulatedBusDelay")(ms); }

// An item's state; an item that is not there reads as none of them.
UINT itemState(int id)
{
    const UINT state = GetMenuState(Form1->N1, UINT(id), MF_BYCOMMAND);
    return state == UINT(-1) ? 0 : state;
}

void fresh(const wchar_t *bus, const wchar_t *dev, const wchar_t *func)
{
    setFields(bus, dev, func);
    clickButton();
}

// --- The checks ------------------------------------------------------------

const std::map<portio::FunctionAddress, portio::ConfigImage> &images()
{
    static auto parsed = portio::parseLspciDump(simulatedLspciDump);
    return parsed;
}

void startState()
{
    begin("start: window, title, focus, labels, empty cells, no port access");
    RECT r;
    GetWindowRect(Form1->Handle, &r);
    check(r.left == 376 && r.top == 27 && r.right - r.left == 564 && r.bottom - r.top == 487,
          "window at 376,27 564x487, got " + rectText(r));
    check(text(Form1->Handle) == L"Form1", "caption Form1");
    check(text(Application.Handle) == L"pciview_win32_tests",
          "application window titled after the file: " + narrow(text(Application.Handle)));
    check(GetWindow(Form1->Handle, GW_OWNER) == Application.Handle, "Form1 owned by the application window");
    check(GetFocus() == grid(), "grid focused");
    check(Form1->StringGrid1.Current() == viewer::grid::StartCell, "current cell X0/0X");
    for (int i = 1; i <= 16; ++i) {
        const char digit = "0123456789ABCDEF"[i - 1];
        check(Form1->Table.cell(0, i) == std::string{digit, 'X'}, "row label " + std::to_string(i));
        check(Form1->Table.cell(i, 0) == std::string{'X', digit}, "column label " + std::to_string(i));
        for (int c = 1; c <= 16; ++c)
            if (!Form1->Table.cell(c, i).empty())
                check(false, "data cell empty " + str({c, i}));
    }
    check(Form1->Table.cell(0, 0).empty(), "corner empty");
    for (HWND edit : {Form1->Edit1, Form1->Edit2, Form1->Edit3})
        check(text(edit) == L"0", "field holds 0");
    check(portAccesses() == 0, "no port access before FRESH, got " + std::to_string(portAccesses()));
    check(Form1->Timer1.Enabled() && !Form1->Timer1.Armed(), "Timer1 enabled, no system timer");
    check(!freshIsDefault(), "FRESH not the default button");
    end();
}

void layout()
{
    begin("layout: parents, positions, sizes, fonts, menu");
    struct Placement {
        const char *name;
        HWND hwnd, parent;
        int left, top, width, height, fontHeight;
    };
    const Placement table[] = {
        {"GroupBox2", Form1->GroupBox2, Form1->Handle, 8, 56, 369, 369, -11},
        {"StringGrid1", grid(), Form1->GroupBox2, 10, 15, 340, 339, -11},
        {"GroupBox1", Form1->GroupBox1, Form1->Handle, 8, 0, 369, 57, -11},
        {"Label1", Form1->Label1, Form1->GroupBox1, 9, 18, 34, 20, -16},
        {"Label2", Form1->Label2, Form1->GroupBox1, 80, 17, 34, 20, -16},
        {"Label3", Form1->Label3, Form1->GroupBox1, 154, 17, 44, 20, -16},
        {"Edit1", Form1->Edit1, Form1->GroupBox1, 48, 16, 30, 28, -16},
        {"Edit2", Form1->Edit2, Form1->GroupBox1, 118, 16, 30, 28, -16},
        {"Edit3", Form1->Edit3, Form1->GroupBox1, 202, 15, 31, 28, -16},
        {"Button1", Form1->Button1, Form1->GroupBox1, 256, 16, 105, 25, -11},
    };
    for (const Placement &p : table) {
        const std::string name = p.name;
        check(GetParent(p.hwnd) == p.parent, name + " parent");
        RECT r = rectInParent(p.hwnd);
        check(r.left == p.left && r.top == p.top && r.right - r.left == p.width && r.bottom - r.top == p.height,
              name + " placement, got " + rectText(r));
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(p.hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
        check(font.lfHeight == p.fontHeight && std::wcscmp(font.lfFaceName, L"MS Sans Serif") == 0 &&
                  font.lfCharSet == DEFAULT_CHARSET,
              name + " font MS Sans Serif " + std::to_string(p.fontHeight));
    }
    const std::pair<HWND, const wchar_t *> captions[] = {
        {Form1->GroupBox1, L"GroupBox1"}, {Form1->GroupBox2, L"GroupBox2"}, {Form1->Label1, L"BUS"},
        {Form1->Label2, L"DEV"},          {Form1->Label3, L"FUNC"},         {Form1->Button1, L"FRESH"}};
    for (auto &[hwnd, caption] : captions)
        check(text(hwnd) == caption, "caption " + narrow(caption));

    HMENU menu = GetMenu(Form1->Handle);
    check(GetMenuItemCount(menu) == 2, "two menu items");
    const wchar_t *menuCaptions[] = {L"\u6587\u4ef6", L"\u5e2e\u52a9"};
    for (int i = 0; i < 2; ++i) {
        wchar_t caption[32] = {};
        GetMenuStringW(menu, UINT(i), caption, 32, MF_BYPOSITION);
        check(std::wcscmp(caption, menuCaptions[i]) == 0, "menu caption " + narrow(menuCaptions[i]) + ", got " +
                                                               narrow(caption));
    }
    // Each opens a drop-down of commands in the bar's language, with its
    // shortcut, as the core's table lists them (the Qt window has the same).
    struct Item {
        int menu;
        const wchar_t *caption;   // nullptr: a separator
        UINT state;
    };
    const Item items[] = {
        {0, L"设备列表…\tCtrl+D", 0},   {0, nullptr, MF_SEPARATOR},          {0, L"复制表格\tCtrl+C", MF_GRAYED},
        {0, L"保存表格…\tCtrl+S", MF_GRAYED}, {0, L"与文件比较…", MF_GRAYED}, {0, L"寄存器说明…\tCtrl+R", MF_GRAYED},
        {0, nullptr, MF_SEPARATOR},     {0, L"自动刷新", 0},                  {0, nullptr, MF_SEPARATOR},
        {0, L"退出\tCtrl+Q", 0},        {1, L"关于 pciview", 0},
    };
    int position[2] = {0, 0};
    for (const Item &item : items) {
        HMENU sub = GetSubMenu(menu, item.menu);
        const UINT at = UINT(position[item.menu]++);
        wchar_t caption[64] = {};
        GetMenuStringW(sub, at, caption, 64, MF_BYPOSITION);
        const std::string name = item.caption ? narrow(item.caption) : "separator";
        check(sub && (item.caption ? std::wcscmp(caption, item.caption) == 0 : true),
              "drop-down item " + name + ", got " + narrow(caption));
        const UINT state = GetMenuState(sub, at, MF_BYPOSITION);
        check(item.caption ? (state & (MF_GRAYED | MF_SEPARATOR | MF_CHECKED)) == item.state : (state & MF_SEPARATOR),
              name + ": greyed, checked or a separator as at start");
    }
    for (int i = 0; i < 2; ++i)
        check(GetMenuItemCount(GetSubMenu(menu, i)) == position[i], "no more items in drop-down " + std::to_string(i));
    end();
}

void tabOrder()
{
    begin("keyboard: tab order, grid focused at start");
    SetFocus(grid());
    const HWND forward[] = {Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Button1, grid()};
    const char *names[] = {"Edit1", "Edit2", "Edit3", "Button1", "StringGrid1"};
    for (int i = 0; i < 5; ++i) {
        key(VK_TAB);
        check(GetFocus() == forward[i], std::string("Tab reaches ") + names[i]);
    }
    key(VK_TAB, false, true);
    check(GetFocus() == Form1->Button1, "Shift+Tab from the grid reaches Button1");
    key(VK_TAB);
    check(GetFocus() == grid(), "Tab from FRESH goes back to the grid");
    end();
}

void refresh()
{
    begin("FRESH: 00:00.0, an absent function, converted fields");
    struct Case {
        const wchar_t *bus, *dev, *func;
        portio::FunctionAddress read;   // the image expected, or none for all ones
        bool present;
    };
    const Case cases[] = {
        {L"0", L"0", L"0", {0, 0, 0}, true},
        {L"0", L"9", L"0", {0, 9, 0}, false},
        {L"256", L"  $3", L"8", {0, 3, 0}, true},   // 256 keeps 8 bits, 8 the function's 3
    };
    portio::ConfigImage allOnes;
    allOnes.fill(0xFF);
    for (const Case &c : cases) {
        const std::string name = narrow(c.bus) + "," + narrow(c.dev) + "," + narrow(c.func);
        setFields(c.bus, c.dev, c.func);
        const std::string corner = Form1->Table.cell(0, 0);
        const Cell current = Form1->StringGrid1.Current();
        const ULONG accesses = portAccesses();
        clickButton();
        check(portAccesses() - accesses == 512, name + ": 256 address writes and 256 reads");
        check(dataCellsShow(c.present ? images().at(c.read) : allOnes), name + ": data cells");
        check(Form1->Table.Bus == c.read.bus, name + ": Bus");
        check(Form1->Table.cell(0, 0) == corner && Form1->StringGrid1.Current() == current,
              name + ": corner and current cell unchanged");
    }
    end();
}

void presses()
{
    begin("mouse: presses on data and label cells, buttons, double click");
    SetFocus(grid());
    // The system sends the second press of a double click as WM_LBUTTONDBLCLK only to such a class.
    check(GetClassLongPtrW(grid(), GCL_STYLE) & CS_DBLCLKS, "grid told of double clicks");
    press({3, 3});
    struct Case {
        const char *name;
        UINT down, up;
        Cell hit;
        bool selects;
        const char *corner;
    };
    const Case cases[] = {
        {"left on X0/1X", WM_LBUTTONDOWN, WM_LBUTTONUP, {1, 2}, true, "10"},
        {"left on the current cell again", WM_LBUTTONDOWN, WM_LBUTTONUP, {1, 2}, true, "10"},
        {"left on XF/FX", WM_LBUTTONDOWN, WM_LBUTTONUP, {16, 16}, true, "FF"},
        {"left on X0/0X", WM_LBUTTONDOWN, WM_LBUTTONUP, {1, 1}, true, "00"},
        {"double click's second press", WM_LBUTTONDBLCLK, WM_LBUTTONUP, {7, 7}, false, "00"},
        {"left on a row label", WM_LBUTTONDOWN, WM_LBUTTONUP, {0, 5}, false, "00"},
        {"left on a column label", WM_LBUTTONDOWN, WM_LBUTTONUP, {5, 0}, false, "00"},
        {"right button", WM_RBUTTONDOWN, WM_RBUTTONUP, {6, 6}, false, "00"},
        {"middle button", WM_MBUTTONDOWN, WM_MBUTTONUP, {6, 6}, false, "00"},
    };
    for (const Case &c : cases) {
        const std::string name = c.name;
        const auto data = allCells();
        const Cell before = Form1->StringGrid1.Current();
        selectCalls = 0;
        click(grid(), centre(c.hit), c.down, c.up);
        check(selectCalls == (c.selects ? 1 : 0), name + ": handler calls " + std::to_string(selectCalls));
        check(Form1->StringGrid1.Current() == (c.selects ? c.hit : before), name + ": current cell");
        check(Form1->Table.cell(0, 0) == c.corner, name + ": corner " + Form1->Table.cell(0, 0));
        auto after = allCells();
        after[0] = data[0];
        check(after == data, name + ": data cells unchanged");
        check(GetFocus() == grid(), name + ": grid focused");
    }
    end();
}

void drag()
{
    begin("mouse: drag over cells and beyond the edges");
    selectCalls = 0;
    PostMessageW(grid(), WM_LBUTTONDOWN, MK_LBUTTON, centre({3, 3}));
    PostMessageW(grid(), WM_MOUSEMOVE, MK_LBUTTON, centre({5, 4}));
    PostMessageW(grid(), WM_MOUSEMOVE, MK_LBUTTON, centre({5, 4}) + 2);
    pump();
    check(Form1->StringGrid1.Current() == Cell{5, 4} && Form1->Table.cell(0, 0) == "34", "drag enters X4/3X");
    check(selectCalls == 2, "one call per cell entered, got " + std::to_string(selectCalls));

    // Above and left of the data cells: one diagonal step every 60 ms, to the corner.
    PostMessageW(grid(), WM_MOUSEMOVE, MK_LBUTTON, at(-30, 5));
    pump();
    check(waitFor([] { return Form1->StringGrid1.Current() == Cell{1, 1}; }), "steps reach X0/0X");
    check(Form1->Table.cell(0, 0) == "00", "corner 00");
    check(selectCalls == 2 + 4, "four steps, got " + std::to_string(selectCalls - 2));
    settle(200);
    check(selectCalls == 6 && Form1->StringGrid1.Current() == Cell{1, 1}, "no step past the corner");

    // Beyond the right edge, level with row 0X: steps to the right along the row.
    PostMessageW(grid(), WM_MOUSEMOVE, MK_LBUTTON, at(400, 25));
    pump();
    check(waitFor([] { return Form1->StringGrid1.Current() == Cell{16, 1}; }), "steps reach XF/0X");
    check(Form1->Table.cell(0, 0) == "0F", "corner 0F");

    PostMessageW(grid(), WM_LBUTTONUP, 0, at(400, 25));
    PostMessageW(grid(), WM_MOUSEMOVE, 0, centre({8, 8}));
    pump();
    selectCalls = 0;
    settle(200);
    check(selectCalls == 0 && Form1->StringGrid1.Current() == Cell{16, 1}, "release ends the drag");
    end();
}

void keysAndWheel()
{
    begin("keyboard and wheel against the corners");
    SetFocus(grid());
    struct Case {
        const char *name;
        Cell from;
        WPARAM vk;   // 0 for a wheel movement
        bool ctrl;
        int wheel;   // deltas, sent one message each
        int wheel2;
        std::optional<Cell> to;
    };
    const Case cases[] = {
        {"Up on row 0X", {1, 1}, VK_UP, false, 0, 0, std::nullopt},
        {"Left on column X0", {1, 1}, VK_LEFT, false, 0, 0, std::nullopt},
        {"Right", {1, 1}, VK_RIGHT, false, 0, 0, Cell{2, 1}},
        {"Down on row FX", {16, 16}, VK_DOWN, false, 0, 0, std::nullopt},
        {"Right on column XF", {16, 16}, VK_RIGHT, false, 0, 0, std::nullopt},
        {"Home", {3, 5}, VK_HOME, false, 0, 0, Cell{1, 5}},
        {"End", {3, 5}, VK_END, false, 0, 0, Cell{16, 5}},
        {"Ctrl+Home", {3, 5}, VK_HOME, true, 0, 0, Cell{1, 1}},
        {"Ctrl+End", {3, 5}, VK_END, true, 0, 0, Cell{16, 16}},
        {"Ctrl+Left", {3, 5}, VK_LEFT, true, 0, 0, Cell{1, 5}},
        {"Page Down", {3, 5}, VK_NEXT, false, 0, 0, Cell{3, 16}},
        {"Page Up", {3, 5}, VK_PRIOR, false, 0, 0, Cell{3, 1}},
        {"Page Up on row 0X", {3, 1}, VK_PRIOR, false, 0, 0, std::nullopt},
        {"wheel towards the user on 3X", {6, 4}, 0, false, -WHEEL_DELTA, 0, Cell{6, 5}},
        {"wheel, two half notches", {6, 4}, 0, false, -WHEEL_DELTA / 2, -WHEEL_DELTA / 2, Cell{6, 5}},
        {"wheel away from the user", {6, 4}, 0, false, WHEEL_DELTA, 0, Cell{6, 3}},
        {"wheel towards the user on FX", {6, 16}, 0, false, -WHEEL_DELTA, 0, std::nullopt},
        {"wheel away from the user on 0X", {6, 1}, 0, false, WHEEL_DELTA, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::string name = c.name;
        press(c.from);
        const auto data = allCells();
        selectCalls = 0;
        if (c.vk) {
            key(c.vk, c.ctrl);
        } else {
            for (int delta : {c.wheel, c.wheel2})
                if (delta)
                    postWheel(grid(), delta);
            pump();
        }
        const Cell expected = c.to.value_or(c.from);
        check(Form1->StringGrid1.Current() == expected,
              name + ": current " + str(Form1->StringGrid1.Current()) + ", expected " + str(expected));
        check(selectCalls == (c.to ? 1 : 0), name + ": handler calls " + std::to_string(selectCalls));
        check(Form1->Table.cell(0, 0) == viewer::IntToHex(uint32_t((expected.row - 1) * 16 + expected.col - 1), 2),
              name + ": corner " + Form1->Table.cell(0, 0));
        check(allCells() == data || c.to, name + ": nothing changes");
    }
    // The system sends the wheel to the window under the pointer: wherever
    // that is in Form1, the focused grid moves.
    const std::pair<const char *, HWND> under[] = {
        {"Form1", Form1->Handle},   {"GroupBox1", Form1->GroupBox1}, {"Label1", Form1->Label1},
        {"Edit1", Form1->Edit1},    {"FRESH", Form1->Button1},       {"GroupBox2", Form1->GroupBox2},
    };
    for (const auto &[name, hwnd] : under) {
        press({6, 4});
        selectCalls = 0;
        postWheel(hwnd, -WHEEL_DELTA);
        pump();
        check(selectCalls == 1 && Form1->StringGrid1.Current() == Cell{6, 5},
              std::string("wheel over ") + name + " moves the focused grid, current " +
                  str(Form1->StringGrid1.Current()));
        check(GetFocus() == grid(), std::string("wheel over ") + name + ": focus stays on the grid");
    }

    // The wheel moves the cell only while the grid has the focus.
    press({6, 4});
    SetFocus(Form1->Edit1);
    selectCalls = 0;
    postWheel(grid(), -WHEEL_DELTA);
    pump();
    check(selectCalls == 0 && Form1->StringGrid1.Current() == Cell{6, 4}, "wheel without focus does nothing");
    end();
}

// A window's client area as the screen shows it, top row first, each pixel
// 0x00RRGGBB: one capture, where a GetPixel per point would cost a round
// trip each.
std::vector<uint32_t> clientPixels(HWND hwnd, RECT &client)
{
    UpdateWindow(hwnd);
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto *first = static_cast<const uint32_t *>(bits);
    std::vector<uint32_t> pixels(first, first + size_t(client.right) * size_t(client.bottom));
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    return pixels;
}

COLORREF pixel(Cell c, int dx, int dy)
{
    UpdateWindow(grid());
    HDC dc = GetDC(grid());
    COLORREF colour = GetPixel(dc, c.col * viewer::grid::Pitch + dx, c.row * viewer::grid::Pitch + dy);
    ReleaseDC(grid(), dc);
    return colour;
}

// The bottom right of a cell, which holds no text.
COLORREF background(Cell c) { return pixel(c, 15, 15); }

// Whether the cell's top edge is all its background colour: no focus frame on it.
bool plainTopEdge(Cell c)
{
    const COLORREF back = background(c);
    for (int dx = 1; dx < viewer::grid::CellSize - 1; ++dx)
        if (pixel(c, dx, 0) != back)
            return false;
    return true;
}

void painting()
{
    begin("paint: label and data colours, focus frame or highlight on the current cell");
    SetFocus(grid());
    press({4, 6});
    const Cell current{4, 6}, other{9, 9};
    check(background({0, 3}) == GetSysColor(COLOR_INACTIVECAPTION), "row label on the inactive-caption colour");
    check(background({3, 0}) == GetSysColor(COLOR_INACTIVECAPTION), "column label on the inactive-caption colour");
    check(background(other) == GetSysColor(COLOR_WINDOW), "data cell on the window colour");
    check(pixel(other, viewer::grid::CellSize, 5) != GetSysColor(COLOR_WINDOW), "one-pixel line after a cell");

    struct Case {
        const char *name;
        bool framed;   // focus frame on the window colour, else highlight colours
    };
    // The grid focused; then another control; then the window inactive with the grid active.
    const Case cases[] = {{"grid focused", true}, {"Edit1 focused", false}, {"window inactive", true}};
    HWND other_window = nullptr;
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        if (i == 1)
            SetFocus(Form1->Edit1);
        if (i == 2) {
            SetFocus(grid());
            pump();
            other_window = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 600, 100, 50, nullptr,
                                           nullptr, nullptr, nullptr);
            SetActiveWindow(other_window);
            pump();
            check(GetActiveWindow() == other_window, "another window active");
        }
        pump();
        const COLORREF back = background(current);
        check(back == GetSysColor(c.framed ? COLOR_WINDOW : COLOR_HIGHLIGHT), std::string(c.name) + ": background");
        check(!plainTopEdge(current) == c.framed, std::string(c.name) + ": focus frame");
        check(plainTopEdge(other), std::string(c.name) + ": no frame on another cell");
    }
    DestroyWindow(other_window);
    SetActiveWindow(Form1->Handle);
    pump();
    check(GetFocus() == grid(), "grid focused again on activation");
    end();
}

// --- The error box, inspected from a timer while it runs its modal loop ----

struct BoxSeen {
    bool found = false;
    std::wstring caption, text;
    bool stopIcon = false, ownedByApplication = false, formDisabled = false, okOnly = false;
} box;

BOOL CALLBACK findBox(HWND hwnd, LPARAM result)
{
    wchar_t cls[16];
    GetClassNameW(hwnd, cls, 16);
    if (std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND *>(result) = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK findIcon(HWND hwnd, LPARAM result)
{
    wchar_t cls[16];
    GetClassNameW(hwnd, cls, 16);
    if (_wcsicmp(cls, L"Static") == 0 && (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HICON *>(result) = reinterpret_cast<HICON>(SendMessageW(hwnd, STM_GETICON, 0, 0));
        return FALSE;
    }
    return TRUE;
}

UINT_PTR boxWatch = 0;

void CALLBACK inspectBox(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&found));
    if (!found)
        return;
    KillTimer(nullptr, id);
    boxWatch = 0;
    box.found = true;
    box.caption = text(found);
    wchar_t message[2048] = {};
    GetDlgItemTextW(found, 0xFFFF, message, 2048);
    box.text = message;
    // The picture is a static icon control; the system's shared stop icon is the one expected.
    HICON icon = nullptr;
    EnumChildWindows(found, findIcon, reinterpret_cast<LPARAM>(&icon));
    box.stopIcon = icon && icon == LoadIconW(nullptr, IDI_HAND);
    box.ownedByApplication = GetWindow(found, GW_OWNER) == Application.Handle;
    box.formDisabled = !IsWindowEnabled(Form1->Handle);
    HWND cancel = GetDlgItem(found, IDCANCEL);
    box.okOnly = IsWindowVisible(GetDlgItem(found, IDOK)) && !(cancel && IsWindowVisible(cancel));
    PostMessageW(found, WM_COMMAND, IDOK, 0);
}

// The next action runs the box's own modal loop; a timer inspects the box from inside it and closes it.
void watchForBox()
{
    box = BoxSeen{};
    if (boxWatch)
        KillTimer(nullptr, boxWatch);
    boxWatch = SetTimer(nullptr, 0, 50, inspectBox);
}

// Where no box came, the watch must not take the next dialog for one.
void stopWatchingForBox()
{
    if (boxWatch)
        KillTimer(nullptr, boxWatch);
    boxWatch = 0;
}

void errorBox()
{
    begin("error: message box for a field that is no integer");
    struct Case {
        const wchar_t *bus, *dev, *func;
        const wchar_t *message;
        uint8_t busAfter;
    };
    static const std::wstring longText = std::wstring(600, L'7') + L"z";
    static const std::wstring longMessage = L"'" + longText + L"' is not a valid integer value.";
    const Case cases[] = {
        {L"5", L"1F", L"0", L"'1F' is not a valid integer value.", 5},
        {L"5", L"0", longText.c_str(), longMessage.c_str(), 5},
        {L"a%s\u6587", L"0", L"0", L"'a%s\u6587' is not a valid integer value.", 5},
        {L"", L"0", L"0", L"'' is not a valid integer value.", 5},
    };
    setFields(L"0", L"3", L"0");
    clickButton();
    press({4, 6});
    for (const Case &c : cases) {
        const std::string name = narrow(c.message);
        setFields(c.bus, c.dev, c.func);
        const auto before = allCells();
        const ULONG accesses = portAccesses();
        SetFocus(Form1->Button1);
        watchForBox();
        key(VK_SPACE);
        check(box.found, name + ": a message box");
        check(box.text == c.message, name + ": text, got " + narrow(box.text));
        check(box.caption == Application.Title, name + ": caption is the application title");
        check(box.stopIcon, name + ": stop icon");
        check(box.okOnly, name + ": OK only");
        check(box.ownedByApplication, name + ": owned by the application window");
        check(box.formDisabled, name + ": Form1 disabled meanwhile");
        pump();
        check(IsWindowEnabled(Form1->Handle), name + ": Form1 enabled again");
        check(GetFocus() == Form1->Button1, name + ": focus back on FRESH");
        check(allCells() == before, name + ": no cell changed");
        check(portAccesses() == accesses, name + ": no port access");
        check(Form1->Table.Bus == c.busAfter, name + ": Bus");
    }
    end();
}

// A handler whose error is of no type the program knows: the grid's select
// call stands for any handler here, bound in place of StringGrid1SelectCell.
void escapedError()
{
    begin("error: an error of no known type escaping a handler shows a box");
    press({3, 3});
    const auto handler = Form1->StringGrid1.OnSelectCell;
    Form1->StringGrid1.OnSelectCell = [](int, int, bool &) { throw 42; };
    const Cell before = Form1->StringGrid1.Current();
    watchForBox();
    press({5, 7});
    check(box.found, "a message box");
    check(box.text == L"Unknown error.", "text, got " + narrow(box.text));
    check(box.caption == Application.Title && box.stopIcon && box.okOnly && box.ownedByApplication,
          "caption, stop icon, OK only, owned by the application window");
    pump();
    check(IsWindowEnabled(Form1->Handle) && GetFocus() == grid(), "Form1 enabled, focus back on the grid");
    // The box took the button's release: no drag may outlive it and step on by itself.
    check(GetCapture() != grid(), "the box ended the drag");
    check(Form1->StringGrid1.Current() != before, "the press still moved the current cell");
    Form1->StringGrid1.OnSelectCell = handler;
    press({3, 3});
    check(Form1->Table.cell(0, 0) == "22", "the grid goes on selecting");
    end();
}

// One section per field, each within the watchdog's limit: Wine's EDIT
// takes time with the square of a line's length, and under qemu-i386 on a
// busy machine one field's paste takes about 70 s.
void longPaste()
{
    // Just past the edit control's default limit, 30,000 characters in Wine
    // where this runs: without EM_SETLIMITTEXT(0) the field keeps 30,000. A
    // longer paste proves nothing more: 100,000 characters cost about 96 s a
    // field under qemu-i386 on a quiet machine.
    const std::wstring pasted = std::wstring(30000, L'9') + L"%s";
    const std::pair<const char *, HWND> fields[] = {
        {"fields: a long paste arrives whole in BUS", Form1->Edit1},
        {"fields: a long paste arrives whole in DEV", Form1->Edit2},
        {"fields: a long paste arrives whole in FUNC", Form1->Edit3},
    };
    for (const auto &[name, edit] : fields) {
        begin(name);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
        std::memcpy(GlobalLock(memory), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        check(OpenClipboard(Form1->Handle) && EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory),
              "clipboard holds the text");
        CloseClipboard();
        SetWindowTextW(edit, L"");
        SendMessageW(edit, WM_PASTE, 0, 0);
        check(text(edit) == pasted, "field holds all " + std::to_string(pasted.size()) + " characters, got " +
                                        std::to_string(text(edit).size()));
        SetWindowTextW(edit, L"0");
        end();
    }
}

void pressKeys()
{
    begin("keyboard: Space and Enter press FRESH only while it has the focus, reached with Tab");
    struct Case {
        const char *name;
        int tabs;   // Tab key strokes from the grid; negative for Shift+Tab
        HWND focus;
        WPARAM vk;
        bool refreshes;
    };
    const Case cases[] = {
        {"Space on FRESH", 4, Form1->Button1, VK_SPACE, true},
        {"Enter on FRESH", 4, Form1->Button1, VK_RETURN, true},
        {"Enter on FRESH reached with Shift+Tab", -1, Form1->Button1, VK_RETURN, true},
        {"Enter in Edit1", 1, Form1->Edit1, VK_RETURN, false},
        {"Enter in Edit3", 3, Form1->Edit3, VK_RETURN, false},
        {"Enter on the grid", 0, grid(), VK_RETURN, false},
        {"Enter on the grid after FRESH", 5, grid(), VK_RETURN, false},
        {"Escape on FRESH", 4, Form1->Button1, VK_ESCAPE, false},
    };
    for (const Case &c : cases) {
        const std::string name = c.name;
        setFields(L"0", L"3", L"0");
        press({2, 2});   // the grid takes the focus as a click gives it
        for (int i = 0; i < (c.tabs < 0 ? -c.tabs : c.tabs); ++i)
            key(VK_TAB, false, c.tabs < 0);
        check(GetFocus() == c.focus, name + ": focus reached");
        check(freshIsDefault() == (c.focus == Form1->Button1), name + ": FRESH default only while focused");
        const ULONG accesses = portAccesses();
        key(c.vk);
        check((portAccesses() - accesses == 512) == c.refreshes, name + ": refresh");
        check(GetFocus() == c.focus, name + ": focus stays");
        check(text(Form1->Edit1) == L"0" && text(Form1->Edit3) == L"0", name + ": fields unchanged");
    }
    end();
}

// Real clicks, as the mouse gives them: the system makes the second press
// within the double-click time a double click.
void freshClicks()
{
    begin("mouse: ten clicks on FRESH 150 ms apart are ten refreshes");
    SetWindowPos(Form1->Handle, nullptr, 376, 27, 564, 487, SWP_NOZORDER);
    SetForegroundWindow(Form1->Handle);
    setFields(L"0", L"3", L"0");
    pump();
    RECT r;
    GetWindowRect(Form1->Button1, &r);
    const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Early on, the display may still move the pointer back: place it until it stays.
    check(waitFor([&] {
              SetCursorPos(middle.x, middle.y);
              settle(50);
              POINT now;
              GetCursorPos(&now);
              return now.x == middle.x && now.y == middle.y;
          }),
          "pointer over FRESH");
    const ULONG accesses = portAccesses();
    for (int i = 0; i < 10; ++i) {
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, input, sizeof(INPUT));
        settle(150);
    }
    check(portAccesses() - accesses == 10 * 512,
          "ten refreshes, got " + std::to_string(double(portAccesses() - accesses) / 512));
    SetCursorPos(1, 1);
    pump();
    end();
}

// Whether the whole of a control, or its top-left part where it is larger
// than the client area, is within the form's client area.
bool inView(HWND control)
{
    RECT r, client;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, Form1->Handle, reinterpret_cast<POINT *>(&r), 2);
    GetClientRect(Form1->Handle, &client);
    const bool across = r.left >= 0 && (r.right <= client.right || r.right - r.left > client.right);
    const bool down = r.top >= 0 && (r.bottom <= client.bottom || r.bottom - r.top > client.bottom);
    return across && down;
}

void tabScrolls()
{
    begin("keyboard: Tab into a control scrolled out of sight brings it into view");
    struct Case {
        int width, height;
        WPARAM scrollCode;   // where the bars stand before the Tab strokes
    };
    const Case cases[] = {{250, 200, SB_TOP}, {250, 200, SB_BOTTOM}, {200, 150, SB_BOTTOM}};
    for (const Case &c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SetWindowPos(Form1->Handle, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        pump();
        SetFocus(grid());
        for (UINT bar : {WM_VSCROLL, WM_HSCROLL})
            PostMessageW(Form1->Handle, bar, c.scrollCode, 0);
        pump();
        const std::pair<HWND, const char *> order[] = {{Form1->Edit1, "Edit1"}, {Form1->Edit2, "Edit2"},
                                                       {Form1->Edit3, "Edit3"}, {Form1->Button1, "FRESH"},
                                                       {grid(), "the grid"}, {Form1->Edit1, "Edit1"}};
        for (const auto &[control, name] : order) {
            key(VK_TAB);
            check(GetFocus() == control, size + ": Tab reaches " + name);
            check(inView(control), size + ": " + name + " in view after Tab");
        }
        key(VK_TAB, false, true);
        check(GetFocus() == grid() && inView(grid()), size + ": Shift+Tab back to the grid, in view");
    }
    SetWindowPos(Form1->Handle, nullptr, 376, 27, 564, 487, SWP_NOZORDER);
    pump();
    RECT groupBox = rectInParent(Form1->GroupBox2);
    check(groupBox.left == 8 && groupBox.top == 56, "layout back in place at the stored size, got " + rectText(groupBox));
    end();
}

// --- The menus' commands ------------------------------------------------------

const wchar_t *const DeviceListTitle = L"设备列表";
const wchar_t *const AboutTitle = L"关于 pciview";

void aboutBox()
{
    begin("about: from the keyboard, Alt, Right, Down and Enter; says how bytes are read and which database");
    const ULONG accesses = portAccesses();
    struct Case {
        bool withDatabase;
        std::vector<std::wstring> says;
    };
    const std::wstring ids = folderOf(selfPath()) + L"pci.ids";
    const Case cases[] = {
        {false, {L"pciview 1.1.0", L"MIT", L"simulated host bridge", L"PCI ID database: none", ids}},
        {true, {L"simulated host bridge", L"PCI ID database: " + ids, L"version 2023.04.10"}},
    };
    for (const Case &c : cases) {
        const std::string name = c.withDatabase ? "pci.ids beside the program" : "no pci.ids";
        if (c.withDatabase)
            check(CopyFileW(L"Z:\\usr\\share\\misc\\pci.ids", ids.c_str(), FALSE), "pci.ids copied beside the program");
        std::wstring said;
        whenDialog(AboutTitle, [&](HWND dialog) {
            wchar_t message[4096] = {};
            GetDlgItemTextW(dialog, 0xFFFF, message, 4096);
            said = message;
            keyIn(dialog, VK_RETURN);
        });
        SetFocus(grid());
        menuKeys({VK_RIGHT, VK_DOWN, VK_RETURN});
        stopWaitingForDialog();
        check(dialogAnswered, name + ": the About box");
        for (const std::wstring &part : c.says)
            check(said.find(part) != std::wstring::npos, name + ": says " + narrow(part) + "; said " + narrow(said));
        check(IsWindowEnabled(Form1->Handle) && GetFocus() == grid(), name + ": Form1 enabled, focus back on the grid");
    }
    DeleteFileW(ids.c_str());
    check(portAccesses() == accesses, "no port access");
    end();
}

// Shortcuts from the grid and from a field, before a table and after one.
void shortcuts()
{
    begin("shortcuts: Ctrl+C copies the table from the grid only, an edit's own copy stays; greyed without a table");
    struct Case {
        const char *name;
        const wchar_t *bus;   // BUS of the FRESH before; "x" makes it fail
        HWND focus;
        bool copies;          // the table, else what was there stays
    };
    const Case cases[] = {
        {"a failed FRESH, grid", L"x", grid(), false},
        {"after FRESH, grid", L"0", grid(), true},
        {"after FRESH, Edit2", L"0", Form1->Edit2, false},
        {"after FRESH, FRESH", L"0", Form1->Button1, false},
        {"then a failed FRESH, grid", L"x", grid(), false},
    };
    for (const Case &c : cases) {
        const std::string name = c.name;
        if (c.bus[0] == L'x') {
            watchForBox();
            fresh(c.bus, L"3", L"0");
            pump();
        } else {
            fresh(c.bus, L"3", L"0");
        }
        const UINT greyed = c.copies ? 0 : MF_GRAYED;
        if (c.bus[0] == L'x' || c.copies) {
            check((itemState(TForm1::CopyTableId) & MF_GRAYED) == greyed, name + ": 复制表格 greyed exactly without a table");
            check((itemState(TForm1::SaveTableId) & MF_GRAYED) == greyed, name + ": 保存表格 greyed exactly without a table");
            check((itemState(TForm1::RegisterDetailsId) & MF_GRAYED) == greyed,
                  name + ": 寄存器说明 greyed exactly without a table");
        }
        setClipboard(L"before");
        SetFocus(c.focus);
        SendMessageW(Form1->Edit2, EM_SETSEL, 0, -1);
        key('C', true);
        const std::wstring copied = clipboardText();
        if (c.copies) {
            const auto images = dumpImages(copied);
            check(images.size() == 1 && images.count({0, 3, 0}) && images.at({0, 3, 0}) == ::images().at({0, 3, 0}),
                  name + ": the copied text reads back as 00:03.0's bytes:\n" + narrow(copied));
            check(copied.rfind(L"00:03.0 ", 0) == 0, name + ": a heading names 00:03.0");
        } else if (c.focus == Form1->Edit2) {
            check(copied == L"3", name + ": the field's own copy, got " + narrow(copied));
        } else {
            check(copied == L"before", name + ": the clipboard unchanged, got " + narrow(copied));
        }
    }
    end();
}

// The stand-in bridge changes a byte between two ticks of Timer1.
void autoRefresh()
{
    begin("auto refresh: off at start, Timer1 reads nothing until chosen; a changed byte is marked, only it");
    SetFocus(grid());
    fresh(L"0", L"3", L"0");
    press({1, 1});
    ULONG accesses = portAccesses();
    settle(1300);
    check(portAccesses() == accesses && !Form1->Timer1.Armed(), "no reads and no system timer before it is chosen");

    toggleAutoRefresh();
    check(itemState(TForm1::AutoRefreshId) & MF_CHECKED, "自动刷新 checked");
    check(Form1->Timer1.Armed(), "Timer1 armed");
    auto ticked = [&] {
        const ULONG before = portAccesses();
        return waitFor([&] { return portAccesses() - before >= 512; });
    };
    check(ticked(), "a tick re-reads");
    const int offset = 0x46;
    const uint8_t old = ::images().at({0, 3, 0})[offset];
    setByte(0, 3, 0, offset, old ^ 0x5A);
    check(ticked(), "the next tick");
    for (int i = 0; i < 256; ++i)
        if (Form1->Table.changed(i) != (i == offset))
            check(false, "marked: offset " + std::to_string(i));
    check(Form1->Table.cell(offset % 16 + 1, offset / 16 + 1) == viewer::IntToHex(uint8_t(old ^ 0x5A), 2),
          "the cell shows the new byte");
    // Drawn in the highlight colour: that cell's text, no other's. All 256
    // cells from one capture of the grid.
    RECT area;
    const std::vector<uint32_t> shot = clientPixels(grid(), area);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t wanted = uint32_t(GetRValue(highlight)) << 16 | uint32_t(GetGValue(highlight)) << 8 |
                            GetBValue(highlight);
    auto marked = [&](Cell c) {
        for (int y = 2; y < viewer::grid::CellSize; ++y)
            for (int x = 2; x < viewer::grid::CellSize; ++x) {
                const size_t at = size_t(c.row * viewer::grid::Pitch + y) * size_t(area.right) +
                                  size_t(c.col * viewer::grid::Pitch + x);
                if ((shot[at] & 0xFFFFFF) == wanted)
                    return true;
            }
        return false;
    };
    for (int i = 0; i < 256; ++i) {
        const Cell c{i % 16 + 1, i / 16 + 1};
        if (c != Form1->StringGrid1.Current() && marked(c) != (i == offset))
            check(false, "painted mark on offset " + std::to_string(i));
    }
    check(!marked({0, 0}) && !marked(Form1->StringGrid1.Current()), "corner and current cell unmarked");
    check(ticked(), "a tick with no change");
    bool any = false;
    for (int i = 0; i < 256; ++i)
        any = any || Form1->Table.changed(i);
    check(!any, "the mark goes with the next read");

    // Behind an error box and while minimised, no reads; then on again.
    ULONG behindBox = ~0ul;
    whenDialog(Application.Title.c_str(), [&](HWND dialog) {
        const ULONG before = portAccesses();
        pumpIn(dialog, 1300);
        behindBox = portAccesses() - before;
        keyIn(dialog, VK_RETURN);
    });
    fresh(L"x", L"3", L"0");
    stopWaitingForDialog();
    check(dialogAnswered && behindBox == 0, "an error box up for 1.3 s: no reads, got " + std::to_string(behindBox));
    check(ticked(), "closed: ticks read again");
    PostMessageW(Form1->Handle, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump();
    accesses = portAccesses();
    settle(1300);
    check(portAccesses() == accesses, "minimised: no reads");
    PostMessageW(Application.Handle, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump();
    check(ticked(), "restored: ticks read again");
    // A vanished function reads as all ones, without a box.
    simulated<void(__stdcall *)(ULONG, ULONG, ULONG)>("SimulatedRemoveFunction")(0, 3, 0);
    watchForBox();
    check(ticked() && Form1->Table.cell(1, 1) == "FF", "a removed function reads FF");
    settle(100);
    check(!box.found, "no box from a tick");
    stopWatchingForBox();
    setByte(0, 3, 0, 0, 0xFF);
    for (int i = 0; i < 256; ++i)
        setByte(0, 3, 0, i, ::images().at({0, 3, 0})[size_t(i)]);

    toggleAutoRefresh();
    check(IsWindow(Form1->Handle) && !(itemState(TForm1::AutoRefreshId) & MF_CHECKED) && !Form1->Timer1.Armed(),
          "off again: unchecked, disarmed, the window still there");
    accesses = portAccesses();
    settle(1300);
    check(portAccesses() == accesses, "off: no reads");
    end();
}


// --- The tooltip and the register view ----------------------------------------

HWND tip() { return Form1->StringGrid1.Tip.Handle; }

bool tipShown() { return IsWindowVisible(tip()) != FALSE; }

std::wstring tipText()
{
    wchar_t buffer[2048] = {};
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = grid();
    tool.lpszText = buffer;
    SendMessageW(tip(), TTM_GETTEXTW, WPARAM(std::size(buffer)), reinterpret_cast<LPARAM>(&tool));
    return buffer;
}

// The pointer resting over a cell, as the system reports it to the grid.
void hover(Cell c) { PostMessageW(grid(), WM_MOUSEMOVE, 0, centre(c)); pump(); }

// The pointer gone from the grid, so that the next hover starts afresh.
void leave() { PostMessageW(grid(), WM_MOUSELEAVE, 0, 0); pump(); }

Cell cellOf(unsigned offset) { return {int(offset % 16) + 1, int(offset / 16) + 1}; }

// What the decoder says of these bytes, with the names of the pci.ids the
// window has read (it keeps a database once read, also after About's section
// took the file away again): the tooltip's line, the view's rows.
viewer::DecodedFunction decodedAsShown(const portio::ConfigImage &bytes)
{
    return viewer::decodeFunction(bytes.data(), bytes.size(), nullptr, &Form1->Ids());
}

std::wstring describe(const portio::ConfigImage &bytes, unsigned offset)
{
    return widen(viewer::describeOffset(decodedAsShown(bytes), offset));
}

std::vector<viewer::DetailRow> rowsOf(const portio::ConfigImage &bytes)
{
    return viewer::detailRows(decodedAsShown(bytes));
}

void tipBeforeRead()
{
    begin("tooltip and register view before the first read: none, also after a tick of auto refresh, and Ctrl+R "
          "opens nothing");
    SetFocus(grid());
    hover({5, 2});
    settle(900);
    check(!tipShown(), "no tip over a cell");
    key(VK_RIGHT);
    check(!tipShown(), "no tip for a cell made current by a key");
    leave();
    // A tick of auto refresh reads nothing yet, and leaves no bytes to describe.
    toggleAutoRefresh();
    check(itemState(TForm1::AutoRefreshId) & MF_CHECKED, "自动刷新 on");
    settle(1300);
    hover({5, 2});
    settle(900);
    check(!tipShown(), "no tip after a tick of auto refresh");
    leave();
    toggleAutoRefresh();
    key('R', true);
    check(!Form1->RegisterView1.IsOpen(), "Ctrl+R opens no register view");
    check(portAccesses() == 0, "no port access");
    end();
}

void tooltip()
{
    begin("tooltip: the register under the pointer or made current by a key, for the bytes last read");
    fresh(L"0", L"3", L"0");
    SetFocus(grid());
    press({1, 1});
    const portio::ConfigImage &bytes = images().at({0, 3, 0});
    struct Case {
        const char *name;
        unsigned offset;
        const char *begins;   // how the line starts; nullptr: no tip at all
    };
    const Case cases[] = {
        {"the header's Command register", 0x05, "04-05 Command"},
        {"the MSI-X capability's Message Control", 0x9A, "[98] MSI-X"},
        {"free space", 0xF0, nullptr},
    };
    for (const Case &c : cases) {
        const std::string name = c.name;
        const std::wstring expected = describe(bytes, c.offset);
        hover(cellOf(c.offset));
        if (c.begins) {
            check(!tipShown(), name + ": the tip waits its delay");
            check(waitFor(tipShown), name + ": the tip shows");
            check(tipText() == expected && expected.rfind(widen(c.begins), 0) == 0,
                  name + ": says " + narrow(tipText()) + ", expected " + narrow(expected));
        } else {
            settle(900);
            check(expected.empty() && !tipShown(), name + ": no tip");
        }
        leave();
        check(!tipShown(), name + ": gone with the pointer");
    }
    // By keyboard: the new current cell's line at once.
    press(cellOf(0x04));
    key(VK_DOWN);
    check(tipShown() && tipText() == describe(bytes, 0x14), "Down to 0x14: its line, got " + narrow(tipText()));
    key(VK_UP);
    check(tipShown() && tipText() == describe(bytes, 0x04), "Up to 0x04: its line, got " + narrow(tipText()));
    press({2, 2});
    check(!tipShown(), "a press ends it");
    end();
}

std::vector<HTREEITEM> treeItems(HWND tree, HTREEITEM parent, std::vector<int> *depths = nullptr, int depth = 0)
{
    std::vector<HTREEITEM> items;
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        items.push_back(item);
        if (depths)
            depths->push_back(depth);
        for (HTREEITEM child : treeItems(tree, item, depths, depth + 1))
            items.push_back(child);
    }
    return items;
}

std::wstring itemText(HWND tree, HTREEITEM item)
{
    wchar_t buffer[1024] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = int(std::size(buffer));
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return buffer;
}

HWND tree() { return Form1->RegisterView1.Tree; }

// --- The port driver behind dlportio.dll not running ------------------------

// What the About box says, opened from the menu bar with the keys.
std::wstring aboutSays()
{
    std::wstring said;
    whenDialog(AboutTitle, [&](HWND dialog) {
        wchar_t message[4096] = {};
        GetDlgItemTextW(dialog, 0xFFFF, message, 4096);
        said = message;
        keyIn(dialog, VK_RETURN);
    });
    SetFocus(grid());
    menuKeys({VK_RIGHT, VK_DOWN, VK_RETURN});
    stopWaitingForDialog();
    return said;
}

// A library whose driver is not running answers 0 to every read: the grid
// shows those 256 bytes as read, and the corner's tip, the register view and
// About say what they may be.
void driverStopped()
{
    begin("port driver not running: the table of 00 stays as read; the corner's tip, the register view and About "
          "say the driver may not be running");
    const auto stop = simulated<void(__stdcall *)(ULONG)>("SimulatedDriverStopped");
    const std::wstring note = widen(viewer::PortDriverSilentText);
    portio::ConfigImage zeros{};
    for (const bool stopped : {true, false}) {
        const std::string name = stopped ? "driver stopped" : "driver running";
        stop(stopped);
        fresh(L"0", L"3", L"0");
        check(dataCellsShow(stopped ? zeros : images().at({0, 3, 0})), name + ": the data cells as read");
        SetFocus(grid());
        hover({0, 0});
        if (stopped) {
            check(waitFor(tipShown) && tipText() == note, name + ": the corner's tip says " + narrow(tipText()));
        } else {
            settle(900);
            check(!tipShown(), name + ": no tip on the corner");
        }
        leave();
        key('R', true);
        const auto items = treeItems(tree(), nullptr);
        check(!items.empty() && (itemText(tree(), items.front()) == note) == stopped,
              name + ": the register view's first row, " + (items.empty() ? "none" : narrow(itemText(tree(), items.front()))));
        PostMessageW(Form1->RegisterView1.Handle, WM_CLOSE, 0, 0);
        pump();
        SetForegroundWindow(Form1->Handle);
        const std::wstring said = aboutSays();
        check(dialogAnswered && (said.find(note) != std::wstring::npos) == stopped,
              name + ": About " + (stopped ? "says" : "does not say") + " it; said " + narrow(said));
    }
    stop(0);
    end();
}

HTREEITEM selectedItem()
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// Whether the tree shows exactly these rows, in order and at their depths.
bool treeShows(const std::vector<viewer::DetailRow> &rows, std::string &got)
{
    std::vector<int> depths;
    const auto items = treeItems(tree(), nullptr, &depths);
    bool same = items.size() == rows.size() && !rows.empty();
    got = std::to_string(items.size()) + " rows, expected " + std::to_string(rows.size());
    for (size_t i = 0; same && i < items.size(); ++i) {
        same = depths[i] == rows[i].depth && narrow(itemText(tree(), items[i])) == rows[i].text;
        if (!same)
            got = "row " + std::to_string(i) + ": " + narrow(itemText(tree(), items[i])) + ", expected " +
                  rows[i].text;
    }
    return same;
}

// A row's text as the tree shows it; none where there is no such row.
std::wstring rowText(const std::vector<viewer::DetailRow> &rows, int row)
{
    return row >= 0 && size_t(row) < rows.size() ? widen(rows[size_t(row)].text) : L"(no row)";
}

// The register row (depth 1) of `rows` that holds `offset`.
int registerRow(const std::vector<viewer::DetailRow> &rows, unsigned offset)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].depth == 1 && offset >= rows[i].offset && offset < rows[i].offset + rows[i].width)
            return int(i);
    return -1;
}

// The colour most of the selected row's label is painted in, along its top line.
COLORREF selectedRowBackground()
{
    HTREEITEM item = selectedItem();
    RECT r{};
    std::memcpy(&r, &item, sizeof item);   // the message takes the item in the rectangle
    if (!item || !SendMessageW(tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)))
        return CLR_INVALID;
    UpdateWindow(tree());
    HDC dc = GetDC(tree());
    std::map<COLORREF, int> seen;
    for (int x = r.left; x < r.right; ++x)
        ++seen[GetPixel(dc, x, r.top)];
    ReleaseDC(tree(), dc);
    const auto most = std::max_element(seen.begin(), seen.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    return most == seen.end() ? CLR_INVALID : most->first;
}

std::wstring selectedText() { return selectedItem() ? itemText(tree(), selectedItem()) : L"(none)"; }

// The register view, opened with Ctrl+R after a read of 00:03.0 unless a
// section before left it open: each section can also run alone.
void openRegisterView()
{
    if (Form1->RegisterView1.IsOpen())
        return;
    fresh(L"0", L"3", L"0");
    SetFocus(grid());
    key('R', true);
}

void registerView()
{
    begin("register view: Ctrl+R beside the window, the decode as a tree, selection both ways, Ctrl+C is pcitable -vv");
    fresh(L"0", L"3", L"0");
    const portio::ConfigImage &bytes = images().at({0, 3, 0});
    const auto rows = rowsOf(bytes);
    press(cellOf(0x06));
    key('R', true);
    check(waitFor([] { return Form1->RegisterView1.IsOpen() && IsWindowVisible(Form1->RegisterView1.Handle); }),
          "Ctrl+R opens it");
    HWND view = Form1->RegisterView1.Handle;
    check(GetWindow(view, GW_OWNER) == Form1->Handle, "owned by Form1");
    check(text(view) == L"寄存器说明 - 00:03.0", "titled with the function, got " + narrow(text(view)));
    RECT v, f;
    GetWindowRect(view, &v);
    GetWindowRect(Form1->Handle, &f);
    check((v.right <= f.left || v.left >= f.right) && v.top == f.top && v.right - v.left >= 300,
          "beside Form1, not over it: " + rectText(v));
    check(IsWindowEnabled(Form1->Handle), "not modal");
    std::string got;
    const bool shows = treeShows(rows, got);   // before the message reads `got`
    check(shows, "the rows of 00:03.0: " + got);
    check(rows.empty() || rows.back().text != viewer::ExtendedSpaceUnavailable,
          "no extended-space row for a function that is no PCI Express one");

    // Grid to view: the current cell's register is selected.
    const int status = registerRow(rows, 0x06);
    check(status >= 0 && selectedText() == rowText(rows, status),
          "the current cell 0x06 selects its register, got " + narrow(selectedText()));
    SetFocus(grid());
    key(VK_RIGHT);   // 0x07: the same register stays selected
    check(selectedText() == rowText(rows, status), "0x07, the same register");
    press(cellOf(0x9B));
    const int msix = registerRow(rows, 0x9B);
    check(msix >= 0 && selectedText() == rowText(rows, msix),
          "a press on 0x9B selects its register, got " + narrow(selectedText()));
    check(Form1->Table.cell(0, 0) == "9B", "the corner as for any press");
    // The row selected from the grid, the focus in the grid: drawn in the
    // highlight colour, as Qt draws it, not in the unfocused tree's grey.
    check(GetFocus() == grid() && selectedRowBackground() == GetSysColor(COLOR_HIGHLIGHT),
          "the selected row in the highlight colour while the grid has the focus");

    // View to grid, with the keys in the tree: its first byte becomes current, the corner says it.
    SetFocus(tree());
    const ULONG accesses = portAccesses();
    selectCalls = 0;
    key(VK_HOME);
    key(VK_DOWN);
    const auto items = treeItems(tree(), nullptr);
    const int position = int(std::find(items.begin(), items.end(), selectedItem()) - items.begin());
    check(position == 1 && rows.size() > 1, "Home, Down: the second row, got row " + std::to_string(position));
    if (position >= 0 && size_t(position) < rows.size() && rows[size_t(position)].width) {
        const unsigned offset = rows[size_t(position)].offset;
        check(Form1->StringGrid1.Current() == cellOf(offset) &&
                  Form1->Table.cell(0, 0) == viewer::IntToHex(offset, 2),
              "the grid's current cell and corner follow, got " + Form1->Table.cell(0, 0));
    }
    check(selectCalls >= 1, "through the grid's select call");
    check(GetFocus() == tree(), "the focus stays in the tree");
    // With the mouse on a capability's register row.
    if (msix >= 0 && size_t(msix) < items.size()) {
        const unsigned target = rows[size_t(msix)].offset;
        HTREEITEM item = items[size_t(msix)];
        SendMessageW(tree(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        RECT r{};
        std::memcpy(&r, &item, sizeof item);   // the message takes the item in the rectangle
        SendMessageW(tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        click(tree(), at((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        check(selectedItem() == item, "the clicked row is selected");
        check(Form1->StringGrid1.Current() == cellOf(target) && Form1->Table.cell(0, 0) == viewer::IntToHex(target, 2),
              "a click on the row makes " + viewer::IntToHex(target, 2) + " current, got " + Form1->Table.cell(0, 0));
    }
    check(portAccesses() == accesses, "selecting reads nothing");

    // Ctrl+C in the tree: pcitable -vv's text for the same bytes.
    setClipboard(L"before");
    SetFocus(tree());
    key('C', true);
    std::wstring copied;
    for (wchar_t c : clipboardText())
        if (c != L'\r')
            copied += c;
    const viewer::PciFunction fn = viewer::functionFromBytes(0, 3, 0, bytes);
    // The window reads hardware, where lspci words no region for a 64-bit region's upper half.
    const std::wstring expected =
        widen(viewer::verboseText(fn, bytes.data(), bytes.size(), Form1->Ids(), 2, /*live=*/true));
    check(!expected.empty() && copied == expected, "Ctrl+C copies pcitable -vv's text:\n" + narrow(copied));
    check(copied.rfind(L"00:03.0 ", 0) == 0, "it starts with the heading line");

    // A second Ctrl+R brings the same window forward.
    SetFocus(grid());
    key('R', true);
    check(Form1->RegisterView1.Handle == view, "a second Ctrl+R opens no second window");
    end();
}

void registerViewFollows()
{
    begin("register view and tooltip follow each FRESH and each tick and keep the selected row");
    openRegisterView();
    fresh(L"0", L"3", L"0");
    portio::ConfigImage bytes = images().at({0, 3, 0});
    const unsigned control = 0x9A;   // MSI-X Message Control; its top bit is the enable
    press(cellOf(control));
    const auto before = rowsOf(bytes);
    const int row = registerRow(before, control);
    check(row >= 0 && selectedText() == rowText(before, row), "the register selected");
    hover(cellOf(control + 1));
    check(waitFor(tipShown), "a tip over 0x9B");

    toggleAutoRefresh();   // on
    check(itemState(TForm1::AutoRefreshId) & MF_CHECKED, "自动刷新 on");
    bytes[control + 1] ^= 0x80;
    setByte(0, 3, 0, int(control + 1), bytes[control + 1]);
    const auto after = rowsOf(bytes);
    std::string got;
    check(waitFor([&] { return treeShows(after, got); }), "a tick: the new value's rows: " + got);
    check(row >= 0 && rowText(before, row) != rowText(after, row), "the register's text changed");
    check(row >= 0 && selectedText() == rowText(after, row),
          "the same row still selected, got " + narrow(selectedText()));
    check(tipShown() && tipText() == describe(bytes, control + 1), "the tip follows the tick: " + narrow(tipText()));
    toggleAutoRefresh();   // off again
    check(!(itemState(TForm1::AutoRefreshId) & MF_CHECKED), "自动刷新 off");
    setByte(0, 3, 0, int(control + 1), images().at({0, 3, 0})[control + 1]);
    leave();

    // FRESH of another function: its rows, and the header's register stays selected.
    press(cellOf(0x04));
    fresh(L"0", L"0", L"0");
    const auto host = rowsOf(images().at({0, 0, 0}));
    const bool showsHost = treeShows(host, got);
    check(showsHost, "FRESH 00:00.0: its rows: " + got);
    check(text(Form1->RegisterView1.Handle) == L"寄存器说明 - 00:00.0", "and its title");
    const int command = registerRow(host, 0x04);
    check(command >= 0 && selectedText() == rowText(host, command),
          "Command still selected, got " + narrow(selectedText()));
    end();
}

void extendedSpace()
{
    begin("register view: a PCI Express or PCI-X function says its extended space cannot be read here");
    openRegisterView();
    // 00:04.0 gains a capability after MSI-X: PCI Express (ID 10h, version 2,
    // an endpoint), then PCI-X (ID 07h); both kinds of function have extended space.
    struct Case {
        const char *name;
        uint8_t id, second;
    };
    const Case cases[] = {{"PCI Express", 0x10, 0x02}, {"PCI-X", 0x07, 0x00}};
    for (const Case &c : cases) {
        const std::string name = c.name;
        portio::ConfigImage bytes = images().at({0, 4, 0});
        const std::pair<int, uint8_t> added[] = {{0x99, 0xB0}, {0xB0, c.id}, {0xB1, 0x00}, {0xB2, c.second}, {0xB3, 0x00}};
        for (const auto &[offset, value] : added) {
            bytes[size_t(offset)] = value;
            setByte(0, 4, 0, offset, value);
        }
        fresh(L"0", L"4", L"0");
        auto rows = rowsOf(bytes);
        rows.push_back({0, viewer::ExtendedSpaceUnavailable, 0, 0});
        std::string got;
        const bool shows = treeShows(rows, got);
        check(shows, name + ": the decoder's rows, then the extended-space row: " + got);
        // Selecting it moves nothing: it stands for no byte of the grid.
        const Cell current = Form1->StringGrid1.Current();
        SetFocus(tree());
        key(VK_END);
        check(selectedText() == widen(viewer::ExtendedSpaceUnavailable) && Form1->StringGrid1.Current() == current,
              name + ": End selects it, the grid stays, got " + narrow(selectedText()));
        for (const auto &[offset, value] : added)
            setByte(0, 4, 0, offset, images().at({0, 4, 0})[size_t(offset)]);
    }
    PostMessageW(Form1->RegisterView1.Handle, WM_CLOSE, 0, 0);
    pump();
    check(!Form1->RegisterView1.IsOpen() && IsWindow(Form1->Handle), "the close box closes it alone");
    end();
}

int listCount(HWND dialog) { return ListView_GetItemCount(GetDlgItem(dialog, DeviceListDialog::ListId)); }

std::wstring listText(HWND dialog, int row, int column)
{
    wchar_t t[256] = {};
    ListView_GetItemText(GetDlgItem(dialog, DeviceListDialog::ListId), row, column, t, 256);
    return t;
}

void deviceList()
{
    begin("device list: Ctrl+D, the functions with IDs and names, typing filters, Enter or a double click reads one");
    const std::wstring idsPath = folderOf(selfPath()) + L"pci.ids";
    struct Case {
        const char *name;
        bool withDatabase;
        std::wstring typed;
        int rows;              // after typing
        WPARAM finish;         // VK_RETURN, VK_ESCAPE, or 0 for a double click on the second row
        const wchar_t *chosen;  // fields after, or nullptr: unchanged
    };
    const Case cases[] = {
        {"Enter after typing a slot", false, L"00:03", 1, VK_RETURN, L"0 3 0"},
        {"Enter after typing an ID", false, L"1AF4:1045", 1, VK_RETURN, L"0 1 0"},
        {"a double click", false, L"", 6, 0, L"0 1 0"},
        {"Down and Enter", false, L"", 6, VK_DOWN, L"0 1 0"},
        {"Esc", false, L"1af4", 5, VK_ESCAPE, nullptr},
        {"a filter that matches nothing, Enter", false, L"zzz", 0, VK_RETURN, nullptr},
        {"a name, with pci.ids", true, L"network", 1, VK_RETURN, L"0 3 0"},
    };
    for (const Case &c : cases) {
        const std::string name = c.name;
        if (c.withDatabase)
            check(CopyFileW(L"Z:\\usr\\share\\misc\\pci.ids", idsPath.c_str(), FALSE),
                  name + ": pci.ids copied beside the program");
        // Names where the window has read a database (it keeps one once read), IDs alone where not.
        const bool named = c.withDatabase || Form1->Ids().loaded();
        const viewer::PciIds ids = named ? viewer::PciIds::load("Z:\\usr\\share\\misc\\pci.ids") : viewer::PciIds();
        setFields(L"7", L"7", L"7");
        SetFocus(grid());
        int rowsAtStart = 0, rowsTyped = 0;
        std::vector<std::wstring> firstRow, expectedFirstRow;
        whenDialog(DeviceListTitle, [&](HWND dialog) {
            setModifiers(false, false);
            rowsAtStart = listCount(dialog);
            for (int col = 0; col < 6; ++col)
                firstRow.push_back(listText(dialog, 0, col));
            // The class name falls back to the number as lspci's does, never empty.
            expectedFirstRow = {L"00:00.0", L"8086:0d57", L"0600", widen(ids.vendorName(0x8086)),
                                widen(ids.deviceName(0x8086, 0x0d57)), named ? L"Host bridge" : L"Class 0600"};
            typeIn(dialog, c.typed);
            rowsTyped = listCount(dialog);
            if (c.finish == VK_DOWN) {
                keyIn(dialog, VK_DOWN);
                keyIn(dialog, VK_RETURN);
            } else if (c.finish) {
                keyIn(dialog, c.finish);
                if (c.rows == 0)
                    keyIn(dialog, VK_ESCAPE);   // Enter chose nothing: the dialog stays
            } else {
                HWND list = GetDlgItem(dialog, DeviceListDialog::ListId);
                RECT r;
                ListView_GetItemRect(list, 1, &r, LVIR_LABEL);
                const LPARAM where = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
                    PostMessageW(list, m, m == WM_LBUTTONUP ? 0 : MK_LBUTTON, where);
                pumpIn(dialog);
            }
        });
        key('D', true);
        stopWaitingForDialog();
        check(dialogAnswered, name + ": the dialog opened");
        check(!dialogTitled(DeviceListTitle), name + ": and closed");
        check(rowsAtStart == 6, name + ": six functions listed, got " + std::to_string(rowsAtStart));
        check(firstRow == expectedFirstRow, name + ": the first row's columns, got " + narrow(firstRow.empty() ? L"" : firstRow[0] + L"|" + firstRow[1] + L"|" + firstRow[2] + L"|" + firstRow[3] + L"|" + firstRow[4] + L"|" + firstRow[5]));
        check(rowsTyped == c.rows, name + ": rows after typing, got " + std::to_string(rowsTyped));
        const std::wstring fields = text(Form1->Edit1) + L" " + text(Form1->Edit2) + L" " + text(Form1->Edit3);
        check(fields == (c.chosen ? c.chosen : L"7 7 7"), name + ": fields " + narrow(fields));
        // The scan's vendor reads, then one FRESH where a function was chosen.
        if (c.chosen) {
            const unsigned bus = unsigned(std::wcstoul(c.chosen, nullptr, 10)), dev = unsigned(c.chosen[2] - L'0');
            check(Form1->Table.hasTable() && Form1->Table.Bus == bus && Form1->Table.Dev == dev &&
                      dataCellsShow(::images().at({uint8_t(bus), uint8_t(dev), 0})),
                  name + ": FRESH read the chosen function");
            check(GetFocus() == grid(), name + ": FRESH pressed, the focus back on the grid where Ctrl+D was pressed");
        }
        if (c.withDatabase)
            DeleteFileW(idsPath.c_str());
    }
    end();
}

void slowScan()
{
    begin("device list: a slow scan shows its progress and Esc cancels it; Ctrl+D twice opens one list");
    busDelay(4);
    setFields(L"7", L"7", L"7");
    SetFocus(grid());
    LRESULT firstPos = 0, laterPos = 0;
    int dialogs = 0;
    auto progressOf = [](HWND dialog) -> LRESULT {
        HWND progress = GetDlgItem(dialog, DeviceListDialog::ProgressId);
        return IsWindowVisible(progress) ? SendMessageW(progress, PBM_GETPOS, 0, 0) : -1;
    };
    // Seen twice while it scans, from inside its loop; the second time Esc.
    whenDialog(DeviceListTitle, [&](HWND) {
        setModifiers(false, false);
        firstPos = progressOf(dialogTitled(DeviceListTitle));
        whenDialog(DeviceListTitle, [&](HWND dialog) {
            laterPos = progressOf(dialog);
            for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
                dialogs += w == dialog ? 1 : 0;
            keyIn(dialog, VK_ESCAPE);
        });
    });
    // Two Ctrl+D strokes in the queue at once.
    setModifiers(true, false);
    for (int i = 0; i < 2; ++i) {
        PostMessageW(grid(), WM_KEYDOWN, 'D', 1);
        PostMessageW(grid(), WM_KEYUP, 'D', LPARAM(0xC0000001u));
    }
    pump();
    setModifiers(false, false);
    stopWaitingForDialog();
    check(firstPos > 0 && laterPos > firstPos && laterPos < 256,
          "the progress shows and moves while it scans: " + std::to_string(firstPos) + ", then " +
              std::to_string(laterPos) + " of 256 buses");
    check(dialogs == 1, "one list for two Ctrl+D");
    const ULONG after = portAccesses();
    settle(300);
    check(portAccesses() == after && !dialogTitled(DeviceListTitle), "Esc ended the scan and the list");
    check(text(Form1->Edit1) == L"7", "fields unchanged");
    busDelay(0);
    end();
}

void saveTable()
{
    begin("save: Ctrl+S, a path typed and Enter writes the text; Esc writes nothing; failures say why");
    SetFocus(grid());
    fresh(L"0", L"3", L"0");
    wchar_t tempFolder[MAX_PATH];
    GetTempPathW(MAX_PATH, tempFolder);
    const std::wstring folder = std::wstring(tempFolder) + L"pciview-save\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring saved = folder + L"table.txt", cancelled = folder + L"cancelled.txt";
    DeleteFileW(saved.c_str());
    struct Case {
        const char *name;
        std::wstring typed;
        WPARAM finish;
    };
    const Case cases[] = {{"a path and Enter", saved, VK_RETURN}, {"Esc", cancelled, VK_ESCAPE}};
    for (const Case &c : cases) {
        const std::string name = c.name;
        bool seen = false;
        // The system's save dialog, titled in the system's words: found as Form1's.
        whenDialog(nullptr, [&](HWND dialog) {
            seen = true;
            setModifiers(false, false);
            pumpIn(dialog, 300);
            SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
            typeIn(dialog, c.typed);
            keyIn(dialog, c.finish);
        });
        key('S', true);
        stopWaitingForDialog();
        check(seen, name + ": the save dialog opened");
        settle(200);
    }
    HANDLE file = CreateFileW(saved.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes(8192, '\0');
    DWORD got = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
        CloseHandle(file);
    }
    bytes.resize(got);
    const auto images = dumpImages(widen(bytes));
    check(images.size() == 1 && images.count({0, 3, 0}) && images.at({0, 3, 0}) == ::images().at({0, 3, 0}),
          "the saved file reads back as 00:03.0's bytes: " + bytes.substr(0, 80));
    check(GetFileAttributesW(cancelled.c_str()) == INVALID_FILE_ATTRIBUTES, "Esc saved nothing");

    // Where the write or the rename fails: a box with the path and the system's reason, no file left behind.
    const std::wstring subfolder = folder + L"a folder.txt";
    CreateDirectoryW(subfolder.c_str(), nullptr);
    struct Failure {
        const char *name;
        std::wstring path;
    };
    const Failure failures[] = {
        {"a path that is a folder", subfolder},
        {"a folder that cannot be written", L"Z:\\proc\\pciview-table.txt"},
    };
    for (const Failure &f : failures) {
        watchForBox();
        const bool ok = Form1->SaveTable(f.path);
        pump();
        check(!ok && box.found, std::string(f.name) + ": a box");
        check(box.text.find(f.path) != std::wstring::npos && box.text.size() > f.path.size() + 30,
              std::string(f.name) + ": names the path and the reason: " + narrow(box.text));
        check(box.caption == Application.Title && box.stopIcon, std::string(f.name) + ": the error box's look");
    }
    WIN32_FIND_DATAW found;
    int files = 0;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    check(files == 1, "only the saved file in its folder, no temporary left: " + std::to_string(files));
    RemoveDirectoryW(subfolder.c_str());
    DeleteFileW(saved.c_str());
    RemoveDirectoryW(folder.c_str());
    end();
}

// Inside the save dialog's loop: Yes to its question whether to replace the
// file; then the error box, owned by the application window, read and closed.
HWND saveDialog = nullptr;
std::wstring saveBoxText;
bool replaceAnswered = false;

BOOL CALLBACK answerSaveBoxes(HWND hwnd, LPARAM)
{
    wchar_t cls[16];
    GetClassNameW(hwnd, cls, 16);
    if (std::wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(hwnd))
        return TRUE;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner == saveDialog && saveDialog && GetDlgItem(hwnd, IDYES)) {
        replaceAnswered = true;
        PostMessageW(GetDlgItem(hwnd, IDYES), BM_CLICK, 0, 0);
    } else if (owner == Application.Handle) {
        wchar_t message[2048] = {};
        GetDlgItemTextW(hwnd, 0xFFFF, message, 2048);
        saveBoxText = message;
        PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
}

void CALLBACK watchSaveBoxes(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), answerSaveBoxes, 0);
}

void saveTraps()
{
    begin("save: a link planted in a shared sticky folder, a dangling link, a pipe and a device are refused "
          "at once; a replaced file's other hard link keeps the old text");
    SetFocus(grid());
    fresh(L"0", L"3", L"0");
    const std::string share = "/tmp/pciview-win32-share-" + std::to_string(GetCurrentProcessId());
    const std::wstring folder = zPath(share + "/");
    const std::string victim = share + "-victim.conf";
    // Another user's link in a folder everyone may write, as a sticky /tmp/share is.
    check(unixCommand("rm -rf " + share + " && mkdir -m 1777 " + share + " && echo victim > " + victim + " && ln -s " +
                      victim + " " + share + "/00-03.0.txt && (chown -h nobody " + share + "/00-03.0.txt || true) && ln -s " +
                      share + "/made-through-the-link " + share + "/dangling.txt && mkfifo " + share +
                      "/pipe.txt && printf old > " + share + "/old.txt && ln " + share + "/old.txt " + share + "/other.txt && (mknod " +
                      share + "/full.txt c 1 7 || true)"),
          "the shared folder made");

    // Ctrl+S in that folder, Enter on the offered name, Yes to replacing it.
    wchar_t startFolder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, startFolder);
    SetCurrentDirectoryW(folder.c_str());
    saveBoxText.clear();
    replaceAnswered = false;
    std::wstring offered;
    const UINT_PTR watch = SetTimer(nullptr, 0, 50, watchSaveBoxes);
    whenDialog(nullptr, [&](HWND dialog) {
        saveDialog = dialog;
        setModifiers(false, false);
        pumpIn(dialog, 300);
        offered = text(GetFocus());
        keyIn(dialog, VK_RETURN);
    });
    key('S', true);
    stopWaitingForDialog();
    waitFor([] { return !saveBoxText.empty(); });
    KillTimer(nullptr, watch);
    saveDialog = nullptr;
    SetCurrentDirectoryW(startFolder);
    check(offered == L"00-03.0.txt", "the name offered: " + narrow(offered));
    check(replaceAnswered, "the dialog asked whether to replace it, and Yes");
    const std::wstring link = folder + L"00-03.0.txt";
    check(saveBoxText == L"The table could not be saved to " + link +
                             L": it is a symbolic link, which a save does not follow.",
          "the box says it is a link: " + narrow(saveBoxText));
    const std::wstring victimPath = zPath(victim);
    check(fileBytes(victimPath) == "victim\n", "the link's target untouched: " + fileBytes(victimPath));

    struct Case {
        const char *name;
        const wchar_t *file;
        const wchar_t *reason;   // nullptr: saved
    };
    const Case cases[] = {
        {"a dangling link", L"dangling.txt", L"it is a symbolic link, which a save does not follow."},
        {"a pipe with no reader", L"pipe.txt", L"it is a pipe."},
        {"a device", L"full.txt", L"it is a device, not a file."},
        {"a file with a second hard link", L"old.txt", nullptr},
    };
    for (const Case &c : cases) {
        const std::wstring path = folder + c.file;
        if (std::wcscmp(c.file, L"full.txt") == 0 && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND)
            continue;   // no device node made here (not root)
        watchForBox();
        const bool saved = Form1->SaveTable(path);
        pump();
        stopWatchingForBox();
        if (c.reason) {
            check(!saved && box.text == L"The table could not be saved to " + path + L": " + c.reason,
                  std::string(c.name) + ": " + narrow(box.text));
        } else {
            check(saved && !box.found, std::string(c.name) + ": saved");
            const auto images = dumpImages(widen(fileBytes(path)));
            check(images.size() == 1 && images.count({0, 3, 0}), std::string(c.name) + ": the table in it");
        }
    }
    // Under Wine the replaced file's mode is Wine's mapping, not the save's.
    check(fileBytes(folder + L"other.txt") == "old", "the other link keeps the old text: " + fileBytes(folder + L"other.txt"));
    // unixCommand tells only that the command ran: the verdict is a file's.
    unixCommand("test -L " + share + "/00-03.0.txt && test -L " + share + "/dangling.txt && test -p " + share +
                "/pipe.txt && test ! -e " + share + "/made-through-the-link && ! ls -A " + share +
                " | grep -q pciview && echo kept > " + share + "/verdict");
    check(fileBytes(folder + L"verdict") == "kept\n",
          "the links and the pipe stand, nothing made through a link, no temporary file left");

    // A full file system (as root, where a tmpfs can be mounted): the box
    // says so, the old file stays byte for byte, and no temporary file is left.
    const std::string full = share + "-full";
    unixCommand("mkdir -p " + full + " && mount -t tmpfs -o size=64k tmpfs " + full + " && printf old > " + full +
                "/old.txt && (dd if=/dev/zero of=" + full + "/filler bs=4096; dd if=/dev/zero of=" + full +
                "/filler bs=1 oflag=append conv=notrunc; touch " + full + "/mounted) 2>/dev/null");
    if (GetFileAttributesW(zPath(full + "/mounted").c_str()) != INVALID_FILE_ATTRIBUTES) {
        const std::wstring old = zPath(full + "/old.txt");
        watchForBox();
        const bool saved = Form1->SaveTable(old);
        pump();
        stopWatchingForBox();
        check(!saved && box.text.rfind(L"The table could not be saved to " + old + L": ", 0) == 0 &&
                  box.text.size() > old.size() + 40,
              "a full file system: the box says why: " + narrow(box.text));
        check(fileBytes(old) == "old", "a full file system: the old file as it was: " + fileBytes(old));
        unixCommand("ls -A " + full + " | grep -q pciview || echo none > " + share + "/left");
        check(fileBytes(folder + L"left") == "none\n", "a full file system: no temporary file left");
    }
    unixCommand("umount " + full + "; rmdir " + full + "; rm -rf " + share + " " + victim);
    end();
}

// --- The table both windows share -----------------------------------------

std::vector<std::string> shownTable;

void addFact(const std::vector<std::string> &fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "\t" : "") + fields[i];
    shownTable.push_back(line);
}

std::string controlName(HWND hwnd)
{
    const std::pair<HWND, const char *> names[] = {{grid(), "StringGrid1"}, {Form1->Edit1, "Edit1"},
                                                   {Form1->Edit2, "Edit2"},  {Form1->Edit3, "Edit3"},
                                                   {Form1->Button1, "Button1"}};
    for (const auto &[control, name] : names)
        if (control == hwnd)
            return name;
    return hwnd ? "another window" : "none";
}

// A scan slowed by a busy machine lets the dialog's messages through: the list is filled at its end.
void waitForTheList(HWND dialog)
{
    const DWORD start = GetTickCount();
    while (listCount(dialog) == 0 && GetTickCount() - start < 5000)
        pumpIn(dialog, 20);
}

void listFacts(const std::string &label)
{
    whenDialog(DeviceListTitle, [&](HWND dialog) {
        setModifiers(false, false);
        waitForTheList(dialog);
        for (int row = 0; row < listCount(dialog); ++row) {
            std::vector<std::string> fields{label};
            for (int column = 0; column < 6; ++column)
                fields.push_back(narrow(listText(dialog, row, column)));
            addFact(fields);
        }
        HWND count = GetDlgItem(dialog, DeviceListDialog::StatusId);
        addFact({label + ", count", narrow(text(count))});
        for (const char *typed : {"class", "[ffff]", "NETWORK", "1af4:104", "Device"}) {
            SendMessageW(GetDlgItem(dialog, DeviceListDialog::FilterId), EM_SETSEL, 0, -1);
            keyIn(dialog, VK_DELETE);
            typeIn(dialog, widen(typed));
            addFact({label + ", filter", typed, std::to_string(listCount(dialog)), narrow(text(count))});
        }
        keyIn(dialog, VK_ESCAPE);
    });
    SetFocus(grid());
    key('D', true);
    stopWaitingForDialog();
}

// Ctrl+S, the path typed, Enter, Yes to replacing it: the error box's text, if any.
std::wstring saveByKeys(const std::wstring &path, std::wstring *offered = nullptr, std::vector<std::string> *filters = nullptr,
                        std::wstring *title = nullptr)
{
    saveBoxText.clear();
    const UINT_PTR watch = SetTimer(nullptr, 0, 50, watchSaveBoxes);
    whenDialog(nullptr, [&](HWND dialog) {
        saveDialog = dialog;
        setModifiers(false, false);
        pumpIn(dialog, 300);
        if (title)
            *title = text(dialog);
        if (offered)
            *offered = text(GetFocus());
        if (filters) {
            HWND types = GetDlgItem(dialog, cmb1);
            for (LRESULT i = 0; i < SendMessageW(types, CB_GETCOUNT, 0, 0); ++i) {
                wchar_t item[256] = {};
                SendMessageW(types, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
                filters->push_back(narrow(item));
            }
        }
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        typeIn(dialog, path);
        keyIn(dialog, VK_RETURN);
    });
    SetFocus(grid());
    key('S', true);
    stopWaitingForDialog();
    settle(200);
    KillTimer(nullptr, watch);
    saveDialog = nullptr;
    return saveBoxText;
}

// The register view's current row and its open branches.
void viewFact(const std::string &step)
{
    std::vector<std::string> open{"register view, open"};
    for (HTREEITEM item : treeItems(tree(), nullptr)) {
        const bool branch = SendMessageW(tree(), TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0;
        if (branch && (SendMessageW(tree(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED))
            open.push_back(narrow(itemText(tree(), item)));
    }
    addFact({"register view, " + step, selectedItem() ? narrow(itemText(tree(), selectedItem())) : "(none)"});
    addFact(open);
}

// The same clicks and keys as the Qt half: what is current and open after each.
void registerViewFacts()
{
    if (Form1->RegisterView1.IsOpen()) {
        PostMessageW(Form1->RegisterView1.Handle, WM_CLOSE, 0, 0);
        pump();
    }
    fresh(L"0", L"3", L"0");
    press(cellOf(0x04));
    key('R', true);
    check(waitFor([] { return Form1->RegisterView1.IsOpen(); }), "Ctrl+R opens the register view");
    viewFact("Ctrl+R on 04");
    SetFocus(tree());
    key(VK_RIGHT);
    key(VK_DOWN);
    viewFact("Right, Down in the tree");
    press(cellOf(0x05));
    viewFact("a click on 05");
    SetFocus(tree());
    key(VK_HOME);
    viewFact("Home in the tree");
    press(cellOf(0x06));
    viewFact("a click on 06");
    SetFocus(tree());
    key(VK_LEFT);
    key(VK_LEFT);
    viewFact("Left, Left in the tree");
    fresh(L"0", L"0", L"0");
    viewFact("FRESH of 00:00.0");
    fresh(L"0", L"3", L"0");
    viewFact("FRESH of 00:03.0 again");
    PostMessageW(Form1->RegisterView1.Handle, WM_CLOSE, 0, 0);
    pump();
}

void bothWindows()
{
    begin("both windows: the list's rows and filter counts, the focus after a choice, the copied text, the save's "
          "name, filters and failures as tests/fixtures/both-windows.table has them");
    shownTable.clear();
    const std::string fixtures = FIXTURE_DIR;
    const std::string folder = "/tmp/pciview-win32-both-" + std::to_string(GetCurrentProcessId());
    check(unixCommand("rm -rf " + folder + " && mkdir " + folder), "a folder for the files");

    // The menus as a user reads them: captions, shortcuts, separators.
    for (int m = 0; m < GetMenuItemCount(Form1->MainMenu1); ++m) {
        wchar_t title[64] = {};
        GetMenuStringW(Form1->MainMenu1, UINT(m), title, 64, MF_BYPOSITION);
        std::vector<std::string> items{"menu " + narrow(title)};
        HMENU sub = GetSubMenu(Form1->MainMenu1, m);
        for (int i = 0; i < GetMenuItemCount(sub); ++i) {
            wchar_t caption[64] = {};
            GetMenuStringW(sub, UINT(i), caption, 64, MF_BYPOSITION);
            const UINT state = GetMenuState(sub, UINT(i), MF_BYPOSITION);
            std::string item = state & MF_SEPARATOR ? "-" : narrow(caption);
            if (const size_t tab = item.find('\t'); tab != std::string::npos)
                item[tab] = ' ';
            items.push_back(item);
        }
        addFact(items);
    }

    const std::wstring idsBefore = Form1->PciIdsPath;
    Form1->PciIdsPath = zPath(folder + "/none.ids");
    listFacts("without pci.ids");
    Form1->PciIdsPath = zPath(fixtures + "/both-windows.ids");
    listFacts("with pci.ids");

    for (HWND from : {grid(), Form1->Edit2}) {
        SetFocus(from);
        whenDialog(DeviceListTitle, [&](HWND dialog) {
            setModifiers(false, false);
            waitForTheList(dialog);
            keyIn(dialog, VK_RETURN);
        });
        key('D', true);
        stopWaitingForDialog();
        pump();
        addFact({"focus after a choice, Ctrl+D from", controlName(from), controlName(GetFocus())});
    }
    key('9');
    addFact({"9 typed after a choice, DEV shows", narrow(text(Form1->Edit2))});

    fresh(L"0", L"3", L"0");
    SetFocus(grid());
    key('C', true);
    std::string copied;
    for (char c : narrow(clipboardText()))
        if (c != '\r')
            copied += c;
    for (size_t start = 0;;) {
        const size_t end = copied.find('\n', start);
        addFact({"copied", copied.substr(start, end - start)});
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    std::wstring offered, title;
    std::vector<std::string> filters;
    check(saveByKeys(zPath(folder + "/table"), &offered, &filters, &title).empty(), "saved without a box");
    addFact({"save, the dialog's title", narrow(title)});
    addFact({"save, the name offered", narrow(offered)});
    filters.insert(filters.begin(), "save, the filters");
    addFact(filters);
    std::string saved;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(zPath(folder + "/table*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            saved += (saved.empty() ? "" : " ") + narrow(found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    addFact({"save, \"table\" typed, saved as", saved});

    check(unixCommand("ln -s " + folder + "/table.txt " + folder + "/link.txt && mkfifo " + folder + "/pipe.txt"),
          "a link and a pipe made");
    for (const char *kind : {"link", "pipe"}) {
        const std::wstring path = zPath(folder + "/" + kind + ".txt");
        std::string shownText = narrow(saveByKeys(path));
        const std::string narrowPath = narrow(path);
        if (const size_t at = shownText.find(narrowPath); at != std::string::npos)
            shownText.replace(at, narrowPath.size(), "PATH");
        addFact({std::string("save, failed on a ") + kind, shownText});
    }
    Form1->PciIdsPath = idsBefore;
    unixCommand("rm -rf " + folder);

    registerViewFacts();

    // This window's table beside the test, for a look when the windows differ.
    std::string table;
    for (const std::string &line : shownTable)
        table += line + "\n";
    HANDLE out = CreateFileW((folderOf(selfPath()) + L"both-windows-win32.table").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, table.data(), DWORD(table.size()), &written, nullptr);
    CloseHandle(out);

    std::vector<std::string> expected;
    const std::string shared = fileBytes(zPath(fixtures + "/both-windows.table"));
    for (size_t start = 0; start < shared.size();) {
        size_t end = shared.find('\n', start);
        if (end == std::string::npos)
            end = shared.size();
        if (shared[start] != '#')
            expected.push_back(shared.substr(start, end - start));
        start = end + 1;
    }
    check(!expected.empty(), "the shared table read");
    for (size_t i = 0; i < std::max(expected.size(), shownTable.size()); ++i) {
        const std::string shown = i < shownTable.size() ? shownTable[i] : "(nothing)";
        const std::string wanted = i < expected.size() ? expected[i] : "(nothing)";
        if (shown != wanted) {
            check(false, "line " + std::to_string(i + 1) + ": shown '" + shown + "', the shared table '" + wanted + "'");
            break;
        }
    }
    end();
}

void scrollBars()
{
    begin("window: scroll bars when the client area is under 377 x 425");
    struct Case {
        int width, height;
        int bars;   // 1 horizontal, 2 vertical, -1 either as the client area says
    };
    const Case cases[] = {{564, 487, 0}, {800, 700, 0}, {200, 200, 3}, {300, 487, -1}, {564, 300, -1}, {564, 487, 0}};
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SetWindowPos(Form1->Handle, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        pump();
        RECT client;
        GetClientRect(Form1->Handle, &client);
        const LONG style = GetWindowLongW(Form1->Handle, GWL_STYLE);
        const bool h = style & WS_HSCROLL, v = style & WS_VSCROLL;
        check(h == (client.right < 377) && v == (client.bottom < 425),
              name + ": bars follow the client area " + std::to_string(client.right) + "x" +
                  std::to_string(client.bottom));
        if (c.bars >= 0)
            check(h == bool(c.bars & 1) && v == bool(c.bars & 2), name + ": bars shown");
        if (c.bars == 0) {
            RECT groupBox = rectInParent(Form1->GroupBox2);
            check(groupBox.left == 8 && groupBox.top == 56, name + ": layout in place, got " + rectText(groupBox));
        }
        if (c.bars == 3) {
            // The far corner of the layout can be scrolled into view.
            SendMessageW(Form1->Handle, WM_VSCROLL, SB_BOTTOM, 0);
            SendMessageW(Form1->Handle, WM_HSCROLL, SB_BOTTOM, 0);
            pump();
            RECT groupBox = rectInParent(Form1->GroupBox2);
            check(groupBox.right == client.right && groupBox.bottom == client.bottom,
                  name + ": layout's corner reachable, box at " + rectText(groupBox));
        }
    }
    RECT r;
    GetWindowRect(Form1->Handle, &r);
    check(r.left == 376 && r.top == 27, "window stays at 376,27");
    end();
}

// The client area with its children, as the window's surface holds it: what the screen shows.
std::vector<uint32_t> shownClientArea(RECT &client) { return clientPixels(Form1->Handle, client); }

void maximiseFromScrolled()
{
    begin("window: maximised from a scrolled position, every pixel is painted afresh");
    SetWindowPos(Form1->Handle, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    RECT small;
    GetClientRect(Form1->Handle, &small);
    // As the bars send it: a few lines down and right, then to the far end.
    for (int bar : {WM_VSCROLL, WM_HSCROLL})
        for (WPARAM code : {SB_LINEDOWN, SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM})
            PostMessageW(Form1->Handle, UINT(bar), code, 0);
    pump();
    check(rectInParent(Form1->GroupBox2).top < 56, "scrolled down");
    // The maximise box.
    PostMessageW(Form1->Handle, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    pump();
    settle(300);
    check(IsZoomed(Form1->Handle), "maximised");
    RECT groupBox = rectInParent(Form1->GroupBox2);
    check(groupBox.left == 8 && groupBox.top == 56, "layout back in place, got " + rectText(groupBox));

    RECT client;
    const auto shown = shownClientArea(client);
    RedrawWindow(Form1->Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    RECT again;
    const auto fresh = shownClientArea(again);
    check(client.right == again.right && client.bottom == again.bottom && shown.size() == fresh.size(),
          "same client area");
    // Every pixel that differs from a fresh paint is stale; where the bars stood they crossed the grid.
    int stale = 0;
    RECT where{client.right, client.bottom, 0, 0};
    for (size_t i = 0; i < std::min(shown.size(), fresh.size()); ++i) {
        if (shown[i] == fresh[i])
            continue;
        ++stale;
        const LONG x = LONG(i % size_t(client.right)), y = LONG(i / size_t(client.right));
        where = {std::min(where.left, x), std::min(where.top, y), std::max(where.right, x + 1),
                 std::max(where.bottom, y + 1)};
    }
    check(stale == 0, std::to_string(stale) + " stale pixels within " + rectText(where) + ", the bars stood at x " +
                          std::to_string(small.right) + " and y " + std::to_string(small.bottom));

    PostMessageW(Form1->Handle, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump();
    SetWindowPos(Form1->Handle, nullptr, 376, 27, 564, 487, SWP_NOZORDER);
    pump();
    end();
}

void closing()
{
    begin("close: closed during a slow scan, the scan and the list end, then the window and the loop");
    busDelay(4);
    ULONG atClose = 0;
    whenDialog(DeviceListTitle, [&](HWND dialog) {
        setModifiers(false, false);
        PostMessageW(Form1->Handle, WM_CLOSE, 0, 0);   // as the task bar's Close sends it
        pumpIn(dialog);
        atClose = portAccesses();
    });
    SetFocus(grid());
    key('D', true);
    stopWaitingForDialog();
    check(dialogAnswered, "the list was scanning");
    check(waitFor([] { return !Application.ProcessMessages(); }), "WM_QUIT after closing");
    check(Form1->Handle == nullptr && !dialogTitled(DeviceListTitle), "Form1 and the list destroyed");
    check(portAccesses() == atClose, "no port access after the close");
    busDelay(0);
    end();
}

// --- pciview.exe itself, as a separate process ------------------------------


// Another process starts, ends or answers in a second or two, but emulated
// (the 32-bit program on this kernel) on a busy machine it can take ten times
// that; a wait ends as soon as it does.
constexpr DWORD ProcessLimitMs = 60000;

BOOL CALLBACK findChild(HWND hwnd, LPARAM param)
{
    auto *wanted = reinterpret_cast<std::pair<int, HWND> *>(param);
    if (GetDlgCtrlID(hwnd) != wanted->first)
        return TRUE;
    wanted->second = hwnd;
    return FALSE;
}

HWND childWithId(HWND form, int id)
{
    std::pair<int, HWND> wanted{id, nullptr};
    EnumChildWindows(form, findChild, reinterpret_cast<LPARAM>(&wanted));
    return wanted.second;
}

// What a click sends a control of another process.
void clickIn(HWND hwnd, LPARAM where)
{
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, where);
}

HWND focusOf(HWND form)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info);
    return info.hwndFocus;
}

// The program's own FRESH of 00:03.0 from clicks and typing, then its table
// copied with Ctrl+C from its grid: the bytes it shows are the bridge's.
void freshInProgram(HWND form, const std::string &name)
{
    const std::pair<int, const wchar_t *> fields[] = {
        {TForm1::Edit1Id, L"0"}, {TForm1::Edit2Id, L"3"}, {TForm1::Edit3Id, L"0"}};
    for (const auto &[id, value] : fields) {
        HWND edit = childWithId(form, id);
        clickIn(edit, at(2, 2));
        PostMessageW(edit, WM_KEYDOWN, VK_END, 1);
        PostMessageW(edit, WM_KEYUP, VK_END, LPARAM(0xC0000001u));
        for (int i = 0; i < 8; ++i)
            PostMessageW(edit, WM_CHAR, VK_BACK, 1);
        for (const wchar_t *c = value; *c; ++c)
            PostMessageW(edit, WM_CHAR, *c, 1);
        // Another process's field: GetWindowText would give its caption, not its text.
        wchar_t typed[16] = {};
        check(waitFor([&] {
                  SendMessageW(edit, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(typed));
                  return std::wstring(typed) == value;
              },
              ProcessLimitMs),
              name + ": typed " + narrow(value) + " into a field, got " + narrow(typed));
    }
    clickIn(childWithId(form, TForm1::Button1Id), at(5, 5));
    HWND grid = childWithId(form, TForm1::GridId);
    clickIn(grid, centre({1, 1}));
    check(waitFor([&] { return focusOf(form) == grid; }, ProcessLimitMs), name + ": a click focuses its grid");
    // Keys typed go to the window in front: the program's, not this harness's
    // (a slow emulated start can leave the harness in front). Emulated, the
    // program can still be taking the activation when the keys arrive; Wine
    // then brings its modifier keys in line with the X server's, where no
    // Ctrl is down, and the C arrives plain. So Ctrl+C is typed again while
    // nothing has been copied; only a typed Ctrl+C ever copies.
    const auto toFront = [&] {
        return waitFor([&] {
            if (GetForegroundWindow() != form)
                SetForegroundWindow(form);
            return GetForegroundWindow() == form;
        }, ProcessLimitMs);
    };
    check(toFront(), name + ": its window comes to the front");
    setClipboard(L"before");
    INPUT keys[4] = {};
    const WORD vks[4] = {VK_CONTROL, 'C', 'C', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = vks[i];
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    constexpr DWORD TypeAgainMs = 10000;
    std::wstring copied;
    bool shows = false;
    int typed = 0;
    for (; !shows && typed * TypeAgainMs < ProcessLimitMs && toFront(); ++typed) {
        SendInput(4, keys, sizeof(INPUT));
        shows = waitFor([&] {
            copied = clipboardText();
            const auto images = dumpImages(copied);
            return images.size() == 1 && images.count({0, 3, 0}) &&
                   images.at({0, 3, 0}) == ::images().at({0, 3, 0});
        }, TypeAgainMs);
    }
    check(shows, name + ": after FRESH of 00:03.0 its grid copies as that function's bytes:\n" + narrow(copied) +
                     "\n(in front: " + (GetForegroundWindow() == form ? "the program" : "another window") +
                     "; focus on its grid: " + (focusOf(form) == grid ? "yes" : "no") + "; Ctrl+C typed " +
                     std::to_string(typed) + " times)");
    if (shows && typed > 1)
        std::printf("    note: %s: Ctrl+C was typed %d times before the grid copied\n", name.c_str(), typed);
}

void program()
{
    begin("pciview.exe: starts, titled after its file, reads a function from clicks and keys, ends on close or Ctrl+Q; "
          "will not start without dlportio.dll");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring folder = folderOf(self);
    const std::wstring exe = folder + L"pciview.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    DWORD code = 1;

    // Copies beside dlportio.dll under other names: the title is made by the
    // system's own lower-casing, so letters beyond ASCII fold too.
    const std::pair<std::wstring, std::wstring> files[] = {
        {L"pciview.exe", L"pciview"},
        {L"\u00DC\u00D6\u00C4X.exe", L"\u00DC\u00F6\u00E4x"},
        {L"\u0394\u0399\u0391.exe", L"\u0394\u03B9\u03B1"},
        {L".hidden.exe", L""},
    };
    for (const auto &[file, title] : files) {
        const std::wstring program = folder + file;
        const std::string name = narrow(file);
        if (program != exe)
            CopyFileW(exe.c_str(), program.c_str(), FALSE);
        check(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi),
              name + " starts beside dlportio.dll");
        Found found{pi.dwProcessId, nullptr};
        check(waitFor(
                  [&] {
                      EnumWindows(findForm, reinterpret_cast<LPARAM>(&found));
                      return found.form != nullptr;
                  },
                  ProcessLimitMs),
              name + ": its Form1 shows");
        if (found.form) {
            check(text(found.form) == L"Form1", name + ": caption Form1");
            check(text(GetWindow(found.form, GW_OWNER)) == title,
                  name + ": application title '" + narrow(text(GetWindow(found.form, GW_OWNER))) + "'");
            if (file == L"pciview.exe") {
                // Ctrl+Q from the keyboard, to the window in front.
                SetForegroundWindow(found.form);
                check(waitFor([&] { return GetForegroundWindow() == found.form; }, ProcessLimitMs), name + ": in front");
                freshInProgram(found.form, name);
                INPUT keys[4] = {};
                const WORD vks[4] = {VK_CONTROL, 'Q', 'Q', VK_CONTROL};
                for (int i = 0; i < 4; ++i) {
                    keys[i].type = INPUT_KEYBOARD;
                    keys[i].ki.wVk = vks[i];
                    keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
                }
                SendInput(4, keys, sizeof(INPUT));
            } else {
                PostMessageW(found.form, WM_CLOSE, 0, 0);
            }
        }
        check(WaitForSingleObject(pi.hProcess, ProcessLimitMs) == WAIT_OBJECT_0, name + ": closing the window ends the program");
        GetExitCodeProcess(pi.hProcess, &code);
        check(code == 0, name + ": exit status 0, got " + std::to_string(code));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (program != exe)
            DeleteFileW(program.c_str());
    }

    // Alone in a folder, with no dlportio.dll on the search path: the loader refuses it.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring bareFolder = std::wstring(temp) + L"pciview-without-dlportio\\";
    CreateDirectoryW(bareFolder.c_str(), nullptr);
    const std::wstring bare = bareFolder + L"pciview.exe";
    CopyFileW(exe.c_str(), bare.c_str(), FALSE);
    if (CreateProcessW(bare.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, bareFolder.c_str(), &si, &pi)) {
        check(WaitForSingleObject(pi.hProcess, ProcessLimitMs) == WAIT_OBJECT_0, "without dlportio.dll: ends at once");
        GetExitCodeProcess(pi.hProcess, &code);
        check(code == 0xC0000135u, "without dlportio.dll: STATUS_DLL_NOT_FOUND, got " + std::to_string(code));
        Found none{pi.dwProcessId, nullptr};
        EnumWindows(findForm, reinterpret_cast<LPARAM>(&none));
        check(none.form == nullptr, "without dlportio.dll: no window");
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    DeleteFileW(bare.c_str());
    RemoveDirectoryW(bareFolder.c_str());
    end();
}

// --- Dots per inch ---------------------------------------------------------

// The DPI the prefix runs at (--dpi N), which the window must take.
int expectedDpi = 96;

// The rows of ink in a data cell's text, top to bottom: how tall its digits are drawn.
int inkHeight(Cell c, int pitch, int cellSize)
{
    UpdateWindow(grid());
    HDC dc = GetDC(grid());
    const COLORREF back = GetPixel(dc, c.col * pitch + cellSize - 1, c.row * pitch + cellSize - 1);
    int top = -1, bottom = -1;
    for (int y = 0; y < cellSize; ++y)
        for (int x = 0; x < cellSize; ++x)
            if (GetPixel(dc, c.col * pitch + x, c.row * pitch + y) != back) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    ReleaseDC(grid(), dc);
    return top < 0 ? 0 : bottom - top + 1;
}

// The window at `dpiNow`: the 96-DPI layout and fonts scaled, the whole of
// it shown at the window's own size, and clicks on each cell's first and last
// pixel landing on that cell.
void checkScaled(int dpiNow, const std::string &name)
{
    namespace form = viewer::form;
    auto px = [dpiNow](int pixels) { return MulDiv(pixels, dpiNow, 96); };
    const std::pair<HWND, const form::Component *> parts[] = {
        {Form1->GroupBox2, &form::GroupBox2}, {grid(), &form::StringGrid1}, {Form1->GroupBox1, &form::GroupBox1},
        {Form1->Label1, &form::Label1},       {Form1->Label2, &form::Label2}, {Form1->Label3, &form::Label3},
        {Form1->Edit1, &form::Edit1},         {Form1->Edit2, &form::Edit2},   {Form1->Edit3, &form::Edit3},
        {Form1->Button1, &form::Button1},
    };
    for (const auto &[hwnd, c] : parts) {
        const RECT r = rectInParent(hwnd);
        check(r.left == px(c->left) && r.top == px(c->top) && r.right - r.left == px(c->width) &&
                  r.bottom - r.top == px(c->height),
              name + ": " + c->name + " at " + rectText(r));
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
        check(font.lfHeight == px(c->fontHeight), name + ": " + c->name + "'s font " + std::to_string(font.lfHeight));
    }
    RECT client;
    GetClientRect(Form1->Handle, &client);
    const LONG style = GetWindowLongW(Form1->Handle, GWL_STYLE);
    check(!(style & (WS_HSCROLL | WS_VSCROLL)) && client.right >= px(form::LayoutWidth) &&
              client.bottom >= px(form::LayoutHeight),
          name + ": the whole layout in the client area " + std::to_string(client.right) + "x" +
              std::to_string(client.bottom) + ", no scroll bar");

    const int pitch = px(viewer::grid::Pitch), line = std::max(1, px(viewer::grid::LineWidth));
    const int cellSize = pitch - line;
    SetFocus(grid());
    for (const Cell c : {Cell{1, 1}, Cell{16, 16}, Cell{9, 4}, Cell{16, 1}})
        for (const int dx : {0, cellSize - 1}) {
            click(grid(), at(c.col * pitch + dx, c.row * pitch + cellSize - 1 - dx));
            check(Form1->StringGrid1.Current() == c, name + ": a click at pixel " + std::to_string(dx) + " of " +
                                                         str(c) + " lands on " + str(Form1->StringGrid1.Current()));
        }
    // The line after a cell, the cell's own background up to it, and digits as tall as the font.
    UpdateWindow(grid());
    HDC dc = GetDC(grid());
    const Cell probe{9, 9};
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    check(GetPixel(dc, probe.col * pitch + cellSize - 1, probe.row * pitch + cellSize - 1) == window &&
              GetPixel(dc, probe.col * pitch + cellSize, probe.row * pitch + cellSize - 1) != window,
          name + ": the cell's background ends where its line begins");
    ReleaseDC(grid(), dc);
    const int ink = inkHeight(probe, pitch, cellSize);
    check(ink >= px(6) && ink < cellSize, name + ": digits " + std::to_string(ink) + " pixels tall");
}

void highDpi()
{
    begin("DPI: the layout, fonts, grid and fields at the window's DPI; clicks land on their cell; a move to a "
          "monitor of another DPI and back");
    const int windowDpi = dpi::ofWindow(Form1->Handle);
    check(windowDpi == expectedDpi, "the window's DPI " + std::to_string(windowDpi) + ", the system's " +
                                        std::to_string(expectedDpi));
    fresh(L"0", L"3", L"0");
    checkScaled(windowDpi, "at " + std::to_string(windowDpi) + " DPI");
    if (windowDpi == 96) {
        // As Windows reports a move to a monitor of 144 DPI, and back.
        RECT client;
        const auto before = shownClientArea(client);
        RECT wide{0, 0, MulDiv(564, 144, 96), MulDiv(487, 144, 96)};
        SendMessageW(Form1->Handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&wide));
        pump();
        checkScaled(144, "moved to 144 DPI");
        RECT back{376, 27, 376 + 564, 27 + 487};
        SendMessageW(Form1->Handle, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
        pump();
        checkScaled(96, "back at 96 DPI");
        RECT again;
        const auto after = shownClientArea(again);
        int stale = 0;
        RECT where{again.right, again.bottom, 0, 0};
        for (size_t i = 0; i < std::min(after.size(), before.size()); ++i) {
            if (after[i] == before[i])
                continue;
            ++stale;
            const LONG x = LONG(i % size_t(again.right)), y = LONG(i / size_t(again.right));
            where = {std::min(where.left, x), std::min(where.top, y), std::max(where.right, x + 1),
                     std::max(where.bottom, y + 1)};
        }
        check(stale == 0 && again.right == client.right && again.bottom == client.bottom,
              "back at 96 DPI: every pixel of the client area as before; " + std::to_string(stale) +
                  " differ within " + rectText(where));
    } else {
        auto px = [windowDpi](int pixels) { return MulDiv(pixels, windowDpi, 96); };
        key('R', true);
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(tree(), WM_GETFONT, 0, 0)), sizeof font, &font);
        RECT view;
        GetWindowRect(Form1->RegisterView1.Handle, &view);
        check(font.lfHeight == px(-11) && view.right - view.left >= px(300),
              "the register view's font " + std::to_string(font.lfHeight) + ", width " +
                  std::to_string(view.right - view.left));
        PostMessageW(Form1->RegisterView1.Handle, WM_CLOSE, 0, 0);
        pump();
        // pciview.exe declares its awareness in its manifest, which the harness has not.
        const std::wstring folder = folderOf(selfPath());
        const std::wstring exe = folder + L"pciview.exe";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        check(CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi),
              "pciview.exe starts");
        Found found{pi.dwProcessId, nullptr};
        waitFor([&] { EnumWindows(findForm, reinterpret_cast<LPARAM>(&found)); return found.form != nullptr; },
                ProcessLimitMs);
        RECT cells{};
        GetClientRect(childWithId(found.form, TForm1::GridId), &cells);
        check(found.form && dpi::ofWindow(found.form) == windowDpi && cells.right == px(340) && cells.bottom == px(339),
              "pciview.exe at " + std::to_string(found.form ? dpi::ofWindow(found.form) : 0) + " DPI, its grid " +
                  std::to_string(cells.right) + "x" + std::to_string(cells.bottom));
        if (found.form)
            PostMessageW(found.form, WM_CLOSE, 0, 0);
        check(WaitForSingleObject(pi.hProcess, ProcessLimitMs) == WAIT_OBJECT_0, "pciview.exe ends on close");
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    end();
}

void start(HINSTANCE instance)
{
    Application.Initialize(instance, SW_SHOWNORMAL);
    Application.CreateForm(Form1);
    // Run() without its loop: the checks pump the queue themselves.
    Application.ShowMainForm();
    SetForegroundWindow(Form1->Handle);
    pump();
}

// 文件 → 与文件比较… from the keyboard (Down opens 文件 on its first item;
// three more reach it), and in its dialog `path` typed and Enter, or Esc
// where `path` is empty. The error box that may follow (titled as the
// application; the file dialog is a #32770 too) is read into `boxText` and closed.
void compareViaMenu(const std::wstring &path, std::wstring *boxText = nullptr)
{
    bool seen = false;
    whenDialog(nullptr, [&](HWND dialog) {
        seen = true;
        setModifiers(false, false);
        pumpIn(dialog, 300);
        if (path.empty()) {
            keyIn(dialog, VK_ESCAPE);
            return;
        }
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        typeIn(dialog, path);
        if (boxText)
            whenDialog(Application.Title.c_str(), [boxText](HWND failure) {
                wchar_t message[2048] = {};
                GetDlgItemTextW(failure, 0xFFFF, message, 2048);
                *boxText = message;
                PostMessageW(failure, WM_COMMAND, IDOK, 0);
            });
        keyIn(dialog, VK_RETURN);
    });
    SetFocus(grid());
    menuKeys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    stopWaitingForDialog();
    check(seen, "the compare dialog opened");
    settle(200);
}

// Whether a data cell's text is painted in the highlight colour, as a changed byte's is.
bool paintedMarked(Cell c)
{
    for (int y = 2; y < viewer::grid::CellSize; ++y)
        for (int x = 2; x < viewer::grid::CellSize; ++x)
            if (pixel(c, x, y) == GetSysColor(COLOR_HIGHLIGHT))
                return true;
    return false;
}

std::vector<std::wstring> treeTexts()
{
    std::vector<std::wstring> texts;
    for (HTREEITEM item : treeItems(tree(), nullptr))
        texts.push_back(itemText(tree(), item));
    return texts;
}

void writeFile(const std::wstring &path, const std::string &bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void compareWithFile()
{
    begin("compare with a file: after a byte changed, its cell marked, its tip adds the old value, the register view "
          "old -> new; Esc on the item again or another function's FRESH ends it; a bad file says why, changes nothing");
    openRegisterView();
    fresh(L"0", L"3", L"0");
    wchar_t tempFolder[MAX_PATH];
    GetTempPathW(MAX_PATH, tempFolder);
    const std::wstring folder = std::wstring(tempFolder) + L"pciview-compare\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring saved = folder + L"00-03.0.txt", bad = folder + L"mail.txt";
    check(Form1->SaveTable(saved), "the table saved");
    check(GetMenuState(Form1->N1, UINT(TForm1::CompareFileId), MF_BYCOMMAND) == MF_ENABLED, "与文件比较… enabled after a read");

    const uint8_t old = ::images().at({0, 3, 0})[0x04];
    portio::ConfigImage bytes = ::images().at({0, 3, 0});
    bytes[0x04] = uint8_t(old | 1);   // I/O space enabled
    setByte(0, 3, 0, 0x04, bytes[0x04]);
    // Read twice: the first read marks the byte as changed since the one before.
    fresh(L"0", L"3", L"0");
    fresh(L"0", L"3", L"0");
    check(!Form1->Table.changed(0x04), "no mark before the comparison");
    press(cellOf(0x50));
    compareViaMenu(saved);
    check(Form1->Table.comparing(), "comparing");
    for (int i = 0; i < 256; ++i)
        if (Form1->Table.changed(i) != (i == 0x04) || paintedMarked(cellOf(unsigned(i))) != (i == 0x04))
            check(false, "marked, and painted so: offset " + std::to_string(i));
    hover(cellOf(0x04));
    check(waitFor(tipShown), "a tip over 0x04");
    const std::wstring was = L"\nwas " + widen(viewer::IntToHex(old, 2));
    check(tipText() == describe(bytes, 0x04) + was, "the tip adds the old value: " + narrow(tipText()));
    leave();
    const std::wstring command = L"04-05 Command = " + widen(viewer::IntToHex(uint32_t(bytes[4] | bytes[5] << 8), 4)) +
                                 L", was " + widen(viewer::IntToHex(uint32_t(old | bytes[5] << 8), 4));
    const std::vector<std::wstring> rows = treeTexts();
    check(std::count(rows.begin(), rows.end(), command) == 1, "the register view: " + narrow(command));
    check(std::count(rows.begin(), rows.end(), std::wstring(L"I/O- -> I/O+")) == 1, "the field old -> new");

    // A bad file: a box that says why, and the comparison stays as it was.
    writeFile(bad, "Dear list,\nafter resume the link trains down.\n");
    std::wstring boxText;
    compareViaMenu(bad, &boxText);
    check(boxText == L"The table cannot be compared with " + bad +
                                       L": it holds no configuration bytes: it is neither a saved table nor lspci -x output.",
          "the box says why: " + narrow(boxText));
    check(Form1->Table.comparing() && Form1->Table.changed(0x04), "the comparison unchanged");

    compareViaMenu(L"");   // Esc
    check(!Form1->Table.comparing() && !Form1->Table.changed(0x04) && !paintedMarked(cellOf(0x04)),
          "Esc on the item again ends it");
    const std::vector<std::wstring> plain = treeTexts();
    check(std::count(plain.begin(), plain.end(), command) == 0, "the view's rows plain again");

    compareViaMenu(saved);
    check(Form1->Table.comparing(), "compared again");
    fresh(L"0", L"4", L"0");
    check(!Form1->Table.comparing(), "another function's FRESH ends it");
    setByte(0, 3, 0, 0x04, old);
    DeleteFileW(saved.c_str());
    DeleteFileW(bad.c_str());
    RemoveDirectoryW(folder.c_str());
    end();
}

std::vector<std::wstring> logLines()
{
    std::vector<std::wstring> lines;
    HWND log = Form1->RegisterView1.Log;
    const int n = int(SendMessageW(log, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::wstring line(size_t(SendMessageW(log, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
        line.resize(size_t(SendMessageW(log, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data()))));
        lines.push_back(line);
    }
    return lines;
}

void changeLog()
{
    begin("change log: each change of an auto refresh tick in the register view, newest first, the core's lines; "
          "Ctrl+C in it copies them");
    openRegisterView();
    fresh(L"0", L"0", L"0");   // another function's read starts the log anew
    fresh(L"0", L"3", L"0");
    check(logLines().empty(), "empty after a read of another function");
    SetFocus(grid());
    toggleAutoRefresh();
    const portio::ConfigImage &bytes = ::images().at({0, 3, 0});
    const uint8_t command = bytes[0x04], line = bytes[0x3C];
    setByte(0, 3, 0, 0x04, command | 1);
    check(waitFor([] { return logLines().size() == 1; }), "a tick logs the change");
    setByte(0, 3, 0, 0x3C, 0x55);
    check(waitFor([] { return logLines().size() == 2; }), "the next one too");
    SetFocus(grid());
    toggleAutoRefresh();
    const std::vector<std::wstring> lines = logLines();
    std::vector<std::wstring> core;
    std::wstring copied;
    for (const std::string &l : Form1->Log.lines()) {
        core.push_back(widen(l));
        copied += widen(l) + L"\r\n";
    }
    check(lines == core, "the core's lines");
    auto endsWith = [](const std::wstring &text, const std::wstring &end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    check(lines.size() == 2 && endsWith(lines[0], L" 3c Interrupt Line: " + widen(viewer::lowerHex(line, 2)) + L" -> 55"),
          "newest first: " + (lines.empty() ? std::string() : narrow(lines[0])));
    check(lines.size() == 2 && endsWith(lines[1], L" 04-05 Command: 0406 -> 0407: I/O- -> I/O+") && lines[1][2] == L':' &&
              lines[1][5] == L':',
          "time, register, field, old -> new: " + (lines.size() < 2 ? std::string() : narrow(lines[1])));
    SetFocus(Form1->RegisterView1.Log);
    key('C', true);
    check(clipboardText() == copied, "Ctrl+C copies the log: " + narrow(clipboardText()));
    setByte(0, 3, 0, 0x04, command);
    setByte(0, 3, 0, 0x3C, line);
    end();
}

}  // namespace

int main(int argc, char **argv)
{
    CloseHandle(CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr));
    // --dpi N: the prefix runs at N DPI (the section names follow).
    if (argc >= 3 && std::strcmp(argv[1], "--dpi") == 0) {
        expectedDpi = std::atoi(argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    // As pciview.exe's manifest declares it.
    using SetContext = BOOL(WINAPI *)(HANDLE);
    if (auto set = reinterpret_cast<SetContext>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        set(reinterpret_cast<HANDLE>(-4));   // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    SetCursorPos(1, 1);   // keep the real pointer off the window
    start(GetModuleHandleW(nullptr));

    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--pose") == 0) {
        setFields(L"0", L"3", L"0");
        press({5, 4});
        clickButton();
        if (argc == 4 && std::strcmp(argv[3], "registers") == 0) {
            // The register view open on MSI-X, the pointer resting on its Message Control.
            key('R', true);
            press(cellOf(0x9A));
            SetForegroundWindow(Form1->Handle);
            hover(cellOf(0x9A));
        }
        settle(DWORD(std::atoi(argv[2])) * 1000);
        return 0;
    }

    countSelections();
    // Each section, in this order; names on the command line run only those
    // sections whose name holds one of them.
    const std::pair<const char *, void (*)()> all[] = {
        {"startState", startState}, {"layout", layout}, {"tabOrder", tabOrder}, {"tipBeforeRead", tipBeforeRead},
        {"refresh", refresh},
        {"presses", presses}, {"drag", drag}, {"keysAndWheel", keysAndWheel}, {"painting", painting},
        {"errorBox", errorBox}, {"escapedError", escapedError}, {"longPaste", longPaste},
        {"pressKeys", pressKeys}, {"freshClicks", freshClicks}, {"tabScrolls", tabScrolls},
        {"aboutBox", aboutBox}, {"shortcuts", shortcuts}, {"autoRefresh", autoRefresh},
        {"tooltip", tooltip}, {"driverStopped", driverStopped}, {"registerView", registerView},
        {"registerViewFollows", registerViewFollows}, {"extendedSpace", extendedSpace},
        {"compareWithFile", compareWithFile}, {"changeLog", changeLog}, {"deviceList", deviceList},
        {"slowScan", slowScan}, {"saveTable", saveTable},
        {"saveTraps", saveTraps}, {"bothWindows", bothWindows},
        {"scrollBars", scrollBars}, {"maximiseFromScrolled", maximiseFromScrolled}, {"highDpi", highDpi},
        {"closing", closing}, {"program", program},
    };
    for (const auto &[name, run] : all) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strstr(name, argv[i]);
        if (wanted)
            run();
    }

    std::printf("\n%d sections, %d failed (%d failed checks): %s\n", sections, failedSections, failedChecks,
                failedSections ? "FAIL" : "PASS");
    return failedSections ? 1 : 0;
}
