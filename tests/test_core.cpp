// The toolkit-free core and pcitable's readers: the bus scan, the PCI ID
// names, the dump text, lspci dumps, the -s/-d selectors and the command line.
#include "busscan.h"
#include "dumptext.h"
#include "fixture.h"
#include "options.h"
#include "pciids.h"
#include "simulated.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// The heading and 16 rows of one function whose bytes are 0 but for its
// vendor ID, device ID 0x1234 and header type.
std::string functionDump(const char *slot, unsigned vendor, unsigned headerType)
{
    char row0[80];
    std::snprintf(row0, sizeof row0, "00: %02x %02x 34 12 00 00 00 00 00 00 00 02 00 00 %02x 00\n", vendor & 0xFF,
                  vendor >> 8, headerType);
    std::string text = std::string(slot) + " x\n" + row0;
    for (int row = 1; row < 16; ++row) {
        char line[80];
        std::snprintf(line, sizeof line, "%x0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n", row);
        text += line;
    }
    return text + "\n";
}

struct ScanCase {
    const char *name;
    std::string dump;
    std::vector<std::string> listed;
};

class ScanBus : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanBus, ListsWhatAnEnumeratorFinds)
{
    // A text with no function in it is no dump: the empty bus has no image.
    portio::SimulatedBridge bridge(GetParam().dump.empty() ? std::map<portio::FunctionAddress, portio::ConfigImage>{}
                                                           : portio::parseLspciDump(GetParam().dump));
    fixture::BoundPorts bound(bridge);
    std::vector<std::string> listed;
    for (const viewer::PciFunction &fn : viewer::scanBus())
        listed.push_back(fn.slot());
    EXPECT_EQ(listed, GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ScanBus,
    ::testing::Values(
        ScanCase{"MultiFunctionDevice",
                 functionDump("00:01.0", 0x8086, 0x80) + functionDump("00:01.1", 0x8086, 0) +
                     functionDump("00:01.7", 0x8086, 0),
                 {"00:01.0", "00:01.1", "00:01.7"}},
        // Bit 7 clear: functions 1-7 are not the device's, whatever answers there.
        ScanCase{"SingleFunctionDeviceHidesOtherFunctions",
                 functionDump("00:02.0", 0x1af4, 0x00) + functionDump("00:02.3", 0x1af4, 0),
                 {"00:02.0"}},
        ScanCase{"FunctionsWithoutFunctionZeroAreNotFound", functionDump("00:04.2", 0x1af4, 0x80), {}},
        ScanCase{"BusesAboveZero",
                 functionDump("00:00.0", 0x8086, 0) + functionDump("03:1f.0", 0x10de, 0x80) +
                     functionDump("03:1f.5", 0x10de, 0) + functionDump("ff:00.0", 0x1af4, 0),
                 {"00:00.0", "03:1f.0", "03:1f.5", "ff:00.0"}},
        // Vendor 0000 is what some bridges answer for an empty slot.
        ScanCase{"VendorZeroIsAbsent", functionDump("00:05.0", 0x0000, 0) + functionDump("00:06.0", 0xffff, 0), {}},
        ScanCase{"EmptyBus", "", {}}),
    [](const ::testing::TestParamInfo<ScanCase> &c) { return std::string(c.param.name); });

TEST(ScanBusProgress, ReportsEachBusAndStopsWhenCancelled)
{
    portio::SimulatedBridge bridge(portio::parseLspciDump(functionDump("00:00.0", 0x8086, 0) +
                                                          functionDump("01:00.0", 0x8086, 0) +
                                                          functionDump("02:00.0", 0x8086, 0)));
    fixture::BoundPorts bound(bridge);
    std::vector<int> reported;
    auto found = viewer::scanBus([&](int done) {
        reported.push_back(done);
        return done < 2;   // cancel after bus 1
    });
    EXPECT_EQ(reported, (std::vector<int>{1, 2}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].slot(), "01:00.0");
    // Bus 2 was never probed.
    for (const portio::PortAccess &access : bridge.traffic()) {
        if (access.kind == portio::PortAccess::Write32) {
            EXPECT_LT((access.value >> 16) & 0xFF, 2u);
        }
    }

    reported.clear();
    EXPECT_EQ(viewer::scanBus([&](int done) { reported.push_back(done); return true; }).size(), 3u);
    EXPECT_EQ(reported.size(), 256u);
    EXPECT_EQ(reported.back(), 256);
}

// A throw-away file, removed with the object.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string &content)
    {
        char pattern[] = "/tmp/pciview-core-XXXXXX";
        const int fd = mkstemp(pattern);
        path = pattern;
        if (fd >= 0) {
            if (write(fd, content.data(), content.size()) != ssize_t(content.size()))
                path.clear();
            close(fd);
        }
    }
    ~TempFile() { unlink(path.c_str()); }
};

const char SmallIds[] =
    "# Version: 2099.01.01\n"
    "1af4  Red Hat, Inc.\n"
    "\t1041  Virtio 1.0 network device\n"
    "\t\t1af4 1100  QEMU Virtual Machine\n"
    "8086  Intel Corporation\n"
    "C 02  Network controller\n"
    "\t00  Ethernet controller\n"
    "\t\t00  prog-if\n"
    "C 12  Processing accelerators\n";

TEST(PciIds, ReadsVendorsDevicesClassesAndTheVersion)
{
    TempFile file(SmallIds);
    const viewer::PciIds ids = viewer::PciIds::load(file.path);
    EXPECT_TRUE(ids.loaded());
    EXPECT_EQ(ids.version(), "2099.01.01");
    EXPECT_EQ(ids.vendorName(0x1af4), "Red Hat, Inc.");
    EXPECT_EQ(ids.deviceName(0x1af4, 0x1041), "Virtio 1.0 network device");
    EXPECT_EQ(ids.deviceName(0x8086, 0x1041), "");   // a device belongs to its own vendor only
    EXPECT_EQ(ids.className(0x02), "Network controller");
    EXPECT_EQ(ids.subClassName(0x02, 0x00), "Ethernet controller");
    EXPECT_EQ(ids.subClassName(0x12, 0x00), "");
}

// Damaged databases: every lookup is the right name or none, never another's.
struct DamagedIds {
    const char *name;
    std::string text;
};

class PciIdsDamaged : public ::testing::TestWithParam<DamagedIds> {};

TEST_P(PciIdsDamaged, NamesNothingWrong)
{
    TempFile file(GetParam().text);
    const viewer::PciIds ids = viewer::PciIds::load(file.path);
    const std::string vendor = ids.vendorName(0x1af4), device = ids.deviceName(0x1af4, 0x1041);
    EXPECT_TRUE(vendor.empty() || vendor == "Red Hat, Inc.") << vendor;
    EXPECT_TRUE(device.empty() || device == "Virtio 1.0 network device") << device;
    EXPECT_EQ(ids.deviceName(0x8086, 0x1041), "");
    const std::string cls = ids.subClassName(0x02, 0x00);
    EXPECT_TRUE(cls.empty() || cls == "Ethernet controller") << cls;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PciIdsDamaged,
    ::testing::Values(
        DamagedIds{"Empty", ""},
        // Cut in the middle of a name: "Virtio 1.0 net" must not stand as the name.
        DamagedIds{"CutInALine", std::string(SmallIds).substr(0, std::string(SmallIds).find("network") + 3)},
        DamagedIds{"CutAfterAVendor", "1af4  Red Hat, Inc.\n\t1041  Virtio"},
        DamagedIds{"InvalidUtf8", "1af4  Red Hat, \xff Inc.\n\t1041  Virtio 1.0 network device\n8086  Intel\xc0\x80\n"},
        // A device line whose vendor line is broken must not join the vendor before it.
        DamagedIds{"BrokenVendorLine", "8086  Intel Corporation\n1af4 Red Hat, Inc.\n\t1041  Virtio\n"},
        DamagedIds{"OnlyBinary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n\t1041  x\n", 20)}),
    [](const ::testing::TestParamInfo<DamagedIds> &c) { return std::string(c.param.name); });

TEST(PciIds, AbsentAndHugeFilesGiveNoNames)
{
    EXPECT_FALSE(viewer::PciIds::load("/nonexistent/pci.ids").loaded());
    EXPECT_FALSE(viewer::PciIds::load("/tmp").loaded());
    // 100 MB, made at test time (sparse): a database's start followed by
    // more than any database holds.
    TempFile file(SmallIds);
    ASSERT_EQ(truncate(file.path.c_str(), 100 << 20), 0);
    const viewer::PciIds ids = viewer::PciIds::load(file.path);
    EXPECT_FALSE(ids.loaded());
    EXPECT_EQ(ids.vendorName(0x1af4), "");
}

TEST(PciIds, SystemDatabaseNamesWhatLspciNames)
{
    const viewer::PciIds ids = viewer::PciIds::load(viewer::PciIds::SystemPath);
    if (!ids.loaded())
        GTEST_SKIP() << viewer::PciIds::SystemPath << " is missing (Debian's package pci.ids)";
    EXPECT_EQ(ids.vendorName(0x8086), "Intel Corporation");
    EXPECT_EQ(ids.deviceName(0x1af4, 0x1041), "Virtio 1.0 network device");
    EXPECT_EQ(ids.subClassName(0x02, 0x00), "Ethernet controller");
    EXPECT_EQ(ids.className(0xff), "Unassigned class");
    EXPECT_FALSE(ids.version().empty());
}

// lspci's fallbacks where the database has no name (checked against lspci -F -nn).
TEST(DumpText, FallsBackAsLspciDoes)
{
    TempFile file(SmallIds);
    const viewer::PciIds ids = viewer::PciIds::load(file.path);
    struct Case {
        uint16_t vendor, device;
        uint8_t base, sub, revision;
        const char *heading, *list;
    } cases[] = {
        {0x1af4, 0x1041, 0x02, 0x00, 1, "00:03.0 Ethernet controller: Red Hat, Inc. Virtio 1.0 network device (rev 01)",
         "00:03.0 Ethernet controller [0200]: Red Hat, Inc. Virtio 1.0 network device [1af4:1041] (rev 01)"},
        {0x8086, 0xfffe, 0x02, 0x77, 0, "00:03.0 Network controller [0277]: Intel Corporation Device fffe",
         "00:03.0 Network controller [0277]: Intel Corporation Device [8086:fffe]"},
        {0x1234, 0x5678, 0x2a, 0x01, 0, "00:03.0 Class 2a01: Device 1234:5678",
         "00:03.0 Class [2a01]: Device [1234:5678]"},
    };
    for (const Case &c : cases) {
        viewer::PciFunction fn;
        fn.device = 3;
        fn.vendorId = c.vendor, fn.deviceId = c.device, fn.baseClass = c.base, fn.subClass = c.sub;
        fn.revision = c.revision;
        EXPECT_EQ(viewer::headingLine(fn, ids), c.heading);
        EXPECT_EQ(viewer::listLine(fn, ids), c.list);
    }
}

TEST(Selectors, ReadLspciSlotsAndIds)
{
    using pcitable::SlotSelector;
    const struct {
        const char *text;
        int bus, device, function;
    } slots[] = {
        {"00:03.0", 0, 3, 0}, {"0000:1F:1f.7", 0x1f, 0x1f, 7}, {"3", -1, 3, -1}, {"0:", 0, -1, -1},
        {".4", -1, -1, 4},    {"*:*.*", -1, -1, -1},          {"", -1, -1, -1}, {"::.", -1, -1, -1},
        {"*:ff:00", 0xff, 0, -1}, {"0000000000000003", -1, 3, -1},
    };
    for (const auto &s : slots) {
        const SlotSelector got = SlotSelector::parse(s.text);
        EXPECT_EQ(std::make_tuple(got.bus, got.device, got.function), std::make_tuple(s.bus, s.device, s.function))
            << s.text;
    }
    for (const char *bad : {"20", "3.8", "100:0", "1:2:3:4", "3.1.2", " 3", "0x3", "-1", "g", "0001:00:00.0",
                            "fffffffffffffffffffff:0", "3 ", "ｆ"})
        EXPECT_THROW(SlotSelector::parse(bad), pcitable::SelectorError) << bad;

    using pcitable::IdSelector;
    const IdSelector id = IdSelector::parse("1AF4::0200:01");
    EXPECT_EQ(std::make_tuple(id.vendor, id.device, id.classCode, id.progIf), std::make_tuple(0x1af4, -1, 0x200, 1));
    viewer::PciFunction fn;
    fn.vendorId = 0x1af4, fn.deviceId = 0x1041, fn.baseClass = 2, fn.subClass = 0, fn.progIf = 1;
    EXPECT_TRUE(id.matches(fn));
    EXPECT_FALSE(IdSelector::parse("::0201").matches(fn));
    EXPECT_TRUE(IdSelector::parse(":").matches(fn));
    for (const char *bad : {"", "8086", "1:2:3:4:5", "10000:", "g:", ":-1", "::02 00", "::0200:100"})
        EXPECT_THROW(IdSelector::parse(bad), pcitable::SelectorError) << bad;
}

TEST(CommandLine, KeepsBusDevFuncAndReadsOptions)
{
    using pcitable::Options;
    using Mode = Options::Mode;
    const struct {
        std::vector<std::string> args;
        Mode mode;
    } accepted[] = {
        {{}, Mode::List},
        {{"-l"}, Mode::List},
        {{"0", "3", "zz"}, Mode::Table},          // converted later, with the window's message
        {{"-1", "-$1F", "+3"}, Mode::Table},
        {{"-F", "dump", "-1", "3", "0"}, Mode::Table},
        {{"--", "-1", "3", "0"}, Mode::Table},
        {{"-xxx", "-s", "3", "-d", "8086:"}, Mode::Dump},
        {{"--json", "-F", "-x"}, Mode::Json},     // a value may look like an option
        {{"-s", "zz", "--help"}, Mode::Help},
        {{"--version", "-q"}, Mode::Version},
    };
    for (const auto &c : accepted)
        EXPECT_EQ(pcitable::parseCommandLine(c.args).mode, c.mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(pcitable::parseCommandLine({"0", "3", "zz"}).numbers[2], "zz");

    const std::vector<std::string> rejected[] = {
        {"-q"}, {"-s"}, {"-s", "3", "-s", "4"}, {"-l", "-x"}, {"-x", "--json"}, {"-x", "-xx"}, {"-xxxx"},
        {"0", "3"}, {"-x", "0", "3", "0"}, {"-s", "3", "0", "3", "0"}, {"0", "1", "2", "3"}, {"-s", "20"},
        {"-F", "a", "-F", "b"}, {"--", "--json"}, {"-d", "8086"},
    };
    for (const auto &args : rejected)
        EXPECT_THROW(pcitable::parseCommandLine(args), pcitable::UsageError) << ::testing::PrintToString(args);
}

}  // namespace
