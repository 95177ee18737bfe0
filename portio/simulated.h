// A simulated host bridge: mechanism #1 over device images, logging every access.
#pragma once

#include "portio.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace portio {

using ConfigImage = std::array<uint8_t, 256>;

struct FunctionAddress {
    uint8_t bus, device, function;
    bool operator<(const FunctionAddress &o) const
    {
        return std::tie(bus, device, function) < std::tie(o.bus, o.device, o.function);
    }
    bool operator==(const FunctionAddress &o) const
    {
        return bus == o.bus && device == o.device && function == o.function;
    }
};

// The 256-byte images of domain 0's functions in an lspci dump (lspcidump.h
// reads it), all ones where the dump shows nothing. Throws DumpError, a
// std::runtime_error, where the text holds no function.
std::map<FunctionAddress, ConfigImage> parseLspciDump(const std::string &text);

// Offsets 0x100-0xFFF of a function, which the enhanced access method reaches.
constexpr size_t ExtendedSize = 4096 - 256;

struct PortAccess {
    enum Kind { Write32, Read8, Read32, ReadEnhanced32 } kind;
    uint32_t port;    // for ReadEnhanced32, the offset in the memory-mapped window
    uint32_t value;   // the value written, or the value read
    bool operator==(const PortAccess &o) const
    {
        return kind == o.kind && port == o.port && value == o.value;
    }
};

class SimulatedBridge : public Backend {
public:
    SimulatedBridge() = default;
    explicit SimulatedBridge(std::map<FunctionAddress, ConfigImage> images) : images_(std::move(images)) {}

    void writePortUlong(uint32_t port, uint32_t value) override;
    uint8_t readPortUchar(uint32_t port) override;
    uint32_t readPortUlong(uint32_t port) override;
    // Served for the functions with an extended image, as a PCI Express
    // function's are; a conventional one's space ends at 0xff.
    bool readEnhancedConfig(uint32_t ecamOffset, uint32_t &value) override;
    std::string description() const override;

    std::map<FunctionAddress, ConfigImage> &images() { return images_; }
    // Offsets 0x100-0xFFF (ExtendedSize bytes) of the functions that have them.
    std::map<FunctionAddress, std::vector<uint8_t>> &extendedImages() { return extended_; }
    const std::vector<PortAccess> &traffic() const { return traffic_; }
    void clearTraffic() { traffic_.clear(); }

private:
    uint8_t latchedByte(uint32_t port) const;

    std::map<FunctionAddress, ConfigImage> images_;
    std::map<FunctionAddress, std::vector<uint8_t>> extended_;
    uint32_t latch_ = 0;
    std::vector<PortAccess> traffic_;
};

}  // namespace portio
