// Module Unit1: the main window, its components and its event handlers.
#pragma once

#include "application.h"
#include "changelog.h"
#include "devicelist.h"
#include "dpi.h"
#include "formlayout.h"
#include "pciids.h"
#include "registertable.h"
#include "registergrid.h"
#include "registerview.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

class TForm1 {
public:
    // Child window ids; 1 and 2 are what the dialog keys send for Enter and Esc.
    enum : int { GridId = 100, Button1Id = 101, Edit1Id, Edit2Id, Edit3Id };
    // The menus' commands.
    enum : int { DeviceListId = 301, CopyTableId, SaveTableId, AutoRefreshId, ExitId, AboutId, RegisterDetailsId, CompareFileId };

    TForm1();
    ~TForm1();
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    static void RegisterClass(HINSTANCE instance);
    // Makes the operating-system windows of the form and its components.
    void CreateHandle(HWND owner, HINSTANCE instance);

    HWND Handle = nullptr;
    HWND GroupBox1 = nullptr, GroupBox2 = nullptr;
    HWND Label1 = nullptr, Label2 = nullptr, Label3 = nullptr;
    HWND Edit1 = nullptr, Edit2 = nullptr, Edit3 = nullptr;
    HWND Button1 = nullptr;
    RegisterGrid StringGrid1;
    HMENU MainMenu1 = nullptr;   // items N1 and N2, each a drop-down
    HMENU N1 = nullptr, N2 = nullptr;
    FormTimer Timer1;
    DeviceListDialog DeviceList;
    RegisterView RegisterView1;   // 寄存器说明: the decode of the bytes last read, as a tree

    // The grid's texts and the values Bus, Dev and Func of the last refresh.
    viewer::RegisterTable Table;

    void FormCreate(TForm1 *Sender);
    void Button1Click(HWND Sender);
    void StringGrid1SelectCell(RegisterGrid *Sender, int ACol, int ARow, bool &CanSelect);
    void Timer1Timer(TForm1 *Sender);
    void DeviceListClick();
    void CopyTableClick();
    void SaveTableClick();
    void AutoRefreshClick();
    void ExitClick();
    void AboutClick();
    void RegisterDetailsClick();
    void CompareFileClick();

    // Compares the table with the function `path` holds at the slot shown; a
    // file that gives none is said in a box and changes nothing. True when compared.
    bool CompareWithFile(const std::wstring &path);
    // The change log of auto refresh's ticks, which the register view shows.
    viewer::ChangeLog Log;

    // Writes the last table read to `path` as SaveTextFile does; a failure
    // is said in a box. True when saved.
    bool SaveTable(const std::wstring &path);
    // Where the PCI ID database is looked for: pci.ids beside the program.
    std::wstring PciIdsPath;
    // The database, read when first needed (and again while it is missing).
    const viewer::PciIds &Ids();

    // The shortcuts of the menus, for the application's message loop: true
    // when the key message was one of them and its command was sent.
    bool TranslateShortcut(MSG &msg);

private:
    static LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void command(int id, int code, HWND control);
    void updateScrollBars();
    void updateMenuItems();
    std::wstring tableText();
    void scroll(int bar, int code);
    // Scrolls the client area so that a control that takes the focus is seen.
    void scrollInView(HWND control);
    // Moves the client area's contents to scroll position (x, y); false when already there.
    bool scrollTo(int x, int y);

    // The window's DPI, and the stored 96-DPI layout's pixels at it.
    int dpi_ = dpi::Layout;
    int scaled(int pixels) const { return dpi::scaled(pixels, dpi_); }
    // Moved to a monitor of another DPI: fonts, places and the grid anew.
    void applyDpi(int dpi);
    HFONT fontFor(const viewer::form::Component &c) const;
    std::vector<std::pair<HWND, const viewer::form::Component *>> components() const;

    HFONT windowFont_ = nullptr, fieldFont_ = nullptr;
    HWND lastFocus_ = nullptr;   // the active control while the window is inactive
    int scrollX_ = 0, scrollY_ = 0;
    bool updatingScrollBars_ = false;
    HACCEL shortcuts_ = nullptr;
    viewer::PciIds ids_;
    bool autoRefresh_ = false;
    bool closeAfterDialog_ = false;   // closed while the device list was open

    // The bytes last read, decoded when first asked for after each read.
    void bytesRead();
    const viewer::DecodedFunction &decoded();
    void showDetails();   // the rows and the function's slot in the title
    void comparisonChanged();
    // The last read gave 256 bytes of 00: the port driver may not be running.
    bool driverSilent() const;
    std::optional<viewer::DecodedFunction> decoded_;
};

extern TForm1 *Form1;
