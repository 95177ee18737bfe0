// The configuration reader's port traffic, recorded on the simulated host bridge.
#include "dlportio_bound.h"
#include "fixture.h"
#include "pci.h"

#include <gtest/gtest.h>

using portio::PortAccess;

namespace {

struct ReaderTest : ::testing::Test {
    portio::SimulatedBridge bridge{fixture::images("qemu-virtio.lspci")};
    fixture::BoundPorts bound{bridge};
};

struct WorkedValue {
    uint8_t bus, device, function;
    int offset;
    uint32_t addressWord, dataPort;
};

const WorkedValue workedValues[] = {
    {0, 0, 0, 0x00, 0x80000000, 0xCFC},
    {1, 2, 3, 0x45, 0x80011344, 0xCFD},
    {2, 0, 1, 0x10, 0x80020110, 0xCFC},
    {255, 31, 7, 0xFF, 0x80FFFFFC, 0xCFF},
    {0, 32, 8, 0x3F, 0x8000003C, 0xCFF},   // device 32 is device 0, function 8 function 0
    {0, 33, 0, 0x00, 0x80000800, 0xCFC},   // device 33 is device 1
    {0, 0, 0, 0x100, 0x80000000, 0xCFC},   // offsets wrap at 256
    {0, 0, 0, 0x13F, 0x8000003C, 0xCFF},
    {0, 0, 0, -1, 0x800000FC, 0xCFF},
};

TEST_F(ReaderTest, WritesTheAddressWordThenReadsOneDataPort)
{
    for (const WorkedValue &w : workedValues) {
        SCOPED_TRACE(testing::Message() << "bus " << int(w.bus) << " device " << int(w.device) << " function "
                                        << int(w.function) << " offset " << w.offset);
        bridge.clearTraffic();
        uint8_t value = ReadConfigByte(w.bus, w.device, w.function, w.offset);
        ASSERT_EQ(bridge.traffic().size(), 2u);
        EXPECT_EQ(bridge.traffic()[0], (PortAccess{PortAccess::Write32, 0xCF8, w.addressWord}));
        EXPECT_EQ(bridge.traffic()[1], (PortAccess{PortAccess::Read8, w.dataPort, value}));
    }
}

// The dword reader's address word is the byte reader's for the register's
// first byte; then one 32-bit read of 0xCFC, whatever the offset's low bits.
TEST_F(ReaderTest, DwordReaderWritesTheByteReadersAddressThenReadsCfcAs32Bits)
{
    for (const WorkedValue &w : workedValues) {
        SCOPED_TRACE(testing::Message() << "bus " << int(w.bus) << " device " << int(w.device) << " function "
                                        << int(w.function) << " offset " << w.offset);
        bridge.clearTraffic();
        ReadConfigByte(w.bus, w.device, w.function, w.offset & ~3);
        const PortAccess byteAddress = bridge.traffic()[0];
        uint32_t bytes = 0;
        for (int i = 0; i < 4; ++i)
            bytes |= uint32_t(ReadConfigByte(w.bus, w.device, w.function, (w.offset & ~3) + i)) << (8 * i);
        bridge.clearTraffic();
        const uint32_t value = ReadConfigDword(w.bus, w.device, w.function, w.offset);
        ASSERT_EQ(bridge.traffic().size(), 2u);
        EXPECT_EQ(bridge.traffic()[0], byteAddress);
        EXPECT_EQ(bridge.traffic()[0], (PortAccess{PortAccess::Write32, 0xCF8, w.addressWord}));
        EXPECT_EQ(bridge.traffic()[1], (PortAccess{PortAccess::Read32, 0xCFC, value}));
        EXPECT_EQ(value, bytes);
    }
    // Twice the same register: the address is written afresh each time.
    bridge.clearTraffic();
    EXPECT_EQ(ReadConfigDword(0, 3, 0, 0), 0x10411af4u);
    EXPECT_EQ(ReadConfigDword(0, 3, 0, 0), 0x10411af4u);
    ASSERT_EQ(bridge.traffic().size(), 4u);
    EXPECT_EQ(bridge.traffic()[2], (PortAccess{PortAccess::Write32, 0xCF8, 0x80001800}));
}

TEST_F(ReaderTest, RewritesTheAddressForEachByteOfOneRegister)
{
    // Virtio network device 00:03.0: vendor 1af4, device 1041.
    const uint8_t expected[] = {0xf4, 0x1a, 0x41, 0x10};
    for (int offset = 0x40; offset <= 0x43; ++offset)
        ReadConfigByte(0, 3, 0, offset);
    ASSERT_EQ(bridge.traffic().size(), 8u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "offset 0x4" << k);
        EXPECT_EQ(bridge.traffic()[2 * k], (PortAccess{PortAccess::Write32, 0xCF8, 0x80001840}));
        EXPECT_EQ(bridge.traffic()[2 * k + 1].port, 0xCFCu + k);
    }
    bridge.clearTraffic();
    for (int offset = 0; offset < 4; ++offset)
        EXPECT_EQ(ReadConfigByte(0, 3, 0, offset), expected[offset]) << "offset " << offset;
}

TEST_F(ReaderTest, ReturnsTheBytesOfTheAddressedFunction)
{
    const auto &image = bridge.images().at({0, 3, 0});
    for (int offset = 0; offset < 256; ++offset)
        ASSERT_EQ(ReadConfigByte(0, 3, 0, offset), image[offset]) << offset;
    EXPECT_EQ(ReadConfigByte(0, 3 + 32, 8, 0x100 + 2), image[2]);   // masked and wrapped alike
    EXPECT_EQ(ReadConfigByte(0, 9, 0, 0), 0xFF);                     // nobody answers: all ones
}

}  // namespace
