// The Linux backend over a throw-away tree laid out like /sys/bus/pci/devices.
#include "fixture.h"
#include "kernel.h"
#include "registertable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using portio::KernelBackend;

std::string bytes(size_t n, char fill) { return std::string(n, fill); }

struct KernelTest : ::testing::Test {
    fixture::SysfsTree tree;
    void SetUp() override { tree.addImages(fixture::images("qemu-virtio.lspci")); }
    uint8_t read(portio::Backend &k, uint32_t address, uint32_t port)
    {
        k.writePortUlong(0xCF8, address);
        return k.readPortUchar(port);
    }
};

TEST_F(KernelTest, AnswersTheDataPortsLikeTheSimulatedBridge)
{
    KernelBackend kernel(tree.path());
    portio::SimulatedBridge bridge(fixture::images("qemu-virtio.lspci"));
    const uint32_t addresses[] = {0x80001800, 0x80001840, 0x800018FC, 0x80000000, 0x80004800,
                                  0x00001800, 0x80011800, 0x81001804};
    for (uint32_t address : addresses)
        for (uint32_t port : {0xCFCu, 0xCFDu, 0xCFEu, 0xCFFu, 0xCF8u, 0xCFBu, 0xD00u, 0x80u})
            EXPECT_EQ(read(kernel, address, port), read(bridge, address, port))
                << std::hex << address << " port " << port;
}

TEST_F(KernelTest, RefusesStartWithoutTheTreeOrWithClippedReads)
{
    EXPECT_THROW(KernelBackend(tree.path() + "/missing"), portio::AccessRefused);

    fixture::SysfsTree clipped;
    clipped.addFunction("0000:00:00.0", bytes(64, '\x11'));   // what an unprivileged read gets
    try {
        KernelBackend k(clipped.path());
        FAIL() << "started on 64-byte reads";
    } catch (const portio::AccessRefused &e) {
        std::string why = e.what();
        EXPECT_NE(why.find("only part of the 256"), std::string::npos) << why;
        EXPECT_NE(why.find("root"), std::string::npos) << why;
    }

    fixture::SysfsTree empty;   // no PCI functions at all: nothing to refuse
    KernelBackend k(empty.path());
    EXPECT_EQ(read(k, 0x80000000, 0xCFC), 0xFF);
}

TEST_F(KernelTest, ReadsAfreshAndGivesAllOnesOnceTheFileIsGone)
{
    KernelBackend kernel(tree.path());
    fixture::BoundPorts bound(kernel);
    viewer::RegisterTable table;
    std::string config = tree.path() + "/0000:00:03.0/config";

    EXPECT_EQ(read(kernel, 0x80001800, 0xCFC), 0xF4);
    std::string changed = bytes(256, '\x5A');
    { std::FILE *f = std::fopen(config.c_str(), "r+b"); std::fwrite(changed.data(), 1, 256, f); std::fclose(f); }
    EXPECT_EQ(read(kernel, 0x80001800, 0xCFC), 0x5A);   // no cached value

    tree.removeFunction("0000:00:03.0");   // the device goes away mid-refresh
    EXPECT_EQ(read(kernel, 0x80001804, 0xCFC), 0xFF);
    table.refresh(std::string_view("0"), std::string_view("3"), std::string_view("0"));
    EXPECT_EQ(table.cell(1, 1), "FF");
    EXPECT_EQ(table.cell(16, 16), "FF");

    tree.addFunction("0000:00:03.0", bytes(8, '\x01'));   // back, but shorter
    EXPECT_EQ(read(kernel, 0x80001804, 0xCFC), 0x01);
    EXPECT_EQ(read(kernel, 0x80001808, 0xCFC), 0xFF);
}

}  // namespace
