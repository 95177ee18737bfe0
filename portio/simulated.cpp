// The simulated host bridge and the reader of lspci dumps that feeds it.
#include "simulated.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace portio {

namespace {

bool parseFunctionLine(const std::string &line, unsigned &domain, FunctionAddress &fn)
{
    unsigned d = 0, b, dev, f;
    char tail;
    // "DDDD:BB:DD.F desc" with -D, "BB:DD.F desc" without.
    if (std::sscanf(line.c_str(), "%x:%x:%x.%x%c", &d, &b, &dev, &f, &tail) == 5 && tail == ' ') {
    } else if (d = 0, std::sscanf(line.c_str(), "%x:%x.%x%c", &b, &dev, &f, &tail) == 4 && tail == ' ') {
    } else {
        return false;
    }
    if (b > 0xFF || dev > 0x1F || f > 7)
        return false;
    domain = d;
    fn = {uint8_t(b), uint8_t(dev), uint8_t(f)};
    return true;
}

}  // namespace

std::map<FunctionAddress, ConfigImage> parseLspciDump(const std::string &text)
{
    std::map<FunctionAddress, ConfigImage> images;
    std::istringstream in(text);
    std::string line;
    ConfigImage *current = nullptr;
    bool otherDomain = false;
    int lineNo = 0;
    auto fail = [&](const char *why) {
        throw std::runtime_error("lspci dump, line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty())
            continue;
        unsigned domain;
        FunctionAddress fn;
        if (parseFunctionLine(line, domain, fn)) {
            otherDomain = domain != 0;
            current = otherDomain ? nullptr : &images[fn];
            if (otherDomain)
                continue;
            current->fill(0xFF);
            continue;
        }
        unsigned offset;
        int used;
        if (std::sscanf(line.c_str(), "%x:%n", &offset, &used) != 1 || line.size() < 3 || line[2] != ':')
            fail("neither a function heading nor a line of hex bytes");
        if (offset > 0xF0 || offset % 16)
            continue;   // the extended space of -xxxx lies beyond mechanism #1's reach
        if (otherDomain)
            continue;
        if (!current)
            fail("hex bytes before any function heading");
        std::istringstream bytes(line.substr(used));
        for (unsigned i = 0; i < 16; ++i) {
            unsigned value;
            if (!(bytes >> std::hex >> value) || value > 0xFF)
                fail("a line of hex bytes must hold 16 bytes");
            (*current)[offset + i] = uint8_t(value);
        }
    }
    return images;
}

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
