// A reader of pci.ids: "vvvv  name" vendors with "\tdddd  name" devices, then
// "C cc  name" classes with "\tss  name" subclasses; deeper lines are skipped.
#include "pciids.h"

#include "dumptext.h"

#include "textfile.h"

#include <string_view>

namespace viewer {

namespace {

// The database is about 1.4 MB; a file many times that is not one, and
// reading it whole would only cost the window its start.
constexpr size_t MaxDatabaseBytes = 16u << 20;
// The longest name in the database is about 100 bytes; one of many
// kilobytes is no name but a broken or hostile file, and would flood a
// terminal, a tooltip or the device list.
constexpr size_t MaxNameBytes = 1024;

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `digits` hex digits, two spaces and a non-empty name of at most
// MaxNameBytes: the only shape of an entry.
bool parseEntry(std::string_view text, int digits, uint32_t &id, std::string_view &name)
{
    if (text.size() < size_t(digits) + 3 || text.compare(size_t(digits), 2, "  ") != 0)
        return false;
    id = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(text[size_t(i)]);
        if (v < 0)
            return false;
        id = id << 4 | uint32_t(v);
    }
    name = text.substr(size_t(digits) + 2);
    return !name.empty() && name.front() != ' ' && name.size() <= MaxNameBytes;
}

bool validUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more;
        uint32_t cp;
        if (c < 0x80) { ++i; if (c < 0x20 || c == 0x7F) return false; continue; }
        if ((c & 0xE0) == 0xC0) { more = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { more = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { more = 3; cp = c & 0x07; }
        else return false;
        if (s.size() - i <= size_t(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not text.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        // Nor are the C1 controls (U+009B starts a terminal's escape), the
        // line and paragraph separators, and the marks, embeddings,
        // overrides and isolates that turn text around on screen.
        if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
            (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

std::string_view trimmedValue(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The line that starts at `pos` without its newline (and a CR before it);
// `next` is where the following line starts.
std::string_view lineAt(const std::string &text, size_t pos, size_t &next)
{
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        end = text.size();
    next = end + 1;
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// An entry line's name, checked as the load checks top-level lines.
bool entryName(std::string_view line, int digits, uint32_t &id, std::string_view &name)
{
    return parseEntry(line, digits, id, name) && validUtf8(name);
}

}  // namespace

PciIds PciIds::load(const std::string &path)
{
    PciIds ids;
    ids.path_ = path;
    std::string &text = ids.text_;
    try {
        text = readTextFile(path, MaxDatabaseBytes);
    } catch (const std::runtime_error &e) {
        ids.problem_ = e.what();   // missing, unreadable or too large: no names
        return ids;
    }
    const bool empty = text.empty();
    // A last line without its newline may have been cut anywhere, even
    // inside a name: it names nothing.
    text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);

    for (size_t pos = 0, next; pos < text.size(); pos = next) {
        const std::string_view line = lineAt(text, pos, next);
        if (line.empty() || line.front() == '\t')
            continue;   // a block's entries: read when looked up
        if (line.front() == '#') {
            const std::string_view comment = trimmedValue(line.substr(1));
            for (std::string_view key : {std::string_view("Version:"), std::string_view("Date:")})
                if (ids.version_.empty() && comment.substr(0, key.size()) == key && validUtf8(trimmedValue(comment.substr(key.size()))))
                    ids.version_ = std::string(trimmedValue(comment.substr(key.size())));
            continue;
        }
        uint32_t id;
        std::string_view name;
        if (line.substr(0, 2) == "C ") {
            if (entryName(line.substr(2), 2, id, name))
                ids.classes_[id].push_back(pos);
        } else if (entryName(line, 4, id, name)) {
            ids.vendors_[id].push_back(pos);
        }
    }
    // A file of some other kind (a wrong -i) has no line of the database's shape.
    ids.loaded_ = !ids.vendors_.empty() || !ids.classes_.empty();
    if (!ids.loaded_)
        ids.problem_ = empty ? "empty"
                                    : "no vendor or class line of pci.ids's shape in it: not a PCI ID database";
    return ids;
}

std::string PciIds::childName(const std::vector<size_t> *blocks, uint32_t id, int digits) const
{
    if (!blocks)
        return {};
    for (size_t start : *blocks) {
        size_t pos;
        lineAt(text_, start, pos);   // the vendor's or class's own line
        for (size_t next; pos < text_.size(); pos = next) {
            const std::string_view line = lineAt(text_, pos, next);
            if (line.empty() || line.front() == '#' || line.substr(0, 2) == "\t\t")
                continue;   // subsystems and programming interfaces
            if (line.front() != '\t')
                break;      // any other top-level line ends the block
            uint32_t found;
            std::string_view name;
            // The name is checked only where the number matches: a block of thousands of lines is scanned.
            if (parseEntry(line.substr(1), digits, found, name) && found == id && validUtf8(name))
                return std::string(name);
        }
    }
    return {};
}

namespace {

const std::vector<size_t> *blocksOf(const std::unordered_map<uint32_t, std::vector<size_t>> &map, uint32_t key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string PciIds::ownName(const std::vector<size_t> *blocks, size_t prefix, int digits) const
{
    uint32_t id;
    std::string_view name;
    size_t next;
    return blocks && entryName(lineAt(text_, blocks->front(), next).substr(prefix), digits, id, name)
               ? std::string(name)
               : std::string();
}

std::string PciIds::vendorName(uint16_t vendor) const { return ownName(blocksOf(vendors_, vendor), 0, 4); }

const std::vector<size_t> *PciIds::deviceLines(uint16_t vendor, uint16_t device) const
{
    if (indexed_.insert(vendor).second) {
        // The vendor's block read once: where each device's line starts.
        if (const std::vector<size_t> *blocks = blocksOf(vendors_, vendor)) {
            for (size_t start : *blocks) {
                size_t pos;
                lineAt(text_, start, pos);
                for (size_t next; pos < text_.size(); pos = next) {
                    const std::string_view line = lineAt(text_, pos, next);
                    if (line.empty() || line.front() == '#' || line.substr(0, 2) == "\t\t")
                        continue;
                    if (line.front() != '\t')
                        break;
                    uint32_t id;
                    std::string_view name;
                    if (entryName(line.substr(1), 4, id, name))
                        deviceLines_[uint32_t(vendor) << 16 | id].push_back(pos);
                }
            }
        }
    }
    const auto it = deviceLines_.find(uint32_t(vendor) << 16 | device);
    return it == deviceLines_.end() ? nullptr : &it->second;
}

std::string PciIds::deviceName(uint16_t vendor, uint16_t device) const
{
    const std::vector<size_t> *lines = deviceLines(vendor, device);
    if (!lines)
        return {};
    size_t next;
    return std::string(lineAt(text_, lines->front(), next).substr(1 + 4 + 2));
}

std::string PciIds::className(uint8_t baseClass) const
{
    return ownName(blocksOf(classes_, baseClass), 2, 2);   // after "C "
}

std::string PciIds::subClassName(uint8_t baseClass, uint8_t subClass) const
{
    return childName(blocksOf(classes_, baseClass), subClass, 2);
}

std::string PciIds::grandchildName(const std::vector<size_t> *blocks, uint32_t id, int digits, const std::string &key) const
{
    if (!blocks)
        return {};
    for (size_t start : *blocks) {
        size_t pos;
        lineAt(text_, start, pos);
        bool inChild = false;
        for (size_t next; pos < text_.size(); pos = next) {
            const std::string_view line = lineAt(text_, pos, next);
            if (line.empty() || line.front() == '#')
                continue;
            if (line.front() != '\t')
                break;
            uint32_t found;
            std::string_view name;
            if (line.substr(0, 2) != "\t\t") {
                inChild = parseEntry(line.substr(1), digits, found, name) && found == id && validUtf8(name);
                continue;
            }
            const std::string_view entry = line.substr(2);
            if (inChild && entry.size() > key.size() + 2 && entry.compare(0, key.size(), key) == 0 &&
                entry.compare(key.size(), 2, "  ") == 0 && entry[key.size() + 2] != ' ' && validUtf8(entry.substr(key.size() + 2)))
                return std::string(entry.substr(key.size() + 2));
        }
    }
    return {};
}


std::string PciIds::progIfName(uint8_t baseClass, uint8_t subClass, uint8_t progIf) const
{
    return grandchildName(blocksOf(classes_, baseClass), subClass, 2, lowerHex(progIf, 2));
}

std::string PciIds::subsystemName(uint16_t vendor, uint16_t device, uint16_t subVendor, uint16_t subDevice) const
{
    const std::vector<size_t> *lines = deviceLines(vendor, device);
    if (!lines)
        return {};
    // A device's subsystem lines: "\t\tssss dddd  Name", lower case as the file writes them.
    const std::string key = lowerHex(subVendor, 4) + " " + lowerHex(subDevice, 4);
    for (size_t at : *lines) {
        size_t pos;
        lineAt(text_, at, pos);
        for (size_t next; pos < text_.size(); pos = next) {
            const std::string_view line = lineAt(text_, pos, next);
            if (line.empty() || line.front() == '#')
                continue;
            if (line.substr(0, 2) != "\t\t")
                break;   // the next device, or the next vendor
            const std::string_view entry = line.substr(2);
            if (entry.size() > key.size() + 2 && entry.compare(0, key.size(), key) == 0 &&
                entry.compare(key.size(), 2, "  ") == 0 && entry[key.size() + 2] != ' ' &&
                validUtf8(entry.substr(key.size() + 2)))
                return std::string(entry.substr(key.size() + 2));
        }
    }
    return {};
}

namespace {

std::string pairName(const std::string &vendorName, const std::string &deviceName, uint16_t vendor, uint16_t device,
                     int numeric)
{
    const std::string numbers = lowerHex(vendor, 4) + ":" + lowerHex(device, 4);
    if (numeric == 1)
        return numbers;
    const std::string tail = numeric >= 2 ? " [" + numbers + "]" : "";
    if (vendorName.empty())
        return numeric >= 2 ? "Device" + tail : "Device " + numbers;
    if (deviceName.empty())
        return vendorName + " Device" + (numeric >= 2 ? tail : " " + lowerHex(device, 4));
    return vendorName + " " + deviceName + tail;
}

}  // namespace

std::string vendorDeviceName(const PciIds &ids, uint16_t vendor, uint16_t device, int numeric)
{
    if (numeric == 1)
        return pairName({}, {}, vendor, device, 1);
    const std::string vendorName = ids.vendorName(vendor);
    return pairName(vendorName, vendorName.empty() ? std::string() : ids.deviceName(vendor, device), vendor, device,
                    numeric);
}

std::string subsystemDeviceName(const PciIds &ids, uint16_t vendor, uint16_t device, uint16_t sv, uint16_t sd)
{
    std::string name = ids.subsystemName(vendor, device, sv, sd);
    if (name.empty() && sv == vendor && sd == device)
        name = ids.deviceName(sv, sd);
    return name;
}

std::string subsystemPairName(const PciIds &ids, uint16_t vendor, uint16_t device, uint16_t sv, uint16_t sd, int numeric)
{
    if (numeric == 1)
        return pairName({}, {}, sv, sd, 1);
    const std::string vendorName = ids.vendorName(sv);
    return pairName(vendorName, vendorName.empty() ? std::string() : subsystemDeviceName(ids, vendor, device, sv, sd),
                    sv, sd, numeric);
}

std::string machineFieldName(const PciIds &ids, MachineField field, uint16_t vendor, uint16_t device, uint16_t sv,
                             uint16_t sd, int numeric)
{
    const bool sub = field == MachineField::SubsystemVendor || field == MachineField::SubsystemDevice;
    const bool isVendor = field == MachineField::Vendor || field == MachineField::SubsystemVendor;
    const unsigned id = field == MachineField::Vendor ? vendor : field == MachineField::Device ? device
                      : field == MachineField::SubsystemVendor ? sv : sd;
    const std::string number = lowerHex(id, 4);
    if (numeric == 1)
        return number;
    std::string name;
    switch (field) {
    case MachineField::Vendor: name = ids.vendorName(vendor); break;
    case MachineField::Device: name = ids.deviceName(vendor, device); break;
    case MachineField::SubsystemVendor: name = ids.vendorName(sv); break;
    case MachineField::SubsystemDevice: name = subsystemDeviceName(ids, vendor, device, sv, sd); break;
    }
    if (name.empty())
        name = isVendor ? (sub ? "Unknown vendor" : "Vendor") : "Device";
    else if (numeric < 2)
        return name;
    return name + (numeric >= 2 ? " [" + number + "]" : " " + number);
}

}  // namespace viewer
