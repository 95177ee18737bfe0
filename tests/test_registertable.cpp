// The register table: labels, a refresh through the reader, the corner readout.
#include "fixture.h"
#include "registertable.h"

#include <gtest/gtest.h>

using viewer::RegisterTable;

namespace {

struct TableTest : ::testing::Test {
    portio::SimulatedBridge bridge{fixture::images("qemu-virtio.lspci")};
    fixture::BoundPorts bound{bridge};
    RegisterTable table;
    void SetUp() override { table.writeLabels(); }
    void refresh(const char *bus, const char *dev, const char *func)
    {
        table.refresh(std::string_view(bus), std::string_view(dev), std::string_view(func));
    }
    std::vector<std::string> dataCells() const
    {
        std::vector<std::string> cells;
        for (int r = 1; r <= 16; ++r)
            for (int c = 1; c <= 16; ++c)
                cells.push_back(table.cell(c, r));
        return cells;
    }
};

TEST_F(TableTest, StartsWithLabelsOnly)
{
    const char *digits = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.cell(0, i + 1), std::string(1, digits[i]) + "X");
        EXPECT_EQ(table.cell(i + 1, 0), "X" + std::string(1, digits[i]));
    }
    EXPECT_EQ(table.cell(0, 0), "");
    for (const std::string &cell : dataCells())
        EXPECT_EQ(cell, "");
    EXPECT_TRUE(bridge.traffic().empty());
}

TEST_F(TableTest, RefreshReadsAllOffsetsInOrderAndFillsEachCell)
{
    refresh("0", "3", "0");
    const auto &traffic = bridge.traffic();
    ASSERT_EQ(traffic.size(), 512u);
    const auto &image = bridge.images().at({0, 3, 0});
    for (int offset = 0; offset < 256; ++offset) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        // 00:03.0: enable bit, device 3 in bits 15..11, the register in 7..2.
        EXPECT_EQ(traffic[2 * offset].value, 0x80001800u | uint32_t(offset & 0xFC));
        EXPECT_EQ(traffic[2 * offset + 1].port, 0xCFCu + uint32_t(offset % 4));
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", image[offset]);
        EXPECT_EQ(table.cell(offset % 16 + 1, offset / 16 + 1), hex);
    }
    EXPECT_EQ(table.cell(1, 1), "F4");   // upper case: vendor 1af4
    EXPECT_EQ(table.cell(0, 0), "");     // a refresh leaves the corner alone
}

TEST_F(TableTest, FieldValuesKeepTheirLowEightBits)
{
    struct Case { const char *bus, *dev, *func; uint8_t Bus, Dev, Func; uint32_t firstAddress; };
    const Case cases[] = {
        {"256", "32", "8", 0, 32, 8, 0x80000000},
        {"-1", "-$10", "$FFFFFFFF", 255, 240, 255, 0x80FF8700},
        {"-2147483648", "2147483647", " 0x3", 0, 255, 3, 0x8000FB00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bus << " " << c.dev << " " << c.func);
        bridge.clearTraffic();
        refresh(c.bus, c.dev, c.func);
        EXPECT_EQ(table.Bus, c.Bus);
        EXPECT_EQ(table.Dev, c.Dev);
        EXPECT_EQ(table.Func, c.Func);
        EXPECT_EQ(bridge.traffic().front().value, c.firstAddress);
    }
}

TEST_F(TableTest, AnAbsentFunctionShowsAllOnes)
{
    refresh("0", "9", "0");
    for (const std::string &cell : dataCells())
        EXPECT_EQ(cell, "FF");
}

TEST_F(TableTest, ABadTextStopsTheRefreshAtItsFieldAndChangesNoCell)
{
    refresh("0", "3", "0");
    table.selectCell(2, 3);
    const auto before = dataCells();
    bridge.clearTraffic();

    struct Case { const char *bus, *dev, *func; uint8_t Bus, Dev, Func; };
    const Case cases[] = {
        {"x", "5", "5", 0, 3, 0},   // a bad BUS: DEV and FUNC are not converted
        {"7", "- 5", "5", 7, 3, 0}, // BUS stored, DEV rejected
        {"6", "1", "", 6, 1, 0},    // BUS and DEV stored, FUNC rejected
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.bus << "' '" << c.dev << "' '" << c.func << "'");
        EXPECT_THROW(refresh(c.bus, c.dev, c.func), viewer::ConversionError<char>);
        EXPECT_EQ(table.Bus, c.Bus);
        EXPECT_EQ(table.Dev, c.Dev);
        EXPECT_EQ(table.Func, c.Func);
    }
    EXPECT_TRUE(bridge.traffic().empty());
    EXPECT_EQ(dataCells(), before);
    EXPECT_EQ(table.cell(0, 0), "21");
}

TEST_F(TableTest, SelectionWritesTheOffsetIntoTheCornerOnly)
{
    refresh("0", "3", "0");
    const auto before = dataCells();
    bridge.clearTraffic();
    struct Case { int col, row; const char *corner; };
    for (const Case &c : {Case{1, 2, "10"}, Case{16, 16, "FF"}, Case{1, 1, "00"}, Case{6, 4, "35"}}) {
        table.selectCell(c.col, c.row);
        EXPECT_EQ(table.cell(0, 0), c.corner) << "cell " << c.col << "," << c.row;
    }
    EXPECT_EQ(dataCells(), before);
    EXPECT_TRUE(bridge.traffic().empty());
}

}  // namespace
