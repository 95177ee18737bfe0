// The core's dword and extended-space reads, on the simulated bridge and on the kernel's config files.
#include "busscan.h"
#include "fixture.h"
#include "kernel.h"
#include "lspcidump.h"
#include "pci.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using portio::PortAccess;

// Function `slot` with `bytes` bytes, each byte its offset's low bits plus `seed`.
std::string dumped(const char *slot, unsigned bytes, unsigned seed)
{
    std::string text = std::string(slot) + " x\n";
    for (unsigned row = 0; row < bytes; row += 16) {
        char line[80];
        std::snprintf(line, sizeof line, row < 256 ? "%02x:" : "%03x:", row);
        text += line;
        for (unsigned i = row; i < row + 16; ++i) {
            std::snprintf(line, sizeof line, " %02x", (i + seed) & 0xFF);
            text += line;
        }
        text += '\n';
    }
    return text + "\n";
}

std::vector<uint8_t> pattern(unsigned from, unsigned to, unsigned seed)
{
    std::vector<uint8_t> bytes;
    for (unsigned i = from; i < to; ++i)
        bytes.push_back(uint8_t(i + seed));
    return bytes;
}

TEST(DwordReads, TheCoreReadsAFunctionAndItsExtendedSpaceThroughTheirOwnMethods)
{
    const auto dump = portio::readLspciDump(dumped("00:03.0", 4096, 7) + dumped("00:04.0", 256, 9));
    auto bridge = portio::bridgeOf(dump, 0);
    fixture::BoundPorts bound(*bridge);

    const viewer::ConfigBytes bytes = viewer::readFunctionDwords(0, 3, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), pattern(0, 256, 7));
    ASSERT_EQ(bridge->traffic().size(), 128u);
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(bridge->traffic()[2 * i], (PortAccess{PortAccess::Write32, 0xCF8, uint32_t(0x80001800 + 4 * i)}));
        EXPECT_EQ(bridge->traffic()[2 * i + 1].kind, PortAccess::Read32);
    }

    bridge->clearTraffic();
    EXPECT_EQ(viewer::readExtendedSpace(0, 3, 0), pattern(256, 4096, 7));
    ASSERT_EQ(bridge->traffic().size(), 960u);   // one access per dword, none through the ports
    EXPECT_EQ(bridge->traffic()[0], (PortAccess{PortAccess::ReadEnhanced32, 3u << 15 | 0x100, 0x0a090807u}));
    EXPECT_TRUE(viewer::readExtendedSpace(0, 4, 0).empty());   // 256 bytes: conventional PCI
    EXPECT_TRUE(viewer::readExtendedSpace(0, 5, 0).empty());   // nothing there
}

TEST(DwordReads, AScanProbesAnEmptyAddressWithOneDwordRead)
{
    auto bridge = portio::bridgeOf(portio::readLspciDump(dumped("00:03.0", 64, 0)), 0);
    fixture::BoundPorts bound(*bridge);
    viewer::PciFunction found;
    EXPECT_FALSE(viewer::probeFunction(0, 4, 0, found));
    EXPECT_EQ(bridge->traffic(), (std::vector<PortAccess>{{PortAccess::Write32, 0xCF8, 0x80002000},
                                                          {PortAccess::Read32, 0xCFC, 0xFFFFFFFF}}));
}

TEST(DwordReads, NothingAnswersWhileNoBackendIsBound)
{
    uint32_t value = 0x12345678;
    EXPECT_EQ(ReadConfigDword(0, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(ReadConfigExtendedDword(0, 0, 0, 0x100, value));
    EXPECT_EQ(value, 0x12345678u);
}

// The kernel shows 4096 bytes of a PCI Express function whose extended space
// it reaches, 256 of a conventional one.
TEST(KernelExtendedSpace, ServedWhereTheConfigFileHas4096Bytes)
{
    fixture::SysfsTree tree;
    const auto express = pattern(0, 4096, 3), conventional = pattern(0, 256, 5);
    tree.addFunction(fixture::name(0, 2, 0), std::string(express.begin(), express.end()));
    tree.addFunction(fixture::name(0, 3, 0), std::string(conventional.begin(), conventional.end()));
    portio::KernelBackend kernel(tree.path());
    fixture::BoundPorts bound(kernel);

    const viewer::ConfigBytes bytes = viewer::readFunctionDwords(0, 2, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), pattern(0, 256, 3));
    EXPECT_EQ(viewer::readExtendedSpace(0, 2, 0), pattern(256, 4096, 3));
    EXPECT_TRUE(viewer::readExtendedSpace(0, 3, 0).empty());
    EXPECT_TRUE(viewer::readExtendedSpace(0, 4, 0).empty());
    uint32_t value = 0;
    EXPECT_TRUE(ReadConfigExtendedDword(0, 2, 0, 0xFFE, value));   // the dword at 0xffc
    EXPECT_EQ(value, 0x020100FFu);

    // Mechanism #1 and the enhanced method take turns on different functions.
    EXPECT_EQ(ReadConfigDword(0, 3, 0, 0x10), 0x18171615u);
    EXPECT_TRUE(ReadConfigExtendedDword(0, 2, 0, 0x200, value));
    EXPECT_EQ(ReadConfigDword(0, 3, 0, 0x14), 0x1c1b1a19u);
    EXPECT_EQ(ReadConfigByte(0, 3, 0, 0x14), 0x19);
}

// The kernel backend's 32-bit data port answers as the bridge's does, at
// every address and port, the absent, disabled and undecoded ones included.
TEST(KernelDwordPort, AnswersLikeTheSimulatedBridge)
{
    fixture::SysfsTree tree;
    tree.addImages(fixture::images("qemu-virtio.lspci"));
    portio::KernelBackend kernel(tree.path());
    portio::SimulatedBridge bridge(fixture::images("qemu-virtio.lspci"));
    for (uint32_t address : {0x80001800u, 0x800018FCu, 0x80000000u, 0x80004800u, 0x00001800u, 0x81001804u})
        for (uint32_t port : {0xCFCu, 0xCFDu, 0xCF8u, 0xD00u}) {
            kernel.writePortUlong(0xCF8, address);
            bridge.writePortUlong(0xCF8, address);
            EXPECT_EQ(kernel.readPortUlong(port), bridge.readPortUlong(port)) << std::hex << address << " port " << port;
        }
}

// This machine, as root: every function's 256 bytes through the dword reader
// and its extended space through the enhanced method equal what lspci -xxxx
// shows, read back through the dump reader; a function lspci shows 256 bytes
// of has no extended space.
TEST(OnThisMachine, DwordsAndExtendedSpaceEqualLspciXxxx)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the kernel shows others 64 bytes";
    std::FILE *pipe = popen("lspci -xxxx 2>/dev/null", "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    if (pclose(pipe) != 0 || text.empty())
        GTEST_SKIP() << "no lspci, or no PCI function";
    const portio::LspciDump shown = portio::readLspciDump(text);
    portio::KernelBackend kernel;
    fixture::BoundPorts bound(kernel);
    for (const auto &[at, function] : shown.functions) {
        if (at.domain != 0)
            continue;
        SCOPED_TRACE(function.heading);
        const viewer::ConfigBytes bytes = viewer::readFunctionDwords(at.bus, at.device, at.function);
        std::vector<uint8_t> read(bytes.begin(), bytes.end());
        const std::vector<uint8_t> extended = viewer::readExtendedSpace(at.bus, at.device, at.function);
        read.insert(read.end(), extended.begin(), extended.end());
        EXPECT_EQ(read, function.bytes);
    }
}

}  // namespace
