// Binding of the port operations to one backend, chosen once at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace portio {

constexpr uint32_t ConfigAddressPort = 0xCF8;
constexpr uint32_t ConfigDataPort = 0xCFC;   // first of the four data ports 0xCFC..0xCFF
constexpr uint32_t EnableBit = 0x80000000u;

// What a backend must answer: the two port accesses the reader makes.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void writePortUlong(uint32_t port, uint32_t value) = 0;
    virtual uint8_t readPortUchar(uint32_t port) = 0;
    // How the bytes are obtained, in words for the user (the About box).
    virtual std::string description() const { return "the I/O ports themselves"; }
};

// Routes DlPortWritePortUlong/DlPortReadPortUchar to `backend`, which must
// outlive every port access. Until a backend is bound the ports float:
// writes vanish and reads give all ones.
void bind(Backend &backend);
// Leaves the ports floating again, as before any bind.
void unbind();
// The bound backend's description, or what floating ports give.
std::string boundDescription();

// The decoded fields of a mechanism #1 address word.
struct ConfigAddress {
    bool enabled;
    uint8_t bus, device, function;
    uint8_t reg;   // dword-aligned register offset
};

inline ConfigAddress decodeAddress(uint32_t word)
{
    return {(word & EnableBit) != 0, uint8_t(word >> 16), uint8_t((word >> 11) & 0x1F),
            uint8_t((word >> 8) & 7), uint8_t(word & 0xFC)};
}

}  // namespace portio
