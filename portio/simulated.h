// A simulated host bridge: mechanism #1 over device images, logging every access.
#pragma once

#include "portio.h"

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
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

// A function as an lspci dump shows it: its heading's line number and the
// bytes of offsets 0 to `shown` - 1 (a multiple of 16: 64 for lspci -x, 256
// for -xxx and -xxxx); `bytes` holds all ones beyond them.
struct DumpedFunction {
    ConfigImage bytes;
    unsigned shown = 0;
    int line = 0;
};

// The text does not read as an lspci dump; what() names the line and the fault.
class DumpError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the text `lspci -x`, `-xxx` or `-xxxx` prints (-v's indented detail
// lines are skipped). Rows of hex bytes must follow their heading from offset
// 00 on, each exactly "OO: " and 16 two-digit bytes; a function may appear
// once. The extended space of -xxxx, beyond offset ff, is checked and
// dropped: mechanism #1 cannot reach it, nor functions of a domain other than
// 0, which are left out. Throws DumpError, naming the line, on anything else:
// a NUL byte, a row cut short or too long, a non-hex byte, a row out of
// order, a function twice or with no bytes.
std::map<FunctionAddress, DumpedFunction> readLspciDump(const std::string &text);

// The images of dumped functions, all ones where the dump shows nothing.
std::map<FunctionAddress, ConfigImage> imagesOf(const std::map<FunctionAddress, DumpedFunction> &dumped);
// The images of readLspciDump(text).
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
