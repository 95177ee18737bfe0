// The bus scan: which functions an enumerator finds, its progress and its cancel.
#include "busscan.h"
#include "fixture.h"
#include "simulated.h"

#include <gtest/gtest.h>

#include <cstdio>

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

}  // namespace
