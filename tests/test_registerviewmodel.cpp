// The register view's rules: which row a grid byte makes current, what stays open and current when the rows are made anew, and where the view goes.
#include "registerviewmodel.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace viewer::registerview;
using viewer::DetailRow;

namespace {

// Two functions' rows as the decoder gives them, trimmed to what the rules
// look at: a header with a register that has fields, and a capability
// present in one only.
const std::vector<DetailRow> First = {
    {0, "Type 0 header", 0x00, 0x40},
    {1, "00-01 Vendor ID", 0x00, 2},
    {1, "04-05 Command", 0x04, 2},
    {2, "I/O+", 0x04, 2},
    {2, "Mem+", 0x04, 2},
    {1, "06-07 Status", 0x06, 2},
    {0, "[50] MSI", 0x50, 0x0A},
    {1, "52-53 Message Control", 0x52, 2},
    {2, "Enable+", 0x52, 2},
    {0, "Capability list stopped: a loop", 0, 0},
};
// Another function: the same header, no MSI, a Power Management capability.
const std::vector<DetailRow> Second = {
    {0, "Type 0 header", 0x00, 0x40},
    {1, "00-01 Vendor ID", 0x00, 2},
    {1, "04-05 Command", 0x04, 2},
    {2, "I/O-", 0x04, 2},
    {2, "Mem-", 0x04, 2},
    {1, "06-07 Status", 0x06, 2},
    {0, "[40] Power Management", 0x40, 0x08},
    {1, "42-43 Capabilities", 0x42, 2},
    {2, "PME-", 0x42, 2},
};

std::string openRows(const std::vector<DetailRow> &rows, const ViewState &state)
{
    std::string text;
    for (size_t i = 0; i < rows.size() && i < state.open.size(); ++i)
        if (state.open[i])
            text += (text.empty() ? "" : ", ") + rows[i].text;
    return text;
}

std::string rowText(const std::vector<DetailRow> &rows, int row)
{
    return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)].text : "(none)";
}

}  // namespace

TEST(RegisterViewModel, KeysParentsAndTheGridByteOfEachRow)
{
    const std::vector<RowKey> keys = keysOf(First);
    // A register's fields share its bytes; the ordinal tells them apart.
    EXPECT_EQ(keys[3], (RowKey{2, 0x04, 2, 0}));
    EXPECT_EQ(keys[4], (RowKey{2, 0x04, 2, 1}));
    EXPECT_EQ(parentsOf(First), (std::vector<int>{-1, 0, 0, 2, 2, 0, -1, 6, 7, -1}));
    // A row deeper than one below the last hangs one below it.
    EXPECT_EQ(parentsOf({{0, "a", 0, 1}, {2, "b", 0, 1}}), (std::vector<int>{-1, 0}));

    struct Case {
        DetailRow row;
        std::optional<unsigned> offset;
    };
    const Case cases[] = {
        {{1, "04-05 Command", 0x04, 2}, 0x04u},
        {{0, "[50] MSI", 0x50, 0x0A}, 0x50u},
        {{2, "Enable+", 0x52, 2}, 0x52u},
        {{0, "Capability list stopped: a loop", 0, 0}, std::nullopt},   // stands for no bytes
        {{0, "[100] Advanced Error Reporting", 0x100, 0x48}, std::nullopt},   // beyond the grid
    };
    for (const Case &c : cases)
        EXPECT_EQ(gridOffsetOf(c.row), c.offset) << c.row.text;
}

TEST(RegisterViewModel, TheRowAGridByteMakesCurrent)
{
    struct Case {
        const char *what;
        int current;
        unsigned offset;
        const char *expected;
    };
    const Case cases[] = {
        {"none current: the register", -1, 0x05, "04-05 Command"},
        {"the register itself stays", 2, 0x05, "04-05 Command"},
        {"one of its fields stays", 4, 0x04, "Mem+"},
        {"a field of another register gives way", 4, 0x06, "06-07 Status"},
        {"a structure gives way to the register", 0, 0x06, "06-07 Status"},
        {"a capability's structure too", 6, 0x53, "52-53 Message Control"},
        {"free space: none", 2, 0x60, "(none)"},
        {"a byte of the header no register covers", 2, 0x02, "(none)"},
        {"a stop row gives way", 9, 0x00, "00-01 Vendor ID"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rowText(First, rowForOffset(First, c.current, c.offset)), c.expected) << c.what;
}

TEST(RegisterViewModel, OpenAndCurrentAfterTheRowsAreMadeAnew)
{
    const ViewState opened = stateFor({}, {}, First, 0x06);
    const ViewState userShutMsiOpenedCommand{5, {true, false, true, false, false, false, false, false, false, false}};

    struct Case {
        const char *what;
        std::vector<DetailRow> before;
        ViewState was;
        std::vector<DetailRow> now;
        unsigned gridOffset;
        std::string open;
        std::string current;
    };
    const Case cases[] = {
        {"the view opens", {}, {}, First, 0x06, "Type 0 header, [50] MSI", "06-07 Status"},
        {"it opens on free space", {}, {}, First, 0x60, "Type 0 header, [50] MSI", "(none)"},
        {"another function: a new structure opens, a shut one stays shut, the current row by its place",
         First, userShutMsiOpenedCommand, Second, 0x06, "Type 0 header, 04-05 Command, [40] Power Management",
         "06-07 Status"},
        {"a structure current stays current", First, {6, opened.open}, First, 0x00, "Type 0 header, [50] MSI",
         "[50] MSI"},
        {"a field current stays, its register opens to show it", First,
         {4, {true, false, false, false, false, false, true, false, false, false}}, Second, 0x04,
         "Type 0 header, 04-05 Command, [40] Power Management", "Mem-"},
        {"the current row gone: the register of the grid's byte", First, {7, opened.open}, Second, 0x43,
         "Type 0 header, [40] Power Management", "42-43 Capabilities"},
        {"the current row gone over free space: none", First, {7, opened.open}, Second, 0x80,
         "Type 0 header, [40] Power Management", "(none)"},
    };
    for (const Case &c : cases) {
        const ViewState state = stateFor(c.before, c.was, c.now, c.gridOffset);
        EXPECT_EQ(openRows(c.now, state), c.open) << c.what;
        EXPECT_EQ(rowText(c.now, state.current), c.current) << c.what;
    }
    EXPECT_TRUE(sameLayout(First, First));
    EXPECT_FALSE(sameLayout(First, Second));
}

TEST(RegisterViewModel, ExtendedSpaceRowWhereTheWindowCannotReadIt)
{
    const auto images = fixture::images("pcie-intel7260.lspci");
    const portio::ConfigImage &pcie = images.at({3, 0, 0});
    const viewer::DecodedFunction express = viewer::decodeFunction(pcie.data(), 256);
    const auto plain = fixture::images("qemu-virtio.lspci").at({0, 0, 0});
    const viewer::DecodedFunction conventional = viewer::decodeFunction(plain.data(), plain.size());

    EXPECT_EQ(rows(express, false).back().text, viewer::ExtendedSpaceUnavailable);
    EXPECT_EQ(rows(express, false).size(), viewer::detailRows(express).size() + 1);
    EXPECT_EQ(rows(express, true).size(), viewer::detailRows(express).size());
    EXPECT_EQ(rows(conventional, false).size(), viewer::detailRows(conventional).size());
}

TEST(RegisterViewModel, PlacedBesideForm1)
{
    const Frame form{376, 27, 564, 487};
    struct Case {
        const char *what;
        Frame workArea;
        int dpi;
        Frame expected;
    };
    const Case cases[] = {
        {"room on the right", {0, 0, 1920, 1040}, 96, {940, 27, 460, 487}},
        {"room on the left only, a work area left of the origin", {-200, 0, 1200, 768}, 96, {-84, 27, 460, 487}},
        {"neither side has the width: the roomier, narrower", {50, 0, 1300, 768}, 96, {940, 27, 410, 487}},
        {"a small screen: the least width, over part of Form1", {200, 0, 800, 600}, 96, {200, 27, 320, 487}},
        {"twice the pixels per inch", {0, 0, 3840, 2080}, 192, {940, 27, 920, 487}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeBeside(form, c.workArea, c.dpi), c.expected) << c.what;
}
