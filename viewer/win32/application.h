// The application object on Windows: title window, message loop, default error display.
//
// The hidden window carries the title and the task-bar button; errors that
// escape an event handler are shown from here.
#pragma once

#include <string>
#include <windows.h>

class TForm1;

class ViewerApplication {
public:
    // Registers the window classes and makes the hidden application window,
    // titled after the program file.
    void Initialize(HINSTANCE instance, int showCommand);
    // Creates the main window from its description: the components and their
    // settings, then FormCreate, then the operating-system windows.
    void CreateForm(TForm1 *&form);
    // Shows the main window and dispatches messages until it is closed.
    void Run();
    // Run's start: the application window, then the main window as the program was started.
    void ShowMainForm();

    // One message through the dialog keys (Tab, Space, Enter), then to its window.
    void DispatchOne(MSG &msg);
    // Dispatches what is waiting in the queue; false once WM_QUIT was taken.
    bool ProcessMessages();

    // The default error display: the box's text with OK and the stop icon,
    // the title as caption, owned by the application window, every other
    // window of the application disabled meanwhile and the focus put back
    // afterwards.
    void ShowException(const std::wstring &text);
    // Runs a handler body; any error that escapes it, whatever its type, is
    // shown with the text viewer::escapedErrorText makes of it.
    template <class F>
    void Guard(F &&body) noexcept;

    HINSTANCE Instance = nullptr;
    HWND Handle = nullptr;
    std::wstring Title;
    TForm1 *MainForm = nullptr;
    int ShowCommand = SW_SHOWNORMAL;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void handleCurrentException() noexcept;
};

extern ViewerApplication Application;

template <class F>
void ViewerApplication::Guard(F &&body) noexcept
{
    try {
        body();
    } catch (...) {
        handleCurrentException();
    }
}

// A timer component. It arms a system timer only while it is enabled with a
// non-zero interval and a handler; with no handler it never does.
class FormTimer {
public:
    using Handler = void (*)(TForm1 *);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    void SetOnTimer(Handler handler);
    UINT Interval = 1000;
    Handler OnTimer = nullptr;
    TForm1 *Owner = nullptr;

    bool Armed() const { return id_ != 0; }
    ~FormTimer();

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
    void update();

    bool enabled_ = false;
    UINT_PTR id_ = 0;
};
