// The kernel's facts of a live function (sysfs, libkmod) and lspci's words for
// them: made-up functions in a fake sysfs tree, against lspci reading the same tree.
#include "dumptext.h"
#include "kernelfacts.h"
#include "lspci.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace viewer;

namespace {

void writeFile(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

struct LiveCase {
    const char *name;
    uint8_t headerType;
    std::vector<std::pair<unsigned, uint32_t>> dwords;   // configuration dwords over the base function
    std::vector<KernelResource> resources;               // the resource file's first lines; the rest zero
    int irq = 0;
    int numaNode = -1;
    const char *iommuGroup = nullptr;
    const char *label = nullptr;          // the firmware's name
    const char *physicalSlot = nullptr;   // the slot folder that names 0000:00:01
};

// A network controller (or a PCI bridge) with no capabilities, memory and
// I/O decoding on, interrupt pin A.
std::vector<uint8_t> baseConfig(uint8_t headerType)
{
    std::vector<uint8_t> b(256, 0);
    const uint8_t head[] = {0xF4, 0x1A, 0x45, 0x10, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02};
    std::copy(std::begin(head), std::end(head), b.begin());
    b[0x0E] = headerType;
    if (headerType == 1) b[0x0A] = 0x04, b[0x0B] = 0x06;   // a PCI bridge
    b[0x3C] = 0x0B, b[0x3D] = 1;
    return b;
}

class LiveFunction : public testing::TestWithParam<LiveCase> {
protected:
    void SetUp() override
    {
        root_ = fs::path(testing::TempDir()) / ("live-" + std::to_string(getpid()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

}  // namespace

// Addresses and sizes from the resource file, the kinds from the kernel's flags,
// [virtual], [disabled], <ignored>, <unassigned>, the ROM's forms, the IRQ the
// kernel gives, NUMA node, IOMMU group, DeviceName and Physical Slot: each as
// lspci prints them from sysfs.
TEST_P(LiveFunction, DetailEqualsLspciOnTheSameSysfs)
{
    if (std::system("lspci --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "lspci is not installed";
    const LiveCase &c = GetParam();
    std::vector<uint8_t> config = baseConfig(c.headerType);
    for (auto [offset, value] : c.dwords)
        for (unsigned i = 0; i < 4; ++i) config[offset + i] = uint8_t(value >> (8 * i));
    const fs::path entry = root_ / "devices" / "0000:00:01.0";
    fs::create_directories(entry);
    writeFile(entry / "config", std::string(config.begin(), config.end()));
    std::string resource;
    for (size_t i = 0; i < 13; ++i) {
        const KernelResource r = i < c.resources.size() ? c.resources[i] : KernelResource{};
        resource += hex(r.start) + " " + hex(r.end) + " " + hex(r.flags) + "\n";
    }
    writeFile(entry / "resource", resource);
    writeFile(entry / "irq", std::to_string(c.irq) + "\n");
    writeFile(entry / "numa_node", std::to_string(c.numaNode) + "\n");
    writeFile(entry / "vendor", "0x1af4\n");
    writeFile(entry / "device", "0x1045\n");
    char classText[16];
    std::snprintf(classText, sizeof classText, "0x%02x%02x%02x\n", config[0x0B], config[0x0A], config[0x09]);
    writeFile(entry / "class", classText);
    if (c.iommuGroup) {
        fs::create_directories(root_ / "groups" / c.iommuGroup);
        fs::create_directory_symlink(fs::path("../../groups") / c.iommuGroup, entry / "iommu_group");
    }

    if (c.label) writeFile(entry / "label", std::string(c.label) + "\n");
    if (c.physicalSlot) {
        fs::create_directories(root_ / "slots" / "2");
        writeFile(root_ / "slots" / "2" / "address", "0000:00:02\n");   // another device's
        fs::create_directories(root_ / "slots" / c.physicalSlot);
        writeFile(root_ / "slots" / c.physicalSlot / "address", "0000:00:01\n");
    }

    const KernelFacts facts = readKernelFacts(entry.string(), nullptr);
    ASSERT_EQ(facts.resources.size(), 7u);
    ConfigBytes bytes;
    std::copy(config.begin(), config.end(), bytes.begin());
    const PciFunction fn = functionFromBytes(0, 1, 0, bytes);
    for (int verbosity : {1, 2}) {
        SCOPED_TRACE(verbosity);
        const std::string ours = verboseDetail(fn, config.data(), config.size(), PciIds(), verbosity, 0, true, nullptr, &facts);
        std::string theirs = fixture::commandOutput("lspci -A linux-sysfs -O sysfs.path='" + root_.string() + "' -i /dev/null -" +
                                 std::string(size_t(verbosity), 'v') + " 2>/dev/null");
        // The heading and the blank line after the block are not the detail.
        theirs = theirs.substr(theirs.find('\n') + 1);
        theirs.pop_back();
        EXPECT_EQ(ours, theirs);
    }
}

namespace {

constexpr uint64_t Mem = 0x40200, Mem64 = 0x140204, Pref64 = 0x14220C, Io = 0x40101, Rom = 0x46200;

const LiveCase liveCases[] = {
    {"MemorySizedByTheKernel", 0, {{0x10, 0xE0000000}}, {{0xE0000000, 0xE007FFFF, Mem}}, 11},
    {"AddressTheKernelMoved", 0, {{0x10, 0xE0000000}}, {{0xF0000000, 0xF0000FFF, Mem}}},
    {"SixtyFourBitPrefetchable", 0, {{0x10, 0x0000000C}, {0x14, 0x40}, {0x18, 0xC001}},
     {{0x4000000000, 0x400FFFFFFF, Pref64}, {}, {0xC000, 0xC01F, Io}}},
    {"KindFromTheKernelsFlags", 0, {{0x10, 0xE000000C}, {0x18, 0xC001}},
     {{0xE0000000, 0xE0000FFF, 0}, {}, {0xC000, 0xC01F, 0}}},
    {"VirtualBar", 0, {}, {{}, {0xE0000000, 0xE0000FFF, Mem}, {0x1E0000000, 0x1E0003FFF, Pref64}}},
    {"IgnoredAndUnassigned", 0, {{0x10, 0x0000000C}, {0x18, 0x1}},
     {{0, 0xFFF, Mem64}, {}, {0, 0x1F, Io}, {0, 0xFFF, Mem}}},
    {"NoResourceNoLine", 0, {{0x10, 0xE000000C}, {0x14, 0x1}}, {}},
    {"DecodingOff", 0, {{0x04, 0x00000004}, {0x10, 0xE0000000}, {0x18, 0xC001}, {0x30, 0xFEA00001}},
     {{0xE0000000, 0xE0000FFF, Mem}, {}, {0xC000, 0xC01F, Io}, {}, {}, {}, {0xFEA00000, 0xFEA3FFFF, Rom}}},
    {"RomDisabled", 0, {{0x30, 0xFEA00000}}, {{}, {}, {}, {}, {}, {}, {0xFEA00000, 0xFEA3FFFF, Rom}}},
    {"RomEnabled", 0, {{0x30, 0xFEA00001}}, {{}, {}, {}, {}, {}, {}, {0xFEA00000, 0xFEA3FFFF, Rom | 1}}},
    {"RomVirtual", 0, {}, {{}, {}, {}, {}, {}, {}, {0xFEA00000, 0xFEA3FFFF, Rom | 1}}},
    {"RomIgnored", 0, {{0x30, 0xFEA00000}}, {}},
    {"RomUnassigned", 0, {}, {{}, {}, {}, {}, {}, {}, {0, 0x1FFFF, Rom}}},
    {"SizeOfOneByteUnsaid", 0, {{0x10, 0xE0000000}}, {{0xE0000000, 0xE0000000, Mem}}},
    {"NumaNodeAndIommuGroup", 0, {{0x10, 0xE0000000}}, {{0xE0000000, 0xE0000FFF, Mem}}, 33, 1, "7"},
    {"DeviceNameAndPhysicalSlot", 0, {{0x2C, 0x11001AF4}}, {}, 0, -1, nullptr, "Onboard LAN", "7"},
    {"BridgeRomBetweenItsLines", 1,
     {{0x10, 0xE0000000}, {0x18, 0x00020100}, {0x1C, 0xF0}, {0x20, 0xFFF0}, {0x24, 0xFFF0}, {0x38, 0xFEA00000}},
     {{0xE0000000, 0xE0003FFF, Mem}, {}, {}, {}, {}, {}, {0xFEA00000, 0xFEA3FFFF, Rom}}},
};

}  // namespace

std::string caseName(const testing::TestParamInfo<LiveCase> &c) { return c.param.name; }
INSTANTIATE_TEST_SUITE_P(Sysfs, LiveFunction, testing::ValuesIn(liveCases), caseName);

// The Kernel modules line from a module index of our own making: modprobe's
// aliases matched against the function's modalias, in libkmod's order. A
// machine without an index (this one may have no /lib/modules) finds none
// and says why, as lspci does.
TEST(ModuleLookup, ModulesOfAModaliasFromTheIndexAndItsAliases)
{
    const fs::path root = fs::path(testing::TempDir()) / ("kmod-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path modules = root / "lib" / "modules" / "9.9.9";
    fs::create_directories(modules);
    // depmod writes an index libkmod accepts only where these lists exist, empty or not.
    for (const char *list : {"modules.order", "modules.builtin", "modules.builtin.modinfo"})
        writeFile(modules / list, "");
    if (std::system(("depmod -b '" + root.string() + "' 9.9.9 2>/dev/null").c_str()) != 0) {
        fs::remove_all(root);
        GTEST_SKIP() << "depmod (kmod) is not installed";
    }
    writeFile(root / "aliases.conf", "alias pci:v00001AF4d00001045sv*sd*bc*sc*i* virtio_balloon\n"
                                     "alias pci:v00001AF4d*sv*sd*bc*sc*i* virtio_pci\n"
                                     "alias pci:v00008086d*sv*sd*bc*sc*i* e1000\n");
    const ModuleLookup lookup(modules.string(), {(root / "aliases.conf").string()});
    EXPECT_EQ(lookup.failure(), "");
    KernelFacts facts;
    facts.driver = "virtio-pci";
    facts.modules = lookup.modulesFor("pci:v00001AF4d00001045sv00001AF4sd00001100bc00sc00i00");
    EXPECT_EQ(kernelLines(facts), "\tKernel driver in use: virtio-pci\n\tKernel modules: virtio_balloon, virtio_pci\n");
    EXPECT_TRUE(lookup.modulesFor("pci:v000010DEd00001234sv00000000sd00000000bc03sc00i00").empty());

    const ModuleLookup none((root / "absent").string(), {(root / "aliases.conf").string()});
    EXPECT_NE(none.failure(), "");
    EXPECT_TRUE(none.modulesFor("pci:v00001AF4d00001045sv00001AF4sd00001100bc00sc00i00").empty());
    fs::remove_all(root);
}
