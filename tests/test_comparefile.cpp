// The windows' comparison with a file: which function a saved table or a dump gives and why none, the tooltip's old value, and the register view's rows old -> new.
#include "comparefile.h"
#include "conversion.h"
#include "dumptext.h"
#include "fixture.h"
#include "lspcidump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string fixtureText(const std::string &name)
{
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the windows' 保存表格 writes for 00:03.0 of the qemu fixture.
std::string savedTable()
{
    const portio::ConfigImage image = fixture::images("qemu-virtio.lspci").at({0, 3, 0});
    viewer::ConfigBytes bytes{};
    std::copy(image.begin(), image.begin() + 256, bytes.begin());
    return viewer::dumpText(viewer::functionFromBytes(0, 3, 0, bytes), bytes, viewer::PciIds());
}

struct SideCase {
    const char *name;
    std::string text;
    int bus, device, function;
    size_t bytes;          // how many the function gives; 0 where none
    const char *failure;   // the start of the reason where none
};

class CompareSideFromText : public testing::TestWithParam<SideCase> {};

TEST_P(CompareSideFromText, TakesTheFunctionAtTheSlotOrSaysWhyNot)
{
    const SideCase &c = GetParam();
    const viewer::CompareSide side = viewer::compareSideFromText(c.text, uint8_t(c.bus), uint8_t(c.device), uint8_t(c.function));
    EXPECT_EQ(side.bytes.size(), c.bytes);
    EXPECT_EQ(side.failure.substr(0, std::string(c.failure).size()), c.failure) << side.failure;
    EXPECT_EQ(side.ok(), c.bytes != 0);
    if (side.ok() && c.text == savedTable()) {
        const portio::ConfigImage image = fixture::images("qemu-virtio.lspci").at({0, 3, 0});
        EXPECT_TRUE(std::equal(side.bytes.begin(), side.bytes.end(), image.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CompareSideFromText,
    testing::Values(
        SideCase{"saved_table", savedTable(), 0, 3, 0, 256, ""},
        SideCase{"several_functions_takes_the_slot", fixtureText("qemu-virtio.lspci"), 0, 5, 0, 256, ""},
        SideCase{"device_and_function_masked_as_the_bus_decodes", fixtureText("qemu-virtio.lspci"), 0, 0x25, 8, 256, ""},
        SideCase{"xxxx_dump_gives_extended_space", fixtureText("pcie-intel7260.lspci"), 3, 0, 0, 4096, ""},
        SideCase{"x_dump_gives_64", "00:03.0 Ethernet controller: x\n00: f4 1a 41 10 07 05 10 00 01 00 00 02 00 00 00 00\n"
                                    "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                                    "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
                 0, 3, 0, 64, ""},
        SideCase{"no_function_at_the_slot", fixtureText("qemu-virtio.lspci"), 0, 0x1f, 0, 0,
                 "it holds no function 00:1f.0, only 00:00.0, 00:01.0, 00:02.0, 00:03.0, 00:04.0, 00:05.0"},
        SideCase{"saved_table_of_another_slot", savedTable(), 0, 4, 0, 0, "it holds no function 00:04.0, only 00:03.0"},
        SideCase{"empty", "", 0, 3, 0, 0, "it is empty"},
        SideCase{"only_blank_lines", "\r\n \n\t\n", 0, 3, 0, 0, "it is empty"},
        SideCase{"not_a_dump", "Dear list,\nmy link trains down after resume.\n", 0, 3, 0, 0,
                 "it holds no configuration bytes: it is neither a saved table nor lspci -x output"}),
    [](const testing::TestParamInfo<SideCase> &c) { return std::string(c.param.name); });

// From a path: what only a file has (its size, its kind) is refused before any parse.
TEST(LoadCompareSide, RefusesHugeFilesFoldersAndMissingOnes)
{
    char dir[] = "/tmp/comparefile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string huge = std::string(dir) + "/huge.txt", saved = std::string(dir) + "/00-03.0.txt";
    {
        std::ofstream(saved) << savedTable();
        std::ofstream out(huge);
        // A saved table at its start, then more than any saved table holds.
        out << savedTable() << std::string(viewer::MaxCompareFileBytes, '\n');
    }
    EXPECT_EQ(viewer::loadCompareSide(saved, 0, 3, 0).bytes.size(), 256u);
    EXPECT_EQ(viewer::loadCompareSide(huge, 0, 3, 0).failure, "it is larger than 16 MiB, which no saved table is");
    EXPECT_EQ(viewer::loadCompareSide(dir, 0, 3, 0).failure, "Is a directory");
    EXPECT_EQ(viewer::loadCompareSide(std::string(dir) + "/gone.txt", 0, 3, 0).failure, "No such file or directory");
    EXPECT_EQ(viewer::compareFailureText("/tmp/x.txt", "it is empty"), "The table cannot be compared with /tmp/x.txt: it is empty");
    std::remove(huge.c_str());
    std::remove(saved.c_str());
    rmdir(dir);
}

TEST(CellToolTip, AddsTheOldValueToAMarkedCell)
{
    EXPECT_EQ(viewer::cellToolTip("04-05 Command = 0503: I/O+", std::nullopt), "04-05 Command = 0503: I/O+");
    EXPECT_EQ(viewer::cellToolTip("04-05 Command = 0503: I/O+", uint8_t(0x07)), "04-05 Command = 0503: I/O+\nwas 07");
    EXPECT_EQ(viewer::cellToolTip("", uint8_t(0xAB)), "was AB");   // a byte in no register
    EXPECT_EQ(viewer::cellToolTip("", std::nullopt), "");
}

// The Command register's I/O bit cleared and a byte in no register changed:
// the register's row says what it was, its field reads old -> new, and only those are marked.
TEST(ComparedRows, MarksTheChangedRegisterAndFieldOldToNew)
{
    const portio::ConfigImage before = fixture::images("qemu-virtio.lspci").at({0, 3, 0});
    portio::ConfigImage after = before;
    after[0x04] ^= 1;   // I/O space enabled
    const viewer::DecodedFunction decoded = viewer::decodeFunction(after.data(), after.size());
    const std::vector<viewer::DetailRow> plain = viewer::detailRows(decoded);
    const viewer::ComparedRows compared = viewer::comparedRows(
        plain, viewer::compareFunction(before.data(), before.size(), after.data(), after.size()));
    ASSERT_EQ(compared.rows.size(), plain.size());
    ASSERT_EQ(compared.marked.size(), plain.size());
    std::vector<std::string> marked;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (compared.marked[i])
            marked.push_back(compared.rows[i].text);
        else
            EXPECT_EQ(compared.rows[i].text, plain[i].text);
    }
    const std::string oldCommand = viewer::IntToHex(uint32_t(before[4] | before[5] << 8), 4);
    const std::string newCommand = viewer::IntToHex(uint32_t(after[4] | after[5] << 8), 4);
    EXPECT_EQ(marked, (std::vector<std::string>{"04-05 Command = " + newCommand + ", was " + oldCommand, "I/O- -> I/O+"}));
}

}  // namespace
