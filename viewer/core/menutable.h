// Form1's menus as both windows build them: each command's menu, caption, shortcut and when it is greyed; the device list's scan progress and count, and the save dialog's title.
#pragma once

#include "formlayout.h"

#include <array>
#include <cstddef>
#include <string>

namespace viewer::menu {

enum class Command { DeviceList, CopyTable, SaveTable, RegisterView, AutoRefresh, Exit, About, CompareFile };

// The menu an item is in: form::N1Caption (文件) or form::N2Caption (帮助).
enum class Menu { File, Help };

struct Item {
    Command command;
    Menu menu;
    const char *name;      // the component's name: "DeviceListItem"
    const char *caption;   // UTF-8, "…" where the command asks for more before it acts
    char ctrlKey;          // the shortcut is Ctrl and this letter; 0 for none
    bool separatorBefore;
    bool checkable;        // on and off, off at start
    bool needsTable;       // greyed until a FRESH has read a table, and after one that failed
    // The shortcut only from the grid: in a field Ctrl+C is the field's own
    // copy, and on FRESH it does nothing.
    bool gridShortcutOnly;
};

// In the order the menus show them.
constexpr std::array<Item, 8> Items = {{
    {Command::DeviceList, Menu::File, "DeviceListItem", "设备列表…", 'D', false, false, false, false},
    {Command::CopyTable, Menu::File, "CopyTableItem", "复制表格", 'C', true, false, true, true},
    {Command::SaveTable, Menu::File, "SaveTableItem", "保存表格…", 'S', false, false, true, false},
    {Command::CompareFile, Menu::File, "CompareFileItem", "与文件比较…", 0, false, false, true, false},
    {Command::RegisterView, Menu::File, "RegisterViewItem", "寄存器说明…", 'R', false, false, true, false},
    {Command::AutoRefresh, Menu::File, "AutoRefreshItem", "自动刷新", 0, true, true, false, false},
    {Command::Exit, Menu::File, "ExitItem", "退出", 'Q', true, false, false, false},
    {Command::About, Menu::Help, "AboutItem", "关于 pciview", 0, false, false, false, false},
}};

constexpr const Item &item(Command command)
{
    for (const Item &i : Items)
        if (i.command == command)
            return i;
    return Items[0];   // unreachable: every command has an item
}

// The caption with its shortcut after a tab, as a Windows menu item spells it: "复制表格\tCtrl+C".
std::string captionWithShortcut(const Item &item);

// The device list's scan: after this long the progress shows, with this
// text, and from then on the scan takes Cancel and the window's close.
constexpr int ScanProgressDelayMs = 200;
constexpr const char *ScanProgressText = "正在扫描 PCI 总线…";
constexpr const char *DeviceListTitle = "设备列表";

// Under the list: how many functions the filter leaves of those found, "6 / 6 个功能".
std::string deviceCountText(size_t shown, size_t found);

// The save dialog's title, and the title of the one that opens a table to compare with.
constexpr const char *SaveDialogTitle = "保存表格";
constexpr const char *CompareDialogTitle = "与文件比较";

}  // namespace viewer::menu
