// Differential fuzzing of the port layer: the Linux backend over a tree laid
// out like /sys/bus/pci/devices against a host bridge written out here,
// decoding the address word on its own, over the same device images. Any
// sequence of 32-bit writes and 8-bit reads of any port must give the same
// byte from both at every read.
//
// Input: a list of operations, each one tag byte and a 32-bit little-endian
// operand (zero-filled at the end of the input):
//   tag % 4 == 0  write the operand to 0xCF8
//   tag % 4 == 1  write tag-derived bits to the port named by the operand
//   tag % 4 == 2  read a port near the data window, 0xCF8 + (tag >> 2) % 12
//   tag % 4 == 3  read the port named by the operand
#include "check.h"
#include "fixture.h"
#include "kernel.h"
#include "simulated.h"

#include <cstring>
#include <memory>

namespace {

std::map<portio::FunctionAddress, portio::ConfigImage> images()
{
    auto all = fixture::images("qemu-virtio.lspci");
    // Functions that use every bit of the address: the highest bus, device and
    // function, and one on a bus of its own.
    for (portio::FunctionAddress fn : {portio::FunctionAddress{0xFF, 0x1F, 7}, portio::FunctionAddress{1, 0, 0},
                                       portio::FunctionAddress{0x80, 0x10, 4}}) {
        portio::ConfigImage image;
        for (unsigned i = 0; i < 256; ++i)
            image[i] = uint8_t(i * 13 ^ fn.bus ^ fn.device << 3 ^ fn.function);
        all[fn] = image;
    }
    return all;
}

struct Fixture {
    std::map<portio::FunctionAddress, portio::ConfigImage> images = ::images();
    fixture::SysfsTree tree;
    Fixture()
    {
        tree.addImages(images);
        // Entries the backend must never read: another domain, and names that
        // are no function address.
        const std::string junk(256, '\x42');
        tree.addFunction("0001:00:00.0", junk);
        tree.addFunction("0001:00:03.0", junk);
        tree.addFunction("0000:00:20.0", junk);
        tree.addFunction("0000:00:03.8", junk);
    }
};

// Mechanism #1 as the PCI Local Bus standard lays it out: a 32-bit write to
// 0xCF8 is the address word (enable bit 31, bus 23..16, device 15..11,
// function 10..8, register 7..2; bits 30..24 and 1..0 are ignored) and the
// data window 0xCFC..0xCFF gives the register's four bytes; whatever no
// function answers reads all ones.
class Bridge {
public:
    explicit Bridge(const std::map<portio::FunctionAddress, portio::ConfigImage> &images) : images_(images) {}
    void write(uint32_t port, uint32_t value)
    {
        if (port == 0xCF8)
            word_ = value;
    }
    uint8_t read(uint32_t port) const
    {
        if (port < 0xCFC || port > 0xCFF || (word_ & 0x80000000u) == 0)
            return 0xFF;
        const portio::FunctionAddress fn{uint8_t(word_ >> 16 & 0xFF), uint8_t(word_ >> 11 & 0x1F),
                                         uint8_t(word_ >> 8 & 0x7)};
        const auto image = images_.find(fn);
        return image == images_.end() ? 0xFF : image->second[(word_ & 0xFC) + (port - 0xCFC)];
    }

private:
    const std::map<portio::FunctionAddress, portio::ConfigImage> &images_;
    uint32_t word_ = 0;
};

uint32_t operand(const uint8_t *p, size_t left)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, p, left < 4 ? left : 4);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    // Both start from reset: no latch, nothing open.
    portio::KernelBackend kernel(fixture.tree.path());
    Bridge bridge(fixture.images);

    size_t step = 0;
    for (size_t at = 0; at < size; at += 5, ++step) {
        const uint8_t tag = data[at];
        const uint32_t value = operand(data + at + 1, size - at - 1);
        switch (tag % 4) {
        case 0:
            kernel.writePortUlong(0xCF8, value);
            bridge.write(0xCF8, value);
            break;
        case 1: {
            uint32_t written = uint32_t(tag) * 0x01010101u;
            kernel.writePortUlong(value, written);
            bridge.write(value, written);
            break;
        }
        case 2:
        case 3: {
            uint32_t port = tag % 4 == 2 ? 0xCF8u + uint32_t(tag >> 2) % 12 : value;
            uint8_t fromKernel = kernel.readPortUchar(port);
            uint8_t fromBridge = bridge.read(port);
            FUZZ_CHECK(fromKernel == fromBridge, "step %zu: port %X read %02X from the kernel backend, %02X from the "
                       "bridge", step, port, fromKernel, fromBridge);
            break;
        }
        }
    }
    return 0;
}
