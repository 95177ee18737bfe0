// What both windows show and name for their commands: the device list's rows and their filter, the save's default name, filter and wording.
#pragma once

#include "busscan.h"
#include "pciids.h"

#include <array>
#include <string>
#include <string_view>

namespace viewer {

// The device list's columns: slot, vendor:device, class code, then the
// vendor's, the device's and the class's names (UTF-8).
constexpr int DeviceListColumns = 6;
using DeviceListRow = std::array<std::string, DeviceListColumns>;
extern const std::array<const char *, DeviceListColumns> DeviceListHeadings;

// The row of one function. The class name falls back as lspci's does
// ("Unassigned class [ffff]", "Class ee01"), so that it is never empty; the
// vendor and device names are "" where the database has none.
DeviceListRow deviceListRow(const PciFunction &fn, const PciIds &ids);

// The row of a function the window lists but cannot open: one of another
// domain, which mechanism #1 does not reach. The slot has its domain
// ("10000:e1:00.0") and the class name's column ends with why
// (UnreachableReason); the window marks the row and never opens it.
DeviceListRow unreachableRow(uint32_t domain, const PciFunction &fn, const PciIds &ids);
extern const char *const UnreachableReason;

// Whether a row is shown for the filter's text: any column holds it, with
// ASCII letters compared without case (the names and numbers are ASCII).
bool rowMatches(const DeviceListRow &row, std::string_view filter);

// "00-03.0.txt": the slot as lspci writes it, with the colon that no file
// system of either platform takes as a dash.
std::string defaultFileName(const PciFunction &fn);

// The save dialog's filters, in this order, as name and pattern, and the
// extension added to a typed name that has none.
struct FileFilter {
    const char *name;
    const char *pattern;
    // What both windows' dialogs list: "文本文件 (*.txt)".
    std::string label() const { return std::string(name) + " (" + pattern + ")"; }
};
extern const std::array<FileFilter, 2> SaveFilters;
constexpr const char *DefaultExtension = "txt";

// Why a save refused the name before writing anything.
enum class Refusal { Link, Folder, Pipe, Socket, Device, OthersFile, OthersFolderLink, ModeNotKept };
std::string refusalText(Refusal refusal);

// The error box's text for a failed save: "The table could not be saved to
// PATH: REASON", REASON in the system's words or a refusal's text. The box
// adds the full stop where the reason does not end in one.
std::string saveFailureText(std::string_view path, std::string_view reason);

}  // namespace viewer
