// Function names and dump text, in the forms lspci prints (its libpci's name fallbacks included).
#include "dumptext.h"

#include <algorithm>
#include <cstdio>

namespace viewer {

std::string lowerHex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

PciFunction functionFromBytes(uint8_t bus, uint8_t device, uint8_t function, const ConfigBytes &bytes)
{
    PciFunction fn;
    fn.bus = bus;
    fn.device = uint8_t(device & 0x1F);
    fn.function = uint8_t(function & 7);
    fn.vendorId = uint16_t(bytes[0x00] | bytes[0x01] << 8);
    fn.deviceId = uint16_t(bytes[0x02] | bytes[0x03] << 8);
    fn.revision = bytes[0x08];
    fn.progIf = bytes[0x09];
    fn.subClass = bytes[0x0A];
    fn.baseClass = bytes[0x0B];
    fn.headerType = bytes[0x0E];
    return fn;
}

std::string classText(const PciFunction &fn, const PciIds &ids, bool withIds)
{
    const std::string number = lowerHex(fn.classCode(), 4);
    const std::string name = ids.subClassName(fn.baseClass, fn.subClass);
    if (!name.empty())
        return withIds ? name + " [" + number + "]" : name;
    // Only the base class named: lspci shows the number with or without -nn.
    const std::string base = ids.className(fn.baseClass);
    if (!base.empty())
        return base + " [" + number + "]";
    return withIds ? "Class [" + number + "]" : "Class " + number;
}

std::string vendorDeviceText(const PciFunction &fn, const PciIds &ids, bool withIds)
{
    return vendorDeviceName(ids, fn.vendorId, fn.deviceId, withIds ? 2 : 0);
}

namespace {

std::string line(const PciFunction &fn, const PciIds &ids, bool withIds)
{
    std::string text = fn.slot() + " " + classText(fn, ids, withIds) + ": " + vendorDeviceText(fn, ids, withIds);
    if (fn.revision != 0)
        text += " (rev " + lowerHex(fn.revision, 2) + ")";
    return text;
}

}  // namespace

std::string headingLine(const PciFunction &fn, const PciIds &ids) { return line(fn, ids, false); }

std::string progIfText(const PciFunction &fn, const PciIds &ids, bool numeric)
{
    std::string name = numeric ? "" : ids.progIfName(fn.baseClass, fn.subClass, fn.progIf);
    // An IDE interface's mode bits that the database does not name are
    // spelled out, as lspci does.
    if (!numeric && name.empty() && fn.baseClass == 0x01 && fn.subClass == 0x01 && fn.progIf && !(fn.progIf & 0x70)) {
        static const struct { uint8_t bit; const char *word; } kIdeModes[] = {
            {0x80, "Master"}, {0x08, "SecP"}, {0x04, "SecO"}, {0x02, "PriP"}, {0x01, "PriO"}};
        for (const auto &m : kIdeModes)
            if (fn.progIf & m.bit) name += (name.empty() ? "" : " ") + std::string(m.word);
    }
    if (!fn.progIf && name.empty())
        return {};
    return " (prog-if " + lowerHex(fn.progIf, 2) + (name.empty() ? "" : " [" + name + "]") + ")";
}
std::string listLine(const PciFunction &fn, const PciIds &ids) { return line(fn, ids, true); }

std::string hexRows(const uint8_t *bytes, size_t count, const uint8_t *posted)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count / 16 * 53 + 53);
    for (size_t row = 0; row < count; row += 16) {
        size_t end = std::min(row + 16, count);
        if (posted)
            for (size_t i = row; i < end; ++i)
                if (!posted[i]) {
                    end = i;
                    break;
                }
        if (end == row)
            continue;   // a row the dump did not show: not printed as if read
        out += lowerHex(unsigned(row), row >= 0x100 ? 3 : 2) + ":";
        for (size_t i = row; i < end; ++i) {
            out += ' ';
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 0xF];
        }
        out += '\n';
    }
    return out;
}

std::string hexLines(const ConfigBytes &bytes) { return hexRows(bytes.data(), bytes.size()); }

std::string dumpText(const PciFunction &fn, const ConfigBytes &bytes, const PciIds &ids)
{
    return headingLine(fn, ids) + "\n" + hexLines(bytes) + "\n";
}

}  // namespace viewer
