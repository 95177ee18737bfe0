// Two reads compared register by register, and pcitable's watch on the
// simulated bridge while a byte changes under it.
#include "changes.h"
#include "compare.h"
#include "fixture.h"
#include "pci.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using namespace viewer;

namespace {

// A PCI Express endpoint: Command 0506, Status with the capability list, the
// Express capability at 40 (LnkSta at 52) and MSI at 70 (free bytes between).
std::vector<uint8_t> endpoint(size_t size = 256)
{
    std::vector<uint8_t> b(size, 0);
    const uint8_t head[] = {0x86, 0x80, 0xb1, 0x08, 0x06, 0x05, 0x10, 0x00, 0x63, 0x00, 0x80, 0x02};
    std::memcpy(b.data(), head, sizeof head);
    b[0x34] = 0x40;
    const uint8_t express[] = {0x10, 0x70, 0x02, 0x00, 0xc0, 0x8e, 0x00, 0x10, 0x10, 0x0c, 0x11, 0x00,
                               0x11, 0xec, 0x06, 0x00, 0x42, 0x01, 0x11, 0x10};
    std::memcpy(b.data() + 0x40, express, sizeof express);
    b[0x70] = 0x05;   // MSI, the end of the list
    b[0x72] = 0x80;
    return b;
}

struct CompareCase {
    const char *what;
    std::function<void(std::vector<uint8_t> &before, std::vector<uint8_t> &after)> change;
    std::vector<std::string> lines;   // changeLine of each change, in order
    const char *notCompared;
};

TEST(Compare, NamesEachChangedRegisterAndField)
{
    const CompareCase cases[] = {
        {"one field", [](auto &, auto &a) { a[0x04] = 0x02; },
         {"Type 0 header: 04-05 Command: 0506 -> 0502: BusMaster+ -> BusMaster-"}, ""},
        {"several fields of one register", [](auto &, auto &a) { a[0x52] = 0x13, a[0x53] = 0x30; },
         {"[40] Express: 52-53 LnkSta: 1011 -> 3013: Speed 2.5GT/s -> Speed 8GT/s, DLActive- -> DLActive+"}, ""},
        {"a register with no fields", [](auto &, auto &a) { a[0x0C] = 0x10; },
         {"Type 0 header: 0c Cache Line Size: 00 -> 10"}, ""},
        {"bytes in no register", [](auto &, auto &a) { a[0xA0] = 0xAB, a[0xA1] = 0xCD; },
         {"a0 (no register): 00 -> ab", "a1 (no register): 00 -> cd"}, ""},
        {"a capability on one side only",
         [](auto &, auto &a) { a[0x41] = 0x00; },   // the list now ends at the Express capability
         {"[40] Express: 41 Next Pointer: 70 -> 00", "[70] MSI: only in the old read"}, ""},
        {"different lengths", [](auto &, auto &a) { a.resize(64); }, {},
         "offsets 40-ff were read only before: not compared"},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> before = endpoint(), after = endpoint();
        c.change(before, after);
        const FunctionChanges changes = compareFunction(before.data(), before.size(), after.data(), after.size());
        std::vector<std::string> lines;
        for (const RegisterChange &r : changes.registers) lines.push_back(changeLine(r));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(notComparedText(changes), c.notCompared);
        // Nothing made up: a side without the register has no value.
        for (const RegisterChange &r : changes.registers)
            EXPECT_TRUE(r.before || r.after || r.width == 0) << changeLine(r);
    }
}

TEST(Compare, FunctionsOnOneSideOnlyAndEqualReads)
{
    FunctionRead a{0, {}, endpoint()}, b = a, c = a;
    b.fn.device = 3;
    c.fn.device = 4;
    const std::vector<FunctionRead> before{a, b}, after{a, c}, same{a};
    const std::vector<ReadChange> changes = compareReads(before, after);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, ReadChange::Kind::Gone);
    EXPECT_EQ(changes[0].before->fn.device, 3);
    EXPECT_EQ(changes[1].kind, ReadChange::Kind::Appeared);
    EXPECT_EQ(changes[1].after->fn.device, 4);
    EXPECT_TRUE(compareReads(same, same).empty());
}

// The watch, as pcitable runs it, over the simulated bridge: a byte changes
// between two ticks, a function goes away, and SIGINT ends it cleanly.
TEST(Watch, PrintsEachChangeOnceAndEndsOnSigint)
{
    portio::SimulatedBridge bridge(fixture::images("qemu-virtio.lspci"));
    fixture::BoundPorts bound(bridge);
    const PciIds ids;
    int tick = 0;
    auto read = [&](std::vector<FunctionRead> &now) {
        ++tick;
        if (tick == 3) bridge.images()[{0, 3, 0}][0x04] ^= 0x04;   // BusMaster of 00:03.0
        if (tick == 5) bridge.images().erase({0, 2, 0});           // 00:02.0 goes away
        if (tick == 7) std::raise(SIGINT);
        for (const PciFunction &fn : scanBus()) {
            const ConfigBytes bytes = readFunctionDwords(fn.bus, fn.device, fn.function);
            now.push_back({0, fn, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        }
        bridge.clearTraffic();
        return true;
    };
    std::string out;
    auto write = [&](const std::string &text) {
        out += text;
        return true;
    };
    ASSERT_TRUE(pcitable::watch(0.1, read, ids, false, false, write));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at + 24, end - at - 24));   // after "YYYY-MM-DDTHH:MM:SS.mmm "
    EXPECT_EQ(lines, (std::vector<std::string>{"00:03.0 Type 0 header: 04-05 Command: 0406 -> 0402: BusMaster+ -> BusMaster-",
                                               "00:02.0 gone"}));
}

}  // namespace
