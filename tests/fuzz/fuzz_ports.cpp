// Differential fuzzing of the port layer: the Linux backend over a tree laid
// out like /sys/bus/pci/devices against a host bridge written out here,
// decoding the address word on its own, over the same device images. Any
// sequence of 32-bit writes, 8- and 32-bit reads of any port and enhanced
// reads of any offset must give the same answer from both at every read.
//
// Input: a list of operations, each one tag byte and a 32-bit little-endian
// operand (zero-filled at the end of the input):
//   tag % 4 == 0  write the operand to 0xCF8
//   tag % 4 == 1  write tag-derived bits to the port named by the operand
//   tag % 4 == 2  read a port near the data window, 0xCF8 + (tag >> 2) % 12
//   tag % 4 == 3  read the port named by the operand; with tag bit 6, the
//                 enhanced method's dword at the operand instead
// A read is 32 bits wide where tag bit 7 is set, else 8.
#include "check.h"
#include "fixture.h"
#include "kernel.h"
#include "simulated.h"

#include <algorithm>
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

// A PCI Express function whose kernel file shows all 4096 bytes.
const portio::FunctionAddress Express{2, 0x1F, 7};

std::vector<uint8_t> expressBytes()
{
    std::vector<uint8_t> bytes(4096);
    for (unsigned i = 0; i < 4096; ++i)
        bytes[i] = uint8_t(i * 7 ^ i >> 8);
    return bytes;
}

struct Fixture {
    std::map<portio::FunctionAddress, portio::ConfigImage> images = ::images();
    std::vector<uint8_t> express = expressBytes();
    fixture::SysfsTree tree;
    Fixture()
    {
        tree.addImages(images);
        std::copy_n(express.begin(), 256, images[Express].begin());
        tree.addFunction(fixture::name(Express.bus, Express.device, Express.function),
                         std::string(express.begin(), express.end()));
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
    Bridge(const std::map<portio::FunctionAddress, portio::ConfigImage> &images, const std::vector<uint8_t> &express)
        : images_(images), express_(express)
    {
    }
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

    // A 32-bit cycle: the register's four bytes at 0xCFC, all ones elsewhere.
    uint32_t read32(uint32_t port) const
    {
        if (port != 0xCFC)
            return 0xFFFFFFFFu;
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            value |= uint32_t(read(port + i)) << (8 * i);
        return value;
    }
    // The enhanced method's window: bus 27..20, device 19..15, function
    // 14..12, offset 11..2; only the PCI Express function answers.
    bool readEnhanced(uint32_t offset, uint32_t &value) const
    {
        const portio::FunctionAddress fn{uint8_t(offset >> 20 & 0xFF), uint8_t(offset >> 15 & 0x1F),
                                         uint8_t(offset >> 12 & 7)};
        if (!(fn == Express))
            return false;
        value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            value |= uint32_t(express_[(offset & 0xFFC) + i]) << (8 * i);
        return true;
    }

private:
    const std::map<portio::FunctionAddress, portio::ConfigImage> &images_;
    const std::vector<uint8_t> &express_;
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
    Bridge bridge(fixture.images, fixture.express);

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
            if (tag % 4 == 3 && tag & 0x40) {
                uint32_t fromKernel = 0, fromBridge = 0;
                const bool servedByKernel = kernel.readEnhancedConfig(value, fromKernel);
                const bool servedByBridge = bridge.readEnhanced(value, fromBridge);
                FUZZ_CHECK(servedByKernel == servedByBridge && fromKernel == fromBridge,
                           "step %zu: enhanced %X read %d/%08X from the kernel backend, %d/%08X from the bridge", step,
                           value, servedByKernel, fromKernel, servedByBridge, fromBridge);
            } else if (tag & 0x80) {
                const uint32_t fromKernel = kernel.readPortUlong(port), fromBridge = bridge.read32(port);
                FUZZ_CHECK(fromKernel == fromBridge, "step %zu: port %X read %08X from the kernel backend, %08X from "
                           "the bridge", step, port, fromKernel, fromBridge);
            } else {
                uint8_t fromKernel = kernel.readPortUchar(port);
                uint8_t fromBridge = bridge.read(port);
                FUZZ_CHECK(fromKernel == fromBridge, "step %zu: port %X read %02X from the kernel backend, %02X from the "
                           "bridge", step, port, fromKernel, fromBridge);
            }
            break;
        }
        }
    }
    return 0;
}
