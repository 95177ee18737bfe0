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

// Device images from the text `lspci -x`, `-xxx` or `-xxxx` prints. Bytes the
// dump does not show read as all ones. Functions of a domain other than 0 are
// left out: mechanism #1 cannot reach them. Throws std::runtime_error on text
// that is not such a dump.
std::map<FunctionAddress, ConfigImage> parseLspciDump(const std::string &text);

struct PortAccess {
    enum Kind { Write32, Read8 } kind;
    uint32_t port;
    uint32_t value;   // the value written, or the byte read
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
    std::string description() const override;

    std::map<FunctionAddress, ConfigImage> &images() { return images_; }
    const std::vector<PortAccess> &traffic() const { return traffic_; }
    void clearTraffic() { traffic_.clear(); }

private:
    std::map<FunctionAddress, ConfigImage> images_;
    uint32_t latch_ = 0;
    std::vector<PortAccess> traffic_;
};

}  // namespace portio
