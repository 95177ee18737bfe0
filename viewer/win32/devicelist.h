// The device list dialog: every function of a bus scan, with names, filtered as the user types.
#pragma once

#include "busscan.h"
#include "commandtext.h"
#include "pciids.h"

#include <vector>
#include <windows.h>

class DeviceListDialog {
public:
    // Control ids within the dialog.
    enum : int { FilterId = 100, ListId, ProgressId, StatusId };

    // Scans the bus and shows what it found, modally over `owner`; true when
    // the user chose a function (Enter or a double click), which is then Chosen.
    bool Execute(HWND owner, HINSTANCE instance, const viewer::PciIds &ids);
    // Ends the dialog as Cancel does, a scan in progress with it.
    void Cancel();

    HWND Handle = nullptr;   // while the dialog is open
    viewer::PciFunction Chosen;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FilterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void create();
    void scan();
    void fill();
    void choose();

    const viewer::PciIds *ids_ = nullptr;
    HINSTANCE instance_ = nullptr;
    HWND filter_ = nullptr, list_ = nullptr, progress_ = nullptr, status_ = nullptr;
    WNDPROC filterDefault_ = nullptr;
    std::vector<viewer::PciFunction> found_;
    std::vector<viewer::DeviceListRow> rows_;   // found_'s rows, as the list shows them
    std::vector<size_t> shown_;   // indices into found_, in the list's order
    bool scanning_ = false, cancelled_ = false;
};
