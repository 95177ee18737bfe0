// The simulated host bridge and the reader of lspci dumps that feeds it.
#include "simulated.h"

#include <algorithm>
#include <cstdio>

namespace portio {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `count` hex digits at `at`, or -1.
long hexField(const std::string &line, size_t at, size_t count)
{
    if (line.size() < at + count)
        return -1;
    long value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const int d = hexDigit(line[i]);
        if (d < 0)
            return -1;
        value = value << 4 | d;
    }
    return value;
}

// "BB:DD.F" or "DDDD:BB:DD.F", then the end of the line or a space: the
// slot lspci writes at the head of each function. Sets `slotEnd` past it.
bool parseHeading(const std::string &line, long &domain, long &bus, long &dev, long &fn, size_t &slotEnd)
{
    size_t at = 0;
    domain = 0;
    if (line.size() > 4 && line[4] == ':') {
        domain = hexField(line, 0, 4);
        at = 5;
    }
    if (domain < 0 || line.size() < at + 7 || line[at + 2] != ':' || line[at + 5] != '.')
        return false;
    bus = hexField(line, at, 2);
    dev = hexField(line, at + 3, 2);
    fn = hexField(line, at + 6, 1);
    slotEnd = at + 7;
    return bus >= 0 && dev >= 0 && fn >= 0 && (line.size() == slotEnd || line[slotEnd] == ' ');
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

std::map<FunctionAddress, DumpedFunction> readLspciDump(const std::string &text)
{
    std::map<FunctionAddress, DumpedFunction> functions;
    DumpedFunction *current = nullptr;
    DumpedFunction skipped;   // a function of another domain: checked, not kept
    std::string currentSlot;
    int lineNo = 0;
    auto fail = [&](const std::string &why) { throw DumpError("line " + std::to_string(lineNo) + ": " + why); };
    auto finish = [&] {
        if (current && current->shown == 0)
            throw DumpError("line " + std::to_string(current->line) + ": " + currentSlot + " has no line of hex bytes");
    };
    size_t pos = 0;
    while (pos < text.size()) {
        ++lineNo;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // A dump that went through a mail or another system's editor.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.find('\0') != std::string::npos)
            fail("a NUL byte: this is no text, let alone an lspci dump");
        if (line.empty() || line[0] == '\t')
            continue;   // the blank line after each function; -v's detail lines

        long domain, bus, dev, fn;
        size_t slotEnd;
        if (parseHeading(line, domain, bus, dev, fn, slotEnd)) {
            if (dev > 0x1F || fn > 7)
                fail("'" + line.substr(0, slotEnd) + "' is no PCI function (device 00-1f, function 0-7)");
            finish();
            currentSlot = line.substr(0, slotEnd);
            if (domain != 0) {
                skipped = DumpedFunction{};
                skipped.line = lineNo;
                current = &skipped;
                continue;
            }
            const FunctionAddress address{uint8_t(bus), uint8_t(dev), uint8_t(fn)};
            auto [it, added] = functions.try_emplace(address);
            if (!added)
                fail(currentSlot + " again; its bytes are at line " + std::to_string(it->second.line));
            current = &it->second;
            current->bytes.fill(0xFF);
            current->line = lineNo;
            continue;
        }

        // "OO: xx xx ..." with a two- or (-xxxx) three-digit offset.
        const size_t colon = line.find(':');
        const long offset = colon == 2 || colon == 3 ? hexField(line, 0, colon) : -1;
        if (offset < 0 || line.size() < colon + 2 || line[colon + 1] != ' ')
            fail("neither a function heading (BB:DD.F) nor a line of hex bytes (OO: xx ...)");
        if (!current)
            fail("hex bytes before any function heading");
        if (unsigned(offset) != current->shown)
            fail("offset " + hex(unsigned(offset), 2) + " where " + currentSlot + "'s next row is " +
                 hex(current->shown, 2) + (current->shown >= 0x1000 ? " (beyond the 4096 bytes of a function)" : ""));
        const std::string bytes = line.substr(colon + 1);
        size_t count = bytes.size() / 3;
        for (size_t i = 0; i < count; ++i) {
            const long value = bytes[3 * i] == ' ' ? hexField(bytes, 3 * i + 1, 2) : -1;
            if (value < 0)
                fail("'" + bytes.substr(3 * i + 1, 2) + "' at offset " + hex(unsigned(offset + long(i)), 2) +
                     " is no hex byte");
            if (offset + long(i) < 256)
                current->bytes[size_t(offset) + i] = uint8_t(value);
        }
        if (bytes.size() % 3 != 0)
            fail("'" + bytes.substr(3 * count) + "' at the end is no hex byte");
        if (count != 16)
            fail(std::to_string(count) + " bytes where a row holds 16");
        current->shown += 16;
    }
    finish();
    for (auto &entry : functions)
        entry.second.shown = std::min(entry.second.shown, 256u);
    return functions;
}

std::map<FunctionAddress, ConfigImage> imagesOf(const std::map<FunctionAddress, DumpedFunction> &dumped)
{
    std::map<FunctionAddress, ConfigImage> images;
    for (const auto &[address, function] : dumped)
        images.emplace(address, function.bytes);
    return images;
}

std::map<FunctionAddress, ConfigImage> parseLspciDump(const std::string &text) { return imagesOf(readLspciDump(text)); }

void SimulatedBridge::writePortUlong(uint32_t port, uint32_t value)
{
    traffic_.push_back({PortAccess::Write32, port, value});
    if (port == ConfigAddressPort)
        latch_ = value;
}

std::string SimulatedBridge::description() const
{
    return "a simulated host bridge with " + std::to_string(images_.size()) + " functions (no hardware)";
}

uint8_t SimulatedBridge::readPortUchar(uint32_t port)
{
    uint8_t value = 0xFF;   // an undecoded cycle or an absent function: the bus floats high
    if (port >= ConfigDataPort && port <= ConfigDataPort + 3) {
        ConfigAddress a = decodeAddress(latch_);
        auto it = images_.find({a.bus, a.device, a.function});
        if (a.enabled && it != images_.end())
            value = it->second[a.reg + (port - ConfigDataPort)];
    }
    traffic_.push_back({PortAccess::Read8, port, value});
    return value;
}

}  // namespace portio
