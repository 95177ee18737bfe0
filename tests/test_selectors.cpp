// pcitable's -s and -d selectors: lspci's slots and IDs, with domains.
#include "selectors.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(Selectors, ReadLspciSlotsAndIds)
{
    using pcitable::SlotSelector;
    const struct {
        const char *text;
        int domain, bus, device, function;
    } slots[] = {
        {"00:03.0", -1, 0, 3, 0}, {"0000:1F:1f.7", 0, 0x1f, 0x1f, 7}, {"3", -1, -1, 3, -1}, {"0:", -1, 0, -1, -1},
        {".4", -1, -1, -1, 4},    {"*:*.*", -1, -1, -1, -1},          {"", -1, -1, -1, -1}, {"::.", -1, -1, -1, -1},
        {"*:ff:00", -1, 0xff, 0, -1}, {"0000000000000003", -1, -1, 3, -1}, {"0001:00:00.0", 1, 0, 0, 0},
    };
    for (const auto &s : slots) {
        const SlotSelector got = SlotSelector::parse(s.text);
        EXPECT_EQ(std::make_tuple(got.domain, got.bus, got.device, got.function),
                  std::make_tuple(s.domain, s.bus, s.device, s.function))
            << s.text;
    }
    viewer::PciFunction at;
    at.bus = 0, at.device = 0, at.function = 0;
    EXPECT_TRUE(SlotSelector::parse("0001:00:00.0").matches(at, 1));
    EXPECT_FALSE(SlotSelector::parse("0001:00:00.0").matches(at, 0));
    EXPECT_TRUE(SlotSelector::parse("00:00.0").matches(at, 2));   // no domain given: any
    for (const char *bad : {"20", "3.8", "100:0", "1:2:3:4", "3.1.2", " 3", "0x3", "-1", "g", "100000:00:00.0",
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

}  // namespace
