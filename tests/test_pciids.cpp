// The PCI ID names: a small database, damaged ones, absent and huge files, and the system's.
#include "fixture.h"
#include "pciids.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using fixture::SmallIds;
using fixture::TempFile;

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
        // Text that works on the terminal or the screen: a C1 escape (CSI
        // "2J" clears the screen), a bidi override and isolate.
        DamagedIds{"C1Controls", "1af4  Red Hat,\xc2\x9b" "2J Inc.\n\t1041  Virtio\xc2\x85 1.0 network device\n"},
        DamagedIds{"BidiOverrides", "1af4  Red Hat, \xe2\x80\xae.cnI\n\t1041  Virtio 1.0 \xe2\x81\xa6network device\n"},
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

}  // namespace
