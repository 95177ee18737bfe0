// Start-up of pciview.exe to its first window, measured inside Wine: each
// round starts the program beside this file, waits until its Form1 is
// visible, closes it and waits for its end. Prints each time and the median.
// usage: bench_win32_start [ROUNDS]
#include "findform.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    const std::wstring exe = folder + L"pciview.exe";
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        LARGE_INTEGER frequency, start, now;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        if (!CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
            std::printf("cannot start pciview.exe (error %lu)\n", GetLastError());
            return 1;
        }
        Found found{pi.dwProcessId, nullptr};
        while (!found.form) {
            if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) {
                std::printf("pciview.exe ended before its window showed\n");
                return 1;
            }
            EnumWindows(findForm, reinterpret_cast<LPARAM>(&found));
        }
        QueryPerformanceCounter(&now);
        times.push_back(double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
        PostMessageW(found.form, WM_CLOSE, 0, 0);
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        std::printf("start %d: %.0f ms\n", i + 1, times.back());
        std::fflush(stdout);
    }
    std::sort(times.begin(), times.end());
    std::printf("pciview.exe (%d-bit) to its first window: median %.0f ms of %d\n", int(sizeof(void *) * 8),
                times[times.size() / 2], rounds);
    return 0;
}
