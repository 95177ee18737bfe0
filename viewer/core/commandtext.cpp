// The device list's rows, the save's default name and its failure's wording, once for both windows.
#include "commandtext.h"

#include "dumptext.h"
#include "menutable.h"

#include <algorithm>

namespace viewer {

namespace {


char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

const std::array<const char *, DeviceListColumns> DeviceListHeadings = {"BB:DD.F", "厂商:设备", "类别",
                                                                         "厂商",    "设备",      "类别名称"};

const std::array<FileFilter, 2> SaveFilters = {{{"文本文件", "*.txt"}, {"所有文件", "*"}}};

DeviceListRow deviceListRow(const PciFunction &fn, const PciIds &ids)
{
    return {fn.slot(),
            lowerHex(fn.vendorId, 4) + ":" + lowerHex(fn.deviceId, 4),
            lowerHex(fn.classCode(), 4),
            ids.vendorName(fn.vendorId),
            ids.deviceName(fn.vendorId, fn.deviceId),
            classText(fn, ids)};
}

bool rowMatches(const DeviceListRow &row, std::string_view filter)
{
    auto same = [](char a, char b) { return foldAscii(a) == foldAscii(b); };
    return std::any_of(row.begin(), row.end(), [&](const std::string &text) {
        return std::search(text.begin(), text.end(), filter.begin(), filter.end(), same) != text.end();
    });
}

std::string defaultFileName(const PciFunction &fn)
{
    std::string name = fn.slot();
    std::replace(name.begin(), name.end(), ':', '-');
    return name + "." + DefaultExtension;
}

std::string refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Link: return "it is a symbolic link, which a save does not follow";
    case Refusal::Folder: return "it is a folder";
    case Refusal::Pipe: return "it is a pipe";
    case Refusal::Socket: return "it is a socket";
    case Refusal::Device: return "it is a device, not a file";
    case Refusal::OthersFile: return "it belongs to another user, whose file a save does not replace";
    case Refusal::OthersFolderLink:
        return "a folder on its path is a symbolic link that belongs to another user, which a save does not follow";
    case Refusal::ModeNotKept: return "its mode and group could not be given to the new file that replaces it";
    }
    return "it is not a file";
}

std::string saveFailureText(std::string_view path, std::string_view reason)
{
    return "The table could not be saved to " + std::string(path) + ": " + std::string(reason);
}

}  // namespace viewer

namespace viewer::menu {

std::string captionWithShortcut(const Item &item)
{
    std::string text = item.caption;
    if (item.ctrlKey)
        text += std::string("\tCtrl+") + item.ctrlKey;
    return text;
}

std::string deviceCountText(size_t shown, size_t found)
{
    return std::to_string(shown) + " / " + std::to_string(found) + " 个功能";
}

}  // namespace viewer::menu
