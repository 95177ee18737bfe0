// The application object on Windows: the hidden title window, the message loop, the error display; and the timer component.
#include "application.h"

#include "Unit1.h"
#include "apptitle.h"
#include "errortext.h"
#include "registergrid.h"

#include <exception>
#include <map>
#include <vector>

ViewerApplication Application;

namespace {

constexpr const wchar_t *ApplicationClass = L"ViewerApplication";

std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

BOOL CALLBACK disableOne(HWND hwnd, LPARAM list)
{
    if (hwnd != Application.Handle && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(hwnd);
        EnableWindow(hwnd, FALSE);
    }
    return TRUE;
}

}  // namespace

void ViewerApplication::Initialize(HINSTANCE instance, int showCommand)
{
    Instance = instance;
    ShowCommand = showCommand;
    Title = viewer::applicationTitle<wchar_t>(programPath(), [](std::wstring rest) {
        CharLowerBuffW(rest.data(), DWORD(rest.size()));
        return rest;
    });

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.lpszClassName = ApplicationClass;
    RegisterClassExW(&wc);
    RegisterGrid::RegisterClass(instance);
    TForm1::RegisterClass(instance);

    // A captioned popup of no size: invisible on the desktop, yet it owns the
    // task-bar button, and the main window and the message boxes hang from it.
    Handle = CreateWindowExW(0, ApplicationClass, Title.c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                             GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                             nullptr, nullptr, instance, nullptr);
}

void ViewerApplication::CreateForm(TForm1 *&form)
{
    form = new TForm1();
    form->FormCreate(form);
    form->CreateHandle(Handle, Instance);
    if (!MainForm)
        MainForm = form;
}

void ViewerApplication::Run()
{
    ShowMainForm();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchOne(msg);
    DestroyWindow(Handle);
}

void ViewerApplication::ShowMainForm()
{
    if (!MainForm)
        return;
    ShowWindow(Handle, SW_SHOWNOACTIVATE);
    if (ShowCommand == SW_SHOWMINNOACTIVE) {
        ShowWindow(MainForm->Handle, SW_SHOWNOACTIVATE);
        ShowWindow(Handle, SW_SHOWMINNOACTIVE);
    } else {
        ShowWindow(MainForm->Handle, ShowCommand == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    }
    UpdateWindow(MainForm->Handle);
}

void ViewerApplication::DispatchOne(MSG &msg)
{
    // The system sends the wheel to the window under the pointer; within one
    // of our windows it belongs to the focused control, as the keys do.
    if (msg.message == WM_MOUSEWHEEL) {
        HWND focus = GetFocus();
        if (focus && msg.hwnd != focus && GetAncestor(msg.hwnd, GA_ROOT) == GetAncestor(focus, GA_ROOT))
            msg.hwnd = focus;
    }
    if (MainForm && MainForm->TranslateShortcut(msg))
        return;
    if (MainForm && MainForm->Handle && IsDialogMessageW(MainForm->Handle, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

bool ViewerApplication::ProcessMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return false;
        }
        DispatchOne(msg);
    }
    return true;
}

void ViewerApplication::ShowException(const std::wstring &text)
{
    HWND active = GetActiveWindow();
    HWND focus = GetFocus();
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), disableOne, reinterpret_cast<LPARAM>(&disabled));
    MessageBoxW(Handle, text.c_str(), Title.c_str(), MB_OK | MB_ICONSTOP);
    for (HWND hwnd : disabled)
        EnableWindow(hwnd, TRUE);
    if (active && IsWindow(active))
        SetActiveWindow(active);
    if (focus && IsWindow(focus))
        SetFocus(focus);
}

void ViewerApplication::handleCurrentException() noexcept
{
    try {
        ShowException(viewer::escapedErrorText<wchar_t>(std::current_exception()));
    } catch (...) {
        // Nothing may unwind through the system's message dispatch.
    }
}

LRESULT CALLBACK ViewerApplication::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
        // The task-bar button's Close closes the main window.
        if (Application.MainForm && Application.MainForm->Handle)
            PostMessageW(Application.MainForm->Handle, WM_CLOSE, 0, 0);
        return 0;
    case WM_ACTIVATE:
        // Restored from the task bar: the main window takes over.
        if (LOWORD(wParam) != WA_INACTIVE && Application.MainForm && Application.MainForm->Handle &&
            IsWindowEnabled(Application.MainForm->Handle) && IsWindowVisible(Application.MainForm->Handle)) {
            SetActiveWindow(Application.MainForm->Handle);
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

namespace {
std::map<UINT_PTR, FormTimer *> &armedTimers()
{
    static std::map<UINT_PTR, FormTimer *> timers;
    return timers;
}
}  // namespace

void FormTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    update();
}

void FormTimer::SetOnTimer(Handler handler)
{
    OnTimer = handler;
    update();
}

FormTimer::~FormTimer()
{
    enabled_ = false;
    update();
}

void FormTimer::update()
{
    if (id_) {
        KillTimer(nullptr, id_);
        armedTimers().erase(id_);
        id_ = 0;
    }
    if (enabled_ && Interval != 0 && OnTimer) {
        id_ = SetTimer(nullptr, 0, Interval, Tick);
        if (id_)
            armedTimers()[id_] = this;
    }
}

void CALLBACK FormTimer::Tick(HWND, UINT, UINT_PTR id, DWORD)
{
    // WM_TIMER comes only when the queue is otherwise empty and never queues
    // twice, so a slow handler makes ticks fall out, not pile up.
    auto it = armedTimers().find(id);
    if (it != armedTimers().end() && it->second->OnTimer)
        Application.Guard([&] { it->second->OnTimer(it->second->Owner); });
}
