// The functions present in PCI domain 0, found through the configuration reader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace viewer {

// The 256 configuration bytes of one function, offset 0x00 first.
using ConfigBytes = std::array<uint8_t, 256>;

// What a scan learns of one function: its address and the identity bytes of its header.
struct PciFunction {
    uint8_t bus = 0, device = 0, function = 0;
    uint16_t vendorId = 0, deviceId = 0;
    uint8_t baseClass = 0, subClass = 0, progIf = 0, revision = 0;
    uint8_t headerType = 0;

    // "BB:DD.F", lower-case hex, as lspci writes a slot.
    std::string slot() const;
    // Base class and subclass as one number, as lspci -nn shows it ([0200]).
    uint16_t classCode() const { return uint16_t(baseClass << 8 | subClass); }
};

// The identity of bus:device.function read from its configuration bytes, or
// false where nothing answers there (vendor ID FFFF or 0000).
bool probeFunction(uint8_t bus, uint8_t device, uint8_t function, PciFunction &found);

// bus:device.function as a scan lists it: present, and for functions 1-7
// only on a device whose function 0 is present and multi-function.
bool probeListed(uint8_t bus, uint8_t device, uint8_t function, PciFunction &found);

// Asked after each bus with the number of buses done (1..256); returning false
// cancels the scan, which then returns what it found so far.
using ScanProgress = std::function<bool(int busesDone)>;

// Every function of domain 0 in bus, device, function order: each bus 0-255
// and device 0-31 at function 0, and functions 1-7 only where function 0's
// header type has bit 7 set (as on real hardware, a single-function device's
// other functions are not listed even where they answer).
std::vector<PciFunction> scanBus(const ScanProgress &progress = {});

// The 256 bytes of bus:device.function through ReadConfigDword, 64 dword reads.
ConfigBytes readFunctionDwords(uint8_t bus, uint8_t device, uint8_t function);

// Offsets 0x100-0xFFF (3840 bytes) through the enhanced access method, or
// empty where that method does not serve this function.
std::vector<uint8_t> readExtendedSpace(uint8_t bus, uint8_t device, uint8_t function);

}  // namespace viewer
