// The visible main window (class TForm1) of another process, for the harness and the start bench.
#pragma once

#include <cwchar>
#include <windows.h>

struct Found {
    DWORD process;
    HWND form;
};

// EnumWindows' callback: stops at the first visible TForm1 of found->process.
inline BOOL CALLBACK findForm(HWND hwnd, LPARAM param)
{
    auto *found = reinterpret_cast<Found *>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t cls[16];
    GetClassNameW(hwnd, cls, 16);
    if (process == found->process && std::wcscmp(cls, L"TForm1") == 0 && IsWindowVisible(hwnd)) {
        found->form = hwnd;
        return FALSE;
    }
    return TRUE;
}
