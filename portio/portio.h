// Binding of the port operations to one backend, chosen once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace portio {

constexpr uint32_t ConfigAddressPort = 0xCF8;
constexpr uint32_t ConfigDataPort = 0xCFC;   // first of the four data ports 0xCFC..0xCFF
constexpr uint32_t EnableBit = 0x80000000u;

// What a backend must answer: the port accesses the reader makes, and the
// enhanced method where it has one.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void writePortUlong(uint32_t port, uint32_t value) = 0;
    virtual uint8_t readPortUchar(uint32_t port) = 0;
    // A 32-bit read; one that answers only bytes gives the four bytes at
    // port..port+3, as the bus assembles them.
    virtual uint32_t readPortUlong(uint32_t port)
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            value |= uint32_t(readPortUchar(port + i)) << (8 * i);
        return value;
    }
    // The dword at `ecamOffset` of PCI Express's memory-mapped configuration
    // window (bus << 20 | device << 15 | function << 12 | offset), or false
    // where this backend does not serve that function's extended space.
    virtual bool readEnhancedConfig(uint32_t /*ecamOffset*/, uint32_t & /*value*/) { return false; }
    // `size` bytes (whole dwords) of the window from `ecamOffset` on, or
    // false where it does not serve them all. Dword by dword unless the
    // backend can copy them at once, as from mapped memory.
    virtual bool readEnhancedBlock(uint32_t ecamOffset, uint8_t *bytes, size_t size)
    {
        for (size_t i = 0; i < size; i += 4) {
            uint32_t value;
            if (!readEnhancedConfig(ecamOffset + uint32_t(i), value))
                return false;
            for (size_t k = 0; k < 4; ++k)
                bytes[i + k] = uint8_t(value >> (8 * k));
        }
        return true;
    }
    // How the bytes are obtained, in words for the user (the About box).
    virtual std::string description() const { return "the I/O ports themselves"; }
};

// Routes the DlPort operations and readEnhancedConfig below to `backend`, which must
// outlive every port access. Until a backend is bound the ports float:
// writes vanish and reads give all ones.
void bind(Backend &backend);
// The bound backend's readEnhancedConfig and readEnhancedBlock; false while none is bound.
bool readEnhancedConfig(uint32_t ecamOffset, uint32_t &value);
bool readEnhancedBlock(uint32_t ecamOffset, uint8_t *bytes, size_t size);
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
