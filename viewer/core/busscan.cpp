// The bus scan: vendor IDs through ReadConfigDword, as a PCI enumerator probes them.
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
    // Vendor and device ID come in one dword: an absent function costs one read.
    const uint32_t id = ReadConfigDword(bus, device, function, 0x00);
    const auto vendor = uint16_t(id);
    // All ones is what the bus answers where no function decodes the address;
    // zero is what some bridges give for an empty slot.
    if (vendor == 0xFFFF || vendor == 0x0000)
        return false;
    const uint32_t classRevision = ReadConfigDword(bus, device, function, 0x08);
    const uint32_t headerDword = ReadConfigDword(bus, device, function, 0x0C);
    found.bus = bus;
    found.device = uint8_t(device & 0x1F);
    found.function = uint8_t(function & 7);
    found.vendorId = vendor;
    found.deviceId = uint16_t(id >> 16);
    found.revision = uint8_t(classRevision);
    found.progIf = uint8_t(classRevision >> 8);
    found.subClass = uint8_t(classRevision >> 16);
    found.baseClass = uint8_t(classRevision >> 24);
    found.headerType = uint8_t(headerDword >> 16);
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

ConfigBytes readFunctionDwords(uint8_t bus, uint8_t device, uint8_t function)
{
    ConfigBytes bytes{};
    for (int offset = 0; offset < 256; offset += 4) {
        const uint32_t dword = ReadConfigDword(bus, device, function, offset);
        for (int i = 0; i < 4; ++i)
            bytes[size_t(offset + i)] = uint8_t(dword >> (8 * i));
    }
    return bytes;
}

std::vector<uint8_t> readExtendedSpace(uint8_t bus, uint8_t device, uint8_t function)
{
    // Where the method does not serve all of it, no byte of it is kept.
    std::vector<uint8_t> bytes(4096 - 256);
    if (!ReadConfigExtendedBlock(bus, device, function, 0x100, bytes.data(), bytes.size()))
        return {};
    return bytes;
}

}  // namespace viewer
