// The bus scan: vendor IDs through ReadConfigByte, as a PCI enumerator probes them.
#include "busscan.h"

#include "pci.h"

#include <cstdio>

namespace viewer {

std::string PciFunction::slot() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", bus, device, function);
    return text;
}

bool probeFunction(uint8_t bus, uint8_t device, uint8_t function, PciFunction &found)
{
    auto byte = [&](int offset) { return ReadConfigByte(bus, device, function, offset); };
    // One read after the other in offset order, as an enumerator reads them
    // (the operands of | may be evaluated in either order).
    auto word = [&](int offset) {
        const uint8_t low = byte(offset);
        return uint16_t(low | byte(offset + 1) << 8);
    };
    const uint16_t vendor = word(0x00);
    // All ones is what the bus answers where no function decodes the address;
    // zero is what some bridges give for an empty slot.
    if (vendor == 0xFFFF || vendor == 0x0000)
        return false;
    found.bus = bus;
    found.device = uint8_t(device & 0x1F);
    found.function = uint8_t(function & 7);
    found.vendorId = vendor;
    found.deviceId = word(0x02);
    found.revision = byte(0x08);
    found.progIf = byte(0x09);
    found.subClass = byte(0x0A);
    found.baseClass = byte(0x0B);
    found.headerType = byte(0x0E);
    return true;
}

namespace {

// Only a multi-function device decodes functions 1-7; a single-function one
// may answer them all with function 0's bytes.
bool multiFunction(const PciFunction &function0) { return function0.headerType & 0x80; }

}  // namespace

bool probeListed(uint8_t bus, uint8_t device, uint8_t function, PciFunction &found)
{
    if (!probeFunction(bus, device, 0, found))
        return false;
    return (function & 7) == 0 || (multiFunction(found) && probeFunction(bus, device, function, found));
}

std::vector<PciFunction> scanBus(const ScanProgress &progress)
{
    std::vector<PciFunction> present;
    for (int bus = 0; bus < 256; ++bus) {
        for (uint8_t device = 0; device < 32; ++device) {
            PciFunction fn;
            if (!probeFunction(uint8_t(bus), device, 0, fn))
                continue;
            present.push_back(fn);
            if (!multiFunction(fn))
                continue;
            for (uint8_t function = 1; function < 8; ++function)
                if (probeFunction(uint8_t(bus), device, function, fn))
                    present.push_back(fn);
        }
        if (progress && !progress(bus + 1))
            break;
    }
    return present;
}

}  // namespace viewer

namespace viewer {

// Placeholders until the dword and enhanced readers land.
ConfigBytes readFunctionDwords(uint8_t bus, uint8_t device, uint8_t function)
{
    ConfigBytes bytes{};
    for (int offset = 0; offset < 256; ++offset)
        bytes[size_t(offset)] = ReadConfigByte(bus, device, function, offset);
    return bytes;
}

std::vector<uint8_t> readExtendedSpace(uint8_t, uint8_t, uint8_t) { return {}; }

}  // namespace viewer
