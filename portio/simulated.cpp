// The simulated host bridge: mechanism #1 and the enhanced method over device images.
#include "simulated.h"

namespace portio {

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

uint8_t SimulatedBridge::latchedByte(uint32_t port) const
{
    if (port < ConfigDataPort || port > ConfigDataPort + 3)
        return 0xFF;   // an undecoded cycle: the bus floats high
    const ConfigAddress a = decodeAddress(latch_);
    auto it = images_.find({a.bus, a.device, a.function});
    if (!a.enabled || it == images_.end())
        return 0xFF;   // an absent function: master abort, all ones
    return it->second[a.reg + (port - ConfigDataPort)];
}

uint8_t SimulatedBridge::readPortUchar(uint32_t port)
{
    const uint8_t value = latchedByte(port);
    traffic_.push_back({PortAccess::Read8, port, value});
    return value;
}

uint32_t SimulatedBridge::readPortUlong(uint32_t port)
{
    // A 32-bit cycle at 0xCFC takes the whole register, little-endian.
    uint32_t value = 0xFFFFFFFFu;
    if (port == ConfigDataPort) {
        value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            value |= uint32_t(latchedByte(port + i)) << (8 * i);
    }
    traffic_.push_back({PortAccess::Read32, port, value});
    return value;
}

bool SimulatedBridge::readEnhancedConfig(uint32_t ecamOffset, uint32_t &value)
{
    const FunctionAddress at{uint8_t(ecamOffset >> 20), uint8_t((ecamOffset >> 15) & 0x1F),
                             uint8_t((ecamOffset >> 12) & 7)};
    const uint32_t offset = ecamOffset & 0xFFC;
    auto extended = extended_.find(at);
    auto image = images_.find(at);
    if (extended == extended_.end() || image == images_.end())
        return false;
    value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t o = offset + i;
        const uint8_t byte = o < 256 ? image->second[o] : extended->second.at(o - 256);
        value |= uint32_t(byte) << (8 * i);
    }
    traffic_.push_back({PortAccess::ReadEnhanced32, ecamOffset, value});
    return true;
}

}  // namespace portio
