// Reading and matching lspci's -s and -d selectors.
#include "selectors.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pcitable {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// An omitted field or "*" is -1 (any); else hex digits of a value up to `max`.
int field(std::string_view text, long max, const char *what)
{
    if (text.empty() || text == "*")
        return -1;
    long value = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            throw SelectorError(std::string("invalid ") + what + " '" + std::string(text) + "': hex digits only");
        value = std::min(value * 16 + d, max + 1);   // stays in range however long the text
    }
    if (value > max) {
        char range[32];
        std::snprintf(range, sizeof range, "0-%lx", max);
        throw SelectorError(std::string(what) + " '" + std::string(text) + "' out of range " + range);
    }
    return int(value);
}

}  // namespace

SlotSelector SlotSelector::parse(std::string_view text)
{
    std::vector<std::string_view> parts = split(text, ':');
    if (parts.size() > 3)
        throw SelectorError("too many ':' in '" + std::string(text) + "': at most DDDD:BB:DD.F");
    std::vector<std::string_view> last = split(parts.back(), '.');
    if (last.size() > 2)
        throw SelectorError("too many '.' in '" + std::string(text) + "': at most DDDD:BB:DD.F");
    SlotSelector s;
    if (parts.size() == 3)
        s.domain = field(parts[0], 0xFFFFF, "domain");
    if (parts.size() >= 2)
        s.bus = field(parts[parts.size() - 2], 0xFF, "bus number");
    s.device = field(last[0], 0x1F, "device number");
    if (last.size() == 2)
        s.function = field(last[1], 7, "function number");
    return s;
}

bool SlotSelector::matches(const viewer::PciFunction &fn, uint32_t fnDomain) const
{
    return (domain < 0 || unsigned(domain) == fnDomain) && (bus < 0 || bus == fn.bus) && (device < 0 || device == fn.device) && (function < 0 || function == fn.function);
}

IdSelector IdSelector::parse(std::string_view text)
{
    std::vector<std::string_view> parts = split(text, ':');
    if (parts.size() < 2)
        throw SelectorError("':' expected in '" + std::string(text) + "': VVVV:DDDD, VVVV: or :DDDD");
    if (parts.size() > 4)
        throw SelectorError("too many ':' in '" + std::string(text) + "': at most VVVV:DDDD:CCCC:PP");
    IdSelector s;
    s.vendor = field(parts[0], 0xFFFF, "vendor ID");
    s.device = field(parts[1], 0xFFFF, "device ID");
    if (parts.size() >= 3)
        s.classCode = field(parts[2], 0xFFFF, "class code");
    if (parts.size() == 4)
        s.progIf = field(parts[3], 0xFF, "programming interface");
    return s;
}

bool IdSelector::matches(const viewer::PciFunction &fn) const
{
    return (vendor < 0 || vendor == fn.vendorId) && (device < 0 || device == fn.deviceId) &&
           (classCode < 0 || classCode == fn.classCode()) && (progIf < 0 || progIf == fn.progIf);
}

}  // namespace pcitable
