// The window procedure that hands a window's messages to the C++ object behind it.
#pragma once

#include <windows.h>

// The object comes in through CreateWindowEx's last argument and is kept in
// GWLP_USERDATA; messages before WM_NCCREATE have no object yet. The object
// outlives its window: after WM_NCDESTROY each forgets the other.
template <class Window, LRESULT (Window::*Handler)(UINT, WPARAM, LPARAM)>
LRESULT CALLBACK objectWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto *self = static_cast<Window *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->Handle = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<Window *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const LRESULT result = (self->*Handler)(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->Handle = nullptr;
    }
    return result;
}
