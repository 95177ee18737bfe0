// The decoder: its walks on bad input, its lookup, its lspci-shaped text
// against lspci itself, and its tables against <linux/pci_regs.h>.
#include "decode.h"
#include "facts.h"
#include "lspci.h"
#include "dumptext.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <linux/pci_regs.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <functional>
#include <sstream>
#include <unistd.h>

using namespace viewer;
using viewer::facts::tableOffset;
using viewer::facts::tableMask;
using viewer::facts::capabilityId;
using viewer::facts::extendedCapabilityId;

namespace {

// One function of an lspci dump, with every byte the dump shows (up to 4096).
struct Dumped {
    PciFunction fn;
    std::vector<uint8_t> bytes;
};

std::vector<Dumped> readDump(const std::string &path)
{
    std::ifstream in(path);
    std::vector<Dumped> out;
    std::string line;
    while (std::getline(in, line)) {
        unsigned bus, dev, fn;
        char dot;
        if (line.size() > 8 && line[2] == ':' && line[5] == '.' &&
            std::sscanf(line.c_str(), "%2x:%2x%c%1x", &bus, &dev, &dot, &fn) == 4) {
            out.push_back({});
            out.back().fn.bus = uint8_t(bus), out.back().fn.device = uint8_t(dev), out.back().fn.function = uint8_t(fn);
            continue;
        }
        size_t colon = line.find(':');
        if (out.empty() || colon == std::string::npos || line[0] == '\t') continue;
        std::istringstream row(line.substr(colon + 1));
        unsigned v;
        while (row >> std::hex >> v) out.back().bytes.push_back(uint8_t(v));
    }
    for (Dumped &d : out) {
        ConfigBytes head{};
        std::memcpy(head.data(), d.bytes.data(), std::min<size_t>(256, d.bytes.size()));
        d.fn = functionFromBytes(d.fn.bus, d.fn.device, d.fn.function, head);
    }
    return out;
}

std::string fixturePath(const std::string &name) { return std::string(FIXTURE_DIR) + "/" + name; }

// 4096 bytes of a type 0 function with the capability list bit set; `edit` lays out the rest.
std::vector<uint8_t> function(const std::function<void(std::vector<uint8_t> &)> &edit, size_t size = 4096)
{
    std::vector<uint8_t> b(4096, 0);
    b[0] = 0x86, b[1] = 0x80, b[2] = 0x34, b[3] = 0x12, b[6] = 0x10;
    edit(b);
    b.resize(size);
    return b;
}

void put32(std::vector<uint8_t> &b, unsigned off, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}
// An extended capability header: ID, version 1, next.
void ext(std::vector<uint8_t> &b, unsigned off, unsigned id, unsigned next) { put32(b, off, id | 1u << 16 | next << 20); }

std::vector<std::string> names(const DecodedFunction &d)
{
    std::vector<std::string> out;
    for (const DecodedStructure &s : d.structures)
        if (s.kind != DecodedStructure::Kind::Header) out.push_back(s.name);
    return out;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

// Each bad layout: the walk ends, says where and why, and keeps what came before.
TEST(Decode, BadInputStopsTheWalkAndSaysWhy)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> structures;   // capabilities found, in order
        const char *capabilityStop;            // part of the text; "" = none
        const char *extendedStop;
        const char *note = "";                 // part of some structure's note
    };
    std::vector<std::string> sixtyExt(60, "Latency Tolerance Reporting");
    std::vector<std::string> fortyEight(48, "Vendor Specific Information");
    const Case cases[] = {
        {"pointer into the header", function([](auto &b) { b[0x34] = 0x20; }), {}, "pointer 20 at 34 points into the header", ""},
        {"pointer past the bytes given", function([](auto &b) { b[0x34] = 0x90; }, 128), {},
         "pointer 90 at 34 points past the 128 bytes read", ""},
        {"misaligned pointer: low two bits ignored",
         function([](auto &b) { b[0x34] = 0x43, b[0x40] = 0x05, b[0x41] = 0x51, b[0x50] = 0x11; }), {"MSI", "MSI-X"}, "", ""},
        {"loop of two", function([](auto &b) { b[0x34] = 0x40, b[0x40] = 0x01, b[0x41] = 0x50, b[0x50] = 0x05, b[0x51] = 0x40; }),
         {"Power Management", "MSI"}, "pointer 40 at 51 loops back to the capability at 40", ""},
        {"every dword a capability, the last one back to the first",
         function([](auto &b) {
             b[0x34] = 0x40;
             for (unsigned o = 0x40; o < 0x100; o += 4) b[o] = 0x09, b[o + 1] = uint8_t(o + 4 < 0x100 ? o + 4 : 0x40);
         }),
         fortyEight, "pointer 40 at FD loops back", ""},
        {"sixty extended capabilities",
         function([](auto &b) {
             for (unsigned i = 0; i < 60; ++i) ext(b, 0x100 + 0x10 * i, 0x18, i + 1 < 60 ? 0x110 + 0x10 * i : 0);
         }),
         sixtyExt, "", ""},
        {"registers past byte 255",
         function([](auto &b) { b[0x34] = 0xF0, b[0xF0] = 0x10, b[0xF2] = 0x02; }), {"Express"}, "", "",
         "registers from 100 lie outside the 256-byte space"},
        {"registers past byte 4095", function([](auto &b) { ext(b, 0x100, 0x01, 0xFF0); ext(b, 0xFF0, 0x01, 0); }),
         {"Advanced Error Reporting", "Advanced Error Reporting"}, "", "", "registers from 1000 lie outside the 4096 bytes"},
        {"extended header all ones", function([](auto &b) { put32(b, 0x100, 0xFFFFFFFF); }), {}, "",
         "extended header at 100 is all ones"},
        {"extended pointer back to an earlier one",
         function([](auto &b) { ext(b, 0x100, 0x01, 0x200); ext(b, 0x200, 0x03, 0x100); }),
         {"Advanced Error Reporting", "Device Serial Number"}, "", "pointer 100 at 200 loops back to the capability at 100"},
        {"extended pointer below 100", function([](auto &b) { ext(b, 0x100, 0x0D, 0x080); }), {"Access Control Services"},
         "", "pointer 80 at 100 points below 100"},
        {"64 bytes only", function([](auto &b) { b[0x34] = 0x40; }, 64), {}, "only 64 bytes were read: the capabilities cannot be read", ""},
        {"256 bytes only: no extended space", function([](auto &b) { ext(b, 0x100, 0x01, 0); }, 256), {}, "", ""},
        {"header type 7F", function([](auto &b) { b[0x0E] = 0x7F, b[0x34] = 0x40, b[0x40] = 0x01; }), {},
         "header type 7F is not known", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DecodedFunction d = decodeFunction(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(names(d), c.structures);
        if (*c.capabilityStop)
            EXPECT_TRUE(contains(d.capabilityStop, c.capabilityStop)) << d.capabilityStop;
        else
            EXPECT_EQ(d.capabilityStop, "");
        if (*c.extendedStop)
            EXPECT_TRUE(contains(d.extendedStop, c.extendedStop)) << d.extendedStop;
        else
            EXPECT_EQ(d.extendedStop, "");
        bool noted = !*c.note;
        for (const DecodedStructure &s : d.structures) {
            noted = noted || contains(s.note, c.note);
            for (const DecodedRegister &r : s.registers) {
                EXPECT_LE(r.offset + r.width, c.bytes.size()) << r.name;
                if (s.kind == DecodedStructure::Kind::Capability) {
                    EXPECT_LE(r.offset + r.width, 256u) << r.name;
                }
            }
        }
        EXPECT_TRUE(noted) << c.note;
        // The stop is a row of the register view; the text never claims a capability it did not find.
        if (!d.capabilityStop.empty() || !d.extendedStop.empty()) {
            std::vector<DetailRow> rows = detailRows(d);
            EXPECT_EQ(rows.back().width, 0u);
            EXPECT_TRUE(contains(rows.back().text, d.extendedStop.empty() ? d.capabilityStop : d.extendedStop));
        }
    }
}


// The tooltip's line for a header cell, a capability's register (and each of
// its bytes), an extended one, and free space.
TEST(Decode, DescribeOffsetNamesTheRegisterAndItsBits)
{
    std::vector<Dumped> dump = readDump(fixturePath("pcie-atheros-amd990.lspci"));
    ASSERT_EQ(dump.size(), 3u);
    const std::vector<uint8_t> &b = dump[2].bytes;
    ASSERT_EQ(b.size(), 4096u);
    DecodedFunction d = decodeFunction(b.data(), b.size());
    EXPECT_EQ(describeOffset(d, 0x05), "04-05 Command = 0107: I/O+ Mem+ BusMaster+ SpecCycle- MemWINV- VGASnoop- "
                                       "ParErr- Stepping- SERR+ FastB2B- DisINTx-");
    EXPECT_EQ(describeOffset(d, 0x52), "[50] MSI: 52-53 Message Control = 0184: Enable- MultipleMessageCapable=4 "
                                       "MultipleMessageEnable=1 64bit+ Maskable+ ExtMsgData-");
    EXPECT_EQ(describeOffset(d, 0x53), describeOffset(d, 0x52));
    EXPECT_EQ(describeOffset(d, 0x82), "[70] Express: 82-83 Link Status = 1011: Speed 2.5GT/s Width x1 TrErr- "
                                       "Train- SlotClk+ DLActive- BWMgmt- ABWMgmt-");
    EXPECT_EQ(describeOffset(d, 0x10C), "[100] Advanced Error Reporting: 10C-10F Uncorrectable Error Severity = "
                                        "00062030: DLP+ SDES+ TLP- FCP+ CmpltTO- CmpltAbrt- UnxCmplt- RxOF+ "
                                        "MalfTLP+ ECRC- UnsupReq- ACSViol-");
    EXPECT_EQ(describeOffset(d, 0x304), "[300] Device Serial Number: 304-307 Serial Number Low = 00000000");
    EXPECT_EQ(describeOffset(d, 0xB0), "");
    EXPECT_EQ(describeOffset(d, 0x200), "");
    EXPECT_EQ(describeOffset(d, 0x1000), "");
    EXPECT_EQ(registerAt(d, 0xB0).reg, nullptr);
}

// A field the copy words as lspci does reads the same in the tooltip: the
// MSI-X count and offsets (masked, not shifted), MSI's counts, a BAR size.
TEST(Decode, TooltipFieldsReadAsTheCopyReadsThem)
{
    std::vector<uint8_t> b = function([](auto &b) {
        b[0x34] = 0x40, b[0x40] = 0x11, b[0x41] = 0x50, b[0x42] = 0x02;                  // MSI-X, 3 vectors
        put32(b, 0x44, 0x00008001), put32(b, 0x48, 0x00009002);
        b[0x50] = 0x05, b[0x51] = 0x60, b[0x52] = 0x12;                                  // MSI: 2 capable, 2 enabled
        b[0x60] = 0x10, b[0x62] = 0x02;                                                  // PCI Express
        ext(b, 0x100, 0x15, 0), put32(b, 0x104, 0x0000FFF0), put32(b, 0x108, 0x00000D20);   // 8GB BAR
    });
    DecodedFunction d = decodeFunction(b.data(), b.size());
    std::string copy = registerViewCopyText(PciFunction(), b.data(), b.size(), PciIds());
    const struct {
        unsigned offset;
        const char *tooltip, *copy;
    } rows[] = {
        {0x42, "Count=3", "MSI-X: Enable- Count=3 Masked-"},
        {0x44, "offset=00008000", "Vector table: BAR=1 offset=00008000"},
        {0x48, "offset=00009000", "PBA: BAR=2 offset=00009000"},
        {0x52, "MultipleMessageCapable=2 MultipleMessageEnable=2", "Count=2/2"},
        {0x109, "Size=8GB", "current size: 8GB"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.tooltip);
        EXPECT_TRUE(contains(describeOffset(d, r.offset), r.tooltip)) << describeOffset(d, r.offset);
        EXPECT_TRUE(contains(copy, r.copy)) << copy;
    }
    // A length reads once; VirtIO's bytes are named.
    std::vector<uint8_t> v = function([](auto &b) {
        b[0] = 0xF4, b[1] = 0x1A, b[0x34] = 0x40, b[0x40] = 0x09, b[0x42] = 0x14, b[0x43] = 0x02;
    }, 256);
    DecodedFunction dv = decodeFunction(v.data(), v.size());
    EXPECT_EQ(describeOffset(dv, 0x42), "[40] Vendor Specific Information: 42 Length = 14");
    EXPECT_EQ(describeOffset(dv, 0x43), "[40] Vendor Specific Information: 43 VirtIO cfg_type = 02: Notify");
    EXPECT_TRUE(contains(describeOffset(dv, 0x50), "VirtIO notify_off_multiplier"));
}

// The rows of the register view: structure, register, field, in order, each
// standing for its register's bytes.
TEST(Decode, DetailRowsFollowTheStructures)
{
    std::vector<Dumped> dump = readDump(fixturePath("pcie-intel7260.lspci"));
    ASSERT_EQ(dump.size(), 1u);
    DecodedFunction d = decodeFunction(dump[0].bytes.data(), dump[0].bytes.size());
    std::vector<std::string> tops;
    for (const DetailRow &r : detailRows(d))
        if (r.depth == 0) tops.push_back(r.text);
    EXPECT_EQ(tops, (std::vector<std::string>{"Type 0 header", "[C8] Power Management", "[D0] MSI", "[40] Express",
                                              "[100] Advanced Error Reporting", "[140] Device Serial Number",
                                              "[14C] Latency Tolerance Reporting", "[154] Vendor Specific Extended"}));
    std::vector<DetailRow> rows = detailRows(d);
    auto it = std::find_if(rows.begin(), rows.end(), [](const DetailRow &r) { return r.text == "[D0] MSI"; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it[1].text, "D0 Capability ID = 05");
    EXPECT_EQ(it[3].text, "D2-D3 Message Control = 0081");
    EXPECT_EQ(it[4].text, "Enable+");
    EXPECT_EQ(it[4].offset, 0xD2u);
    EXPECT_EQ(it[4].width, 2u);
}

// Link, Slot and Root registers belong to some device/port types only; the
// decode names them only there (an endpoint's 8C is no Root Control).
TEST(Decode, ExpressRegistersFollowThePortType)
{
    struct Case {
        unsigned type, slot;
        bool link, slotRegs, root;
    };
    const Case cases[] = {
        {0, 1, true, false, false}, {1, 0, true, false, false}, {4, 0, true, false, true}, {4, 1, true, true, true},
        {5, 1, true, false, false}, {6, 0, true, false, false}, {6, 1, true, true, false}, {7, 1, true, false, false},
        {8, 1, true, true, false},  {9, 1, false, false, false}, {10, 1, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<uint8_t> b = function([&](auto &b) {
            b[0x34] = 0x80, b[0x80] = 0x10, b[0x82] = uint8_t(0x02 | c.type << 4), b[0x83] = uint8_t(c.slot);
        }, 256);
        DecodedFunction d = decodeFunction(b.data(), b.size());
        auto named = [&](unsigned off) {
            RegisterAt at = registerAt(d, off);
            return at.reg ? at.reg->name : std::string();
        };
        EXPECT_EQ(named(0x8C), c.link ? "Link Capabilities" : "");
        EXPECT_EQ(named(0xB0), c.link ? "Link Control 2" : "");
        EXPECT_EQ(named(0x94), c.slotRegs ? "Slot Capabilities" : "");
        EXPECT_EQ(named(0xB4), c.slotRegs ? "Slot Capabilities 2" : "");
        EXPECT_EQ(named(0x9C), c.root ? "Root Control" : "");
        EXPECT_EQ(named(0xA4), "Device Capabilities 2");
        EXPECT_EQ(contains(describeOffset(d, 0x8C), "Root"), false);
    }
}

// A lane's registers exist for the lanes of the link's maximum width, the
// RP PIO registers of Downstream Port Containment for root ports with RP
// Extensions, as many dwords of their log as the log size says; what is not
// there is the next structure's or nothing.
TEST(Decode, PortRegistersFollowTheLinkAndTheLog)
{
    struct Case {
        const char *what;
        unsigned width;
        uint16_t dpcCap;
        unsigned offset;
        const char *expected;
    };
    const Case cases[] = {
        {"x4: lane 3 at 16 GT/s", 4, 0, 0x123, "Lane 3 Equalization Control"},
        {"x4: no lane 4 at 16 GT/s", 4, 0, 0x124, ""},
        {"x16: lane 15 at 32 GT/s", 16, 0, 0x32F, "Lane 15 Equalization Control"},
        {"x1: lane 0 margining status", 1, 0, 0x20A, "Lane 0 Margining Status"},
        {"x1: no lane 1 margining", 1, 0, 0x20C, ""},
        {"x32: lane 31 margining control", 32, 0, 0x284, "Lane 31 Margining Control"},
        {"DPC without RP Extensions", 1, 0x0000, 0x40C, ""},
        {"DPC with RP Extensions", 1, 0x0420, 0x41C, "RP PIO Exception"},
        {"log of 4 dwords: its last header dword", 1, 0x0420, 0x42C, "RP PIO Header Log 3"},
        {"log of 4 dwords: no ImpSpec", 1, 0x0420, 0x430, ""},
        {"log of 6 dwords: one prefix dword", 1, 0x0620, 0x434, "RP PIO TLP Prefix Log 0"},
        {"log of 6 dwords: no second", 1, 0x0620, 0x438, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = function([&](auto &b) {
            b[0x0E] = 0x01, b[0x34] = 0x40, b[0x40] = 0x10, b[0x42] = 0x42;   // root port
            put32(b, 0x4C, c.width << 4 | 5);
            ext(b, 0x100, 0x26, 0x200), ext(b, 0x200, 0x27, 0x300), ext(b, 0x300, 0x2A, 0x400), ext(b, 0x400, 0x1D, 0);
            b[0x404] = uint8_t(c.dpcCap), b[0x405] = uint8_t(c.dpcCap >> 8);
        });
        DecodedFunction d = decodeFunction(bytes.data(), bytes.size());
        RegisterAt at = registerAt(d, c.offset);
        EXPECT_EQ(at.reg ? at.reg->name : std::string(), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Against lspci -F on the same bytes.

namespace {

bool startsWith(const std::string &line, const char *prefix) { return line.rfind(prefix, 0) == 0; }

// The lines that must agree. At -v every line lspci derives from the bytes
// alone (regions and the expansion ROM as lspci -F words them: it shows the
// upper half of a 64-bit BAR as a region of its own, which lspci on sysfs
// does not). At -vv the header's lines, every capability line, and the lines
// under the capabilities worded as lspci words them.
std::string kept(const std::string &text, int verbosity)
{
    static const char *const worded[] = {"Power Management", "MSI:", "MSI-X:", "Vendor Specific Information",
                                         "Advanced Error Reporting", "Access Control Services", "L1 PM Substates",
                                         "Latency Tolerance Reporting", "Device Serial Number", "SATA HBA",
                                         "PCI Advanced Features", "Vital Product Data", "PCI-X", "AGP version",
                                         "Virtual Channel", "Alternative Routing-ID", "Address Translation Service",
                                         "Page Request Interface", "Process Address Space ID", "Data Object Exchange",
                                         "Transaction Processing Hints", "Single Root I/O Virtualization",
                                         "Physical Resizable BAR", "Multicast", "Root Complex Event Collector",
                                         "Debug port", "Hot-plug", "Slot ID", "HyperTransport", "Enhanced Allocation", "Express",
                                         "Designated Vendor-Specific", "Root Complex Link",
                                         "Secondary PCI Express", "Downstream Port Containment",
                                         "Precision Time Measurement"};
    std::istringstream in(text);
    std::string line, out;
    bool under = false;   // inside a worded capability's lines
    while (std::getline(in, line)) {
        // A Resizable BAR that counts no BAR is worded in pcitable's own
        // words, a difference the manual lists.
        if (startsWith(line, "\t\t<error in resizable BAR: num_bars="))
            continue;
        bool keep;
        if (verbosity == 1) {
            keep = true;
        } else if (startsWith(line, "\tCapabilities: ")) {
            keep = true;
            size_t name = line.find("] ");
            under = false;
            for (const char *w : worded)
                under = under || (name != std::string::npos && line.compare(name + 2, std::strlen(w), w) == 0);
            // Extended ones that lspci marks <?> or names by number: no line under them.
            bool extended = line.find(" v") < name;
            under = under || (extended && line.compare(line.size() - 3, 3, "<?>") == 0) ||
                    line.find("] Extended Capability ID ") != std::string::npos;
        } else if (startsWith(line, "\t\t")) {
            keep = under;
        } else {
            under = false;
            keep = !startsWith(line, "\tKernel ");
            under = startsWith(line, "\tBridgeCtl");   // its second line
        }
        if (keep) out += line + "\n";
    }
    return out;
}

bool haveLspci() { return std::system("lspci --version >/dev/null 2>&1") == 0; }

void compareWithLspci(const std::string &path)
{
    PciIds ids = PciIds::load(PciIds::SystemPath);
    std::vector<Dumped> dump = readDump(path);
    ASSERT_FALSE(dump.empty());
    for (int verbosity : {1, 2}) {
        SCOPED_TRACE(verbosity);
        std::string ours;
        for (const Dumped &f : dump) ours += verboseText(f.fn, f.bytes.data(), f.bytes.size(), ids, verbosity);
        std::string theirs = fixture::commandOutput("lspci -F '" + path + "' -" + std::string(size_t(verbosity), 'v') + " 2>/dev/null");
        // Headings are compared only as separators: names come from the database either way.
        auto headings = [](std::string text) {
            std::string out;
            std::istringstream in(text);
            std::string line;
            while (std::getline(in, line)) out += (!line.empty() && line[0] != '\t' ? line.substr(0, 7) : line) + "\n";
            return out;
        };
        EXPECT_EQ(headings(kept(ours, verbosity)), headings(kept(theirs, verbosity)));
    }
}

}  // namespace

class DecodeAgainstLspci : public testing::TestWithParam<const char *> {};

TEST_P(DecodeAgainstLspci, CapabilityControlStatusAndMsixLinesEqualLspcis)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    compareWithLspci(fixturePath(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeAgainstLspci,
                         testing::Values("pcie-atheros-amd990.lspci", "pcie-intel7260.lspci", "qemu-virtio.lspci",
                                         "unknown-ids.lspci"));

namespace {

// Writes `bytes` as function `slot` of an lspci dump and compares with lspci -F.
void compareBytesWithLspci(const std::vector<uint8_t> &bytes, const std::string &slot = "01:00.0")
{
    // ctest runs each test as a process of its own, side by side.
    std::string path = testing::TempDir() + "decode-bytes-" + std::to_string(getpid()) + ".lspci";
    {
        std::ofstream out(path);
        out << slot << " Network controller: x\n";
        for (unsigned o = 0; o < bytes.size(); o += 16) {
            char row[80];
            int n = std::snprintf(row, sizeof row, o < 256 ? "%02x:" : "%03x:", o);
            for (unsigned i = 0; i < 16 && o + i < bytes.size(); ++i)
                n += std::snprintf(row + n, sizeof row - size_t(n), " %02x", bytes[o + i]);
            out << row << "\n";
        }
    }
    compareWithLspci(path);
    std::remove(path.c_str());
}

}  // namespace

// Every standard ID from 01 to 16 and every extended one from 0001 to 0034,
// and some HyperTransport types: lspci's name for each, or its number where
// lspci gives a number.
TEST(DecodeAgainstLspciAll, EveryCapabilityIdIsNamedAsLspciNamesIt)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    compareBytesWithLspci(function([](auto &b) {
        b[0x34] = 0x40;
        for (unsigned id = 1; id <= 0x16; ++id) {
            unsigned o = 0x40 + (id - 1) * 8;
            b[o] = uint8_t(id), b[o + 1] = uint8_t(id < 0x16 ? o + 8 : 0xF0);
        }
        b[0x44] = 0x0F;   // SATA: in configuration space
        b[0xF0] = 0x08, b[0xF1] = 0xF4, b[0xF2] = 0x03, b[0xF3] = 0xA8;   // HyperTransport MSI mapping
        b[0xF4] = 0x08, b[0xF5] = 0xF8, b[0xF7] = 0xD0;                    // #1a
        b[0xF8] = 0x08, b[0xFB] = 0x20;                                    // Host or Secondary Interface
        for (unsigned id = 1; id <= 0x34; ++id) ext(b, 0x100 + (id - 1) * 0x40, id, id < 0x34 ? 0x100 + id * 0x40 : 0);
    }));
}

// Where lspci has words for a list that stops, or a rule for what it shows,
// the text has the same.
TEST(DecodeAgainstLspciAll, StoppedListsReadAsLspciReadsThem)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    auto express = [](std::vector<uint8_t> &b) { b[0x34] = 0x40, b[0x40] = 0x10, b[0x42] = 0x02; };
    const std::pair<const char *, std::vector<uint8_t>> cases[] = {
        {"loop of two",
         function([](auto &b) { b[0x34] = 0x40, b[0x40] = 0x01, b[0x41] = 0x50, b[0x50] = 0x05, b[0x51] = 0x40; }, 256)},
        {"every dword, then back", function(
                                       [](auto &b) {
                                           b[0x34] = 0x40;
                                           for (unsigned o = 0x40; o < 0x100; o += 4)
                                               b[o] = 0x09, b[o + 1] = uint8_t(o + 4 < 0x100 ? o + 4 : 0x40);
                                       },
                                       256)},
        {"pointer past 128 bytes", function([](auto &b) { b[0x34] = 0x40, b[0x40] = 0x01, b[0x41] = 0x90; }, 128)},
        {"64 bytes", function([](auto &b) { b[0x34] = 0x40; }, 64)},
        {"header type 7F", function([](auto &b) { b[0x0E] = 0x7F, b[0x34] = 0x40, b[0x40] = 0x01; }, 256)},
        {"extended loop", function([&](auto &b) { express(b), ext(b, 0x100, 0x01, 0x200), ext(b, 0x200, 0x03, 0x100); })},
        {"extended: backwards, then all ones", function([&](auto &b) {
             express(b), ext(b, 0x100, 0x01, 0x200), ext(b, 0x200, 0x03, 0x150), ext(b, 0x150, 0x18, 0x300);
             put32(b, 0x300, 0xFFFFFFFF);
         })},
        {"extended below 100", function([&](auto &b) { express(b), ext(b, 0x100, 0x01, 0x080); })},
        {"extended space of a function that is not PCI Express", function([](auto &b) { ext(b, 0x100, 0x01, 0); })},
        {"extended space of a PCI-X function",
         function([](auto &b) { b[0x34] = 0x40, b[0x40] = 0x07, ext(b, 0x100, 0x01, 0); })},
        {"a Null capability and one lspci names by number: no lines under either", function([](auto &b) {
             b[0x34] = 0x40, b[0x40] = 0x00, b[0x41] = 0x50, put32(b, 0x44, 0x44332211);
             b[0x50] = 0x15, b[0x51] = 0x60, put32(b, 0x54, 0x44332211), b[0x60] = 0x05;
         }, 256)},
        {"an ID of ff breaks the list after PCI Express; the extended list still read", function([&](auto &b) {
             express(b), b[0x41] = 0x50, b[0x50] = 0xFF, b[0x51] = 0x60, b[0x60] = 0x05, ext(b, 0x100, 0x03, 0);
         })},
        {"an ID of ff before PCI Express hides it and the extended list", function([&](auto &b) {
             b[0x34] = 0x50, b[0x50] = 0xFF, b[0x51] = 0x40, b[0x40] = 0x10, b[0x42] = 0x02, ext(b, 0x100, 0x03, 0);
         })},
        {"MSI at the end of 256 bytes, 64-bit and maskable: the mask past the end unworded", function([](auto &b) {
             b[0x34] = 0xF0, b[0xF0] = 0x05, b[0xF2] = 0x80, b[0xF3] = 0x01, put32(b, 0xF4, 0xFEE00000), b[0xFC] = 0x21;
         }, 256)},
        {"MSI at the end of 256 bytes, 32-bit: its address and data past the end unworded",
         function([](auto &b) { b[0x34] = 0xF8, b[0xF8] = 0x05, b[0xFB] = 0x01, put32(b, 0xFC, 0xFEE00000); }, 256)},
        {"AER in a dump cut short before its header log: no lines under it", function([&](auto &b) {
             express(b), ext(b, 0x100, 0x01, 0);
             for (unsigned o = 0x104; o < 0x120; ++o) b[o] = 0x11;
         }, 0x120)},
        {"AER of a root port cut short before its root registers", function([&](auto &b) {
             express(b), b[0x42] = 0x42, b[0x0E] = 0x01, b[0x0B] = 0x06, b[0x0A] = 0x04, ext(b, 0x100, 0x01, 0);
             for (unsigned o = 0x104; o < 0x130; ++o) b[o] = 0x11;
         }, 0x130)},
        {"HyperTransport revision 5.25", function([](auto &b) { b[0x34] = 0x40, b[0x40] = 0x08, b[0x42] = 0xB9, b[0x43] = 0x88; }, 256)},
        {"HyperTransport link blocks that end past the bytes", function([](auto &b) {
             b[0x34] = 0xD0, b[0xD0] = 0x08, b[0xD1] = 0xEC, b[0xD3] = 0x20;   // host: 18 bytes fit
             b[0xEC] = 0x08, b[0xED] = 0xE8, b[0xEF] = 0x20;                   // host: 18 bytes do not
             b[0xE8] = 0x08, b[0xE9] = 0x00;                                   // slave: 1c bytes do not
         }, 256)},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        compareBytesWithLspci(bytes);
    }
}

// The header's lines, one made-up function for each way lspci words them:
// the Flags line's bits, BIST, regions and the expansion ROM in each form,
// a bridge's subsystem, CardBus windows, classes that do not fit the header,
// a list pointer that 64 bytes cannot hold or that is zero, a null extended
// header, a function that is all ones.
TEST(DecodeAgainstLspciAll, HeaderLinesReadAsLspciReadsThem)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    auto bridge = [](std::vector<uint8_t> &b, uint8_t type) { b[0x0B] = 0x06, b[0x0A] = type == 1 ? 0x04 : 0x07, b[0x0E] = type; };
    const std::pair<const char *, std::vector<uint8_t>> cases[] = {
        {"Flags: fast back-to-back from Command, stepping, VGA palette snoop",
         function([](auto &b) { b[0x04] = 0xA4, b[0x05] = 0x02, b[0x06] = 0xE0, b[0x0D] = 0x20, b[0x3C] = 11; }, 64)},
        {"Flags: fast back-to-back in Status only",
         function([](auto &b) { b[0x06] = 0x80; }, 64)},
        {"BIST result", function([](auto &b) { b[0x0F] = 0x8A, b[0x3C] = 5, b[0x3D] = 1; }, 64)},
        {"BIST running", function([](auto &b) { b[0x0F] = 0xC3; }, 64)},
        {"regions assigned, unassigned, 64-bit, low-1M, type 3; ROM enabled", function([](auto &b) {
             b[0x04] = 0x03;
             put32(b, 0x10, 0x0000000C), put32(b, 0x14, 0x00000001);   // 64-bit at 0, an upper half that reads as I/O
             put32(b, 0x18, 0xFE000004), put32(b, 0x1C, 0x00000040);   // a 64-bit region above 4G
             put32(b, 0x20, 0x00001002), put32(b, 0x24, 0x00000006), put32(b, 0x30, 0xFD000001);
         }, 64)},
        {"regions and ROM disabled by Command", function([](auto &b) {
             put32(b, 0x10, 0xFE000000), put32(b, 0x14, 0x0000E001), put32(b, 0x18, 0x00000001);
             put32(b, 0x1C, 0x00000008), put32(b, 0x30, 0xFD000001);
         }, 64)},
        {"ROM disabled", function([](auto &b) { b[0x04] = 0x03, put32(b, 0x30, 0xFD000000); }, 64)},
        {"ROM unassigned", function([](auto &b) { put32(b, 0x30, 0x00000001); }, 64)},
        {"ROM all ones, a 64-bit region in the last slot",
         function([](auto &b) { b[0x04] = 0x02, put32(b, 0x30, 0xFFFFFFFF), put32(b, 0x24, 0xFE000004); }, 64)},
        {"a bridge's subsystem in its capability, its ROM", function([&](auto &b) {
             bridge(b, 1), b[0x34] = 0x40, b[0x40] = 0x0D, put32(b, 0x44, 0x00011D0F), put32(b, 0x38, 0xFD000000);
         }, 256)},
        {"a subsystem vendor of ffff names nothing", function([](auto &b) { put32(b, 0x2C, 0x1234FFFF); }, 64)},
        {"a CardBus bridge's windows and legacy ports", function([&](auto &b) {
             bridge(b, 2), b[0x04] = 0x07, b[0x3C] = 5, b[0x3D] = 3;
             put32(b, 0x1C, 0xA0000123), put32(b, 0x20, 0xA0FFF000), put32(b, 0x2C, 0x1234E001), put32(b, 0x30, 0x1234E0FF);
             put32(b, 0x34, 0x00001000), put32(b, 0x38, 0x000010FF), b[0x3E] = 0x80, b[0x3F] = 0x05;
             put32(b, 0x40, 0x00011D0F), put32(b, 0x44, 0x00000001);
         }, 256)},
        {"a CardBus bridge of 64 bytes, its windows disabled", function([&](auto &b) { bridge(b, 2); }, 64)},
        {"a CardBus bridge: windows that end below their start, a 16-bit I/O base's low bits, SERR", function([&](auto &b) {
             bridge(b, 2), b[0x04] = 0x05, b[0x16] = 0x00, b[0x17] = 0x72;
             put32(b, 0x1C, 0x88000000), put32(b, 0x20, 0x8BFFF000), put32(b, 0x24, 0xA8000000), put32(b, 0x28, 0x93FFF000);
             put32(b, 0x2C, 0x00004266), put32(b, 0x30, 0x0000E4FF), put32(b, 0x34, 0x000040FC), put32(b, 0x38, 0x00004000);
             b[0x3E] = 0xC0, b[0x3F] = 0x05, put32(b, 0x40, 0x00011D0F), put32(b, 0x44, 0x00EC0001);
         }, 256)},
        {"class 7804 with header type 1 and a subsystem capability", function([&](auto &b) {
             bridge(b, 1), b[0x0B] = 0x78, b[0x34] = 0x40, b[0x40] = 0x0D, put32(b, 0x44, 0x874910B5);
         }, 256)},
        {"class 0604 with header type 0", function([](auto &b) { b[0x0B] = 0x06, b[0x0A] = 0x04; }, 64)},
        {"class 0000 with header type 1", function([](auto &b) { b[0x0E] = 0x01; }, 64)},
        {"Cap+ with a zero pointer, 64 bytes", function([](auto &) {}, 64)},
        {"Cap+ with a pointer past 64 bytes", function([](auto &b) { b[0x34] = 0x40; }, 64)},
        {"an interrupt pin past D whose letter is a NUL byte", function([](auto &b) { b[0x3C] = 11, b[0x3D] = 0xC0; }, 64)},
        {"header type 03 with an IRQ", function([](auto &b) { b[0x0E] = 0x03, b[0x3C] = 5, b[0x3D] = 1; }, 64)},
        {"all ones", function([](auto &b) { std::fill(b.begin(), b.end(), 0xFF); }, 256)},
        {"a null extended header with a next pointer", function([](auto &b) {
             b[0x34] = 0x40, b[0x40] = 0x10, b[0x42] = 0x02, put32(b, 0x100, 0x14000000), ext(b, 0x140, 0x03, 0);
         })},
        {"a null extended header with a version", function([](auto &b) {
             b[0x34] = 0x40, b[0x40] = 0x10, b[0x42] = 0x02, put32(b, 0x100, 0x00010000);
         })},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        compareBytesWithLspci(bytes);
    }
}

// A capability whose registers run past the end of 256 bytes: lspci words
// only the parts all of whose bytes are there, and so does the text.
TEST(DecodeAgainstLspciAll, CapabilitiesCutShortByTheEndOfTheBytesReadAsLspciReadsThem)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    struct Case {
        const char *what;
        uint8_t id, offset, flags0, flags1;
        bool bridge;
    };
    const Case cases[] = {
        {"Power Management: its status past the end", 0x01, 0xFC, 0x03, 0x00, false},
        {"AGP: its status and command past the end", 0x02, 0xF8, 0x30, 0x00, false},
        {"PCI-X device: its status past the end", 0x07, 0xFC, 0x00, 0x00, false},
        {"PCI-X bridge: its split transaction control past the end", 0x07, 0xF4, 0x00, 0x00, true},
        {"Express endpoint v1: its link past the end", 0x10, 0xF0, 0x01, 0x00, false},
        {"Express endpoint v2: its second set past the end", 0x10, 0xD0, 0x02, 0x00, false},
        {"Express root port v1 without a slot: its root registers past the end", 0x10, 0xE0, 0x41, 0x00, true},
        {"Express root port v2 with a slot: its second set past the end", 0x10, 0xC8, 0x42, 0x01, true},
        {"Express downstream port v1 with a slot: its slot past the end", 0x10, 0xE8, 0x61, 0x01, true},
        {"MSI-X: its table and PBA past the end", 0x11, 0xF8, 0x07, 0x80, false},
        {"SATA: its BAR past the end", 0x12, 0xFC, 0x10, 0x00, false},
        {"Advanced Features: its control past the end", 0x13, 0xFC, 0x06, 0x03, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        compareBytesWithLspci(function([&](auto &b) {
            if (c.bridge) b[0x0E] = 0x01, b[0x0B] = 0x06, b[0x0A] = 0x04;
            for (unsigned o = 0x40; o < 0x100; ++o) b[o] = 0x11;
            b[0x34] = c.offset, b[c.offset] = c.id, b[c.offset + 1] = 0, b[c.offset + 2] = c.flags0, b[c.offset + 3] = c.flags1;
        }, 256));
    }
}

// An IDE interface's prog-if that the database does not name is spelled out
// from its mode bits on the heading, as lspci spells it; one it names keeps
// the name, and one with other bits set stays a number.
TEST(DecodeAgainstLspciAll, IdeProgIfNamedOnTheHeadingAsLspciNamesIt)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    PciIds ids = PciIds::load(PciIds::SystemPath);
    std::string path = testing::TempDir() + "decode-progif-" + std::to_string(getpid()) + ".lspci";
    for (unsigned progIf : {0x01u, 0x06u, 0x82u, 0x8Au, 0x8Bu, 0x8Fu, 0x90u}) {
        SCOPED_TRACE(progIf);
        std::vector<uint8_t> b = function([&](auto &f) { f[0x09] = uint8_t(progIf), f[0x0A] = 0x01, f[0x0B] = 0x01; }, 64);
        {
            std::ofstream out(path);
            out << "00:1f.1 IDE interface: x\n";
            for (unsigned o = 0; o < b.size(); o += 16) {
                out << std::hex << std::setw(2) << std::setfill('0') << o << ":";
                for (unsigned i = 0; i < 16; ++i) out << " " << std::setw(2) << unsigned(b[o + i]);
                out << "\n";
            }
        }
        std::vector<Dumped> dump = readDump(path);
        ASSERT_EQ(dump.size(), 1u);
        std::string ours = verboseText(dump[0].fn, dump[0].bytes.data(), dump[0].bytes.size(), ids, 1);
        std::string theirs = fixture::commandOutput("lspci -F '" + path + "' -v 2>/dev/null");
        EXPECT_EQ(ours.substr(0, ours.find('\n')), theirs.substr(0, theirs.find('\n')));
    }
    std::remove(path.c_str());
}

// Functions whose registers hold arbitrary bits (a fixed pseudo-random
// sequence), as every PCI Express device/port type, with and without a slot,
// in versions 1 and 2, with a memory BAR (which adds atomic completer sizes
// to any type) or a 64-bit one in the last slot (which has no address and
// adds none): every worded line the same.
TEST(DecodeAgainstLspciAll, ArbitraryRegisterBitsReadAsLspciReadsThem)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245 + 12345, uint8_t(seed >> 16); };
    for (unsigned type : {0u, 1u, 2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) {
        for (unsigned version : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " v" << version);
            compareBytesWithLspci(function([&](auto &b) {
                if (type >= 4 && type <= 8) b[0x0E] = 0x01, b[0x0B] = 0x06, b[0x0A] = 0x04;
                bool bridge = type >= 4 && type <= 8;
                if (type % 2 == 0) put32(b, 0x10, 0xFE000000);
                else put32(b, bridge ? 0x14 : 0x24, 0xFE000004);
                for (unsigned o = 0x42; o < 0x48; ++o) b[o] = next();
                b[0x34] = 0x40, b[0x40] = 0x01, b[0x41] = 0x48, b[0x42] = uint8_t((b[0x42] & 0xF8) | 3);
                for (unsigned o = 0x4C; o < 0x88; ++o) b[o] = next();
                b[0x48] = 0x10, b[0x4A] = uint8_t(version | type << 4), b[0x4B] = uint8_t(next() & 0x3F);
                const unsigned layout[][3] = {{0x01, 0x100, 0x48}, {0x0D, 0x150, 8},    {0x1E, 0x160, 16},
                                              {0x18, 0x180, 8},    {0x03, 0x190, 12},   {0x0B, 0x1A0, 16},
                                              {0x1D, 0x1B0, 0x44}, {0x1F, 0x200, 12},   {0x25, 0x210, 12},
                                              {0x26, 0x220, 0x40}, {0x27, 0x260, 0x88}, {0x2A, 0x2F0, 0x40}};
                for (size_t i = 0; i < std::size(layout); ++i) {
                    for (unsigned o = layout[i][1] + 4; o < layout[i][1] + layout[i][2]; ++o) b[o] = next();
                    ext(b, layout[i][1], layout[i][0], i + 1 < std::size(layout) ? layout[i + 1][1] : 0);
                }
            }));
        }
    }
}

// Links as the ports and endpoints of real machines have them: trained at
// what they can, below it (downgraded) and above it, and the registers of
// an endpoint that is not function 0 (lspci words its second link registers
// for function 0 only).
TEST(DecodeAgainstLspciAll, ExpressLinksReadAsLspciReadsThem)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    struct Case {
        const char *what;
        unsigned type, slot;
        const char *where;
        uint32_t lnkCap, lnkSta, lnkCap2, lnkCtl2, lnkSta2;
    };
    const Case cases[] = {
        {"root port, Gen4 x16, trained", 4, 1, "00:01.0", 0x0047A044, 0x7044, 0x0000001E, 0x0004, 0x001E},
        {"downstream port with DRS", 6, 1, "01:00.0", 0x0047A043, 0x2023, 0x8000000E, 0x0043, 0x9000},
        {"upstream port, downgraded", 5, 0, "01:00.0", 0x00477C83, 0x1012, 0x0000000E, 0x0003, 0x0000},
        {"endpoint, downgraded width", 0, 0, "01:00.0", 0x00415C83, 0x1023, 0x0000000E, 0x0003, 0x0001},
        {"endpoint, second function", 0, 0, "01:00.1", 0x00415C83, 0x1023, 0x0000000E, 0x0003, 0x0001},
        {"legacy endpoint, overdriven", 1, 0, "01:00.0", 0x00000C12, 0x0013, 0x00000002, 0x0001, 0x0000},
        {"PCI/PCI-X to PCI Express bridge", 8, 1, "01:00.0", 0x00000C11, 0x0011, 0x00000002, 0x0001, 0x0000},
        {"PCI Express to PCI/PCI-X bridge", 7, 0, "01:00.0", 0x00000C11, 0x0011, 0x00000002, 0x0001, 0x0000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto lay = [&](std::vector<uint8_t> &b) {
            if (c.type >= 4 && c.type <= 8) b[0x0E] = 0x01, b[0x0B] = 0x06, b[0x0A] = 0x04;
            b[0x34] = 0x40, b[0x40] = 0x10, b[0x42] = uint8_t(0x02 | c.type << 4), b[0x43] = uint8_t(c.slot);
            put32(b, 0x44, 0x10008FC2), put32(b, 0x4C, c.lnkCap), b[0x52] = uint8_t(c.lnkSta),
                b[0x53] = uint8_t(c.lnkSta >> 8);
            // A downstream port's slot at the top power value, the others' at 6.4W.
            put32(b, 0x54, c.type == 6 ? 0x00107FE0 : 0x0014A060), put32(b, 0x64, 0x0073391F), put32(b, 0x6C, c.lnkCap2);
            b[0x70] = uint8_t(c.lnkCtl2), b[0x72] = uint8_t(c.lnkSta2), b[0x73] = uint8_t(c.lnkSta2 >> 8);
        };
        compareBytesWithLspci(function(lay), c.where);
    }
}

// Each capability family whose lines are lspci's, its registers holding
// arbitrary bits, as an endpoint and as a root port: every line the same.
TEST(DecodeAgainstLspciAll, CapabilityFamiliesWithArbitraryBitsReadAsLspciReadsThem)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    uint32_t seed = 4242;
    auto next = [&] { return seed = seed * 1103515245 + 12345, uint8_t(seed >> 16); };
    struct Family {
        const char *what;
        unsigned id, length;   // capability ID (extended where length > 0x40), bytes with arbitrary bits
        bool extended;
    };
    const Family families[] = {
        {"PCI-X", 0x07, 0x10, false}, {"Advanced Features", 0x13, 0x06, false}, {"VPD", 0x03, 0x08, false},
        {"AGP", 0x02, 0x0C, false}, {"Debug port", 0x0A, 0x04, false}, {"Slot ID", 0x04, 0x04, false},
        {"Virtual Channel", 0x02, 0x30, true}, {"Virtual Channel 9", 0x09, 0x30, true}, {"ARI", 0x0E, 0x08, true},
        {"ATS", 0x0F, 0x08, true}, {"PRI", 0x13, 0x10, true}, {"PASID", 0x1B, 0x08, true},
        {"DOE", 0x2E, 0x18, true}, {"TPH", 0x17, 0x0C, true}, {"SR-IOV", 0x10, 0x40, true},
        {"Resizable BAR", 0x15, 0x10, true}, {"Multicast", 0x12, 0x30, true}, {"RCEC", 0x07, 0x0C, true},
        {"HyperTransport slave", 0x08, 0x1C, false}, {"HyperTransport host", 0x08, 0x18, false},
        {"HyperTransport MSI mapping", 0x08, 0x0C, false}, {"Enhanced Allocation", 0x14, 0x40, false},
        {"CXL function map", 0x23, 0x2C, true}, {"CXL port flush", 0x23, 0x10, true},
        {"Root Complex Link", 0x05, 0x40, true}, {"CXL device flush", 0x23, 0x14, true}, {"CXL flex bus", 0x23, 0x20, true}, {"CXL unknown", 0x23, 0x18, true},
        {"CXL register locator", 0x23, 0x24, true}, {"Virtual Resizable BAR", 0x24, 0x10, true},
        {"Secondary PCI Express", 0x19, 0x0C, true},
    };
    // The DVSEC ID of each CXL family.
    auto cxlId = [](unsigned length) { return length == 0x2C ? 2 : length == 0x10 ? 4 : length == 0x14 ? 5 : length == 0x20 ? 7 : length == 0x24 ? 8 : 6; };
    for (const Family &f : families)
        for (unsigned type : {0u, 4u, 1u})
            for (int round = 0; round < 3; ++round) {
                // Multicast's lines follow the type further: a legacy endpoint is neither.
                if (type == 1 && !(f.extended && f.id == 0x12)) continue;
                SCOPED_TRACE(std::string(f.what) + " type " + std::to_string(type) + " round " + std::to_string(round));
                compareBytesWithLspci(function([&](auto &b) {
                    b[0x34] = 0x40, b[0x40] = 0x10, b[0x42] = uint8_t(0x02 | type << 4);   // PCI Express
                    if (f.extended) {
                        for (unsigned o = 4; o < f.length; ++o) b[0x100 + o] = next();
                        // A Resizable BAR counts one to six BARs.
                        if (f.id == 0x15 || f.id == 0x24) b[0x108] = uint8_t((b[0x108] & 0x1F) | (1 + round) << 5);
                        // Root Complex Link: one or two links, or more than the space holds.
                        if (f.id == 0x05) b[0x105] = uint8_t(round == 2 ? 0xF0 : 1 + round);
                        // CXL: its vendor and ID; flex bus at revision 0, which lspci does not word.
                        if (f.id == 0x23) {
                            b[0x104] = 0x98, b[0x105] = 0x1E, b[0x108] = uint8_t(cxlId(f.length)), b[0x109] = 0;
                            // Its length, long enough for its registers (lspci fails on a shorter function map).
                            b[0x106] = uint8_t((b[0x106] & 0x0F) | (f.length & 0xF) << 4), b[0x107] = uint8_t(f.length >> 4);
                            if (f.length == 0x20) b[0x106] &= 0xF0;
                        }
                        ext(b, 0x100, f.id, 0);
                        // SR-IOV: 64-bit BARs below 4G and BARs of flags alone.
                        if (f.id == 0x10 && round == 0)
                            put32(b, 0x124, 0xB1A8000C), put32(b, 0x128, 0), put32(b, 0x12C, 1), put32(b, 0x130, 0),
                                put32(b, 0x134, 4), put32(b, 0x138, 0);
                        // RCEC: bus numbers from version 2; no device and no bus, then arbitrary.
                        if (f.id == 0x07) b[0x102] = uint8_t(round == 2 ? 1 : 2);
                        if (f.id == 0x07 && round == 0) put32(b, 0x104, 0), put32(b, 0x108, 0x0000FF00);
                    } else {
                        b[0x41] = 0x80, b[0x80] = uint8_t(f.id);
                        for (unsigned o = 2; o < f.length; ++o) b[0x80 + o] = next();
                        // HyperTransport: the block's kind, and revisions before 1.02, between and after.
                        static const uint8_t revisions[] = {0x01, 0x13, 0x60};
                        if (f.id == 0x08 && f.length == 0x1C) b[0x83] &= 0x1F, b[0x8C] = revisions[round];
                        if (f.id == 0x08 && f.length == 0x18) b[0x83] = uint8_t((b[0x83] & 0x1F) | 0x20), b[0x88] = revisions[round];
                        if (f.id == 0x08 && f.length == 0x0C) b[0x83] = 0xA8, b[0x82] &= uint8_t(round ? 0xFD : 0xFF);
                        // Enhanced Allocation: one to three entries of four dwords (lspci fails on
                        // one too short for its 64-bit halves).
                        if (f.id == 0x14) {
                            b[0x82] = uint8_t(1 + round);
                            for (unsigned e = 0x84; e < 0xC0; e += 20) b[e] = uint8_t((b[e] & 0xF8) | 4);
                        }
                    }
                }));
            }
}

// Bridges whose windows and control registers hold arbitrary bits, and
// windows of each kind enabled and disabled.
TEST(DecodeAgainstLspciAll, BridgeWindowsReadAsLspciReadsThem)
{
    if (!haveLspci()) GTEST_SKIP() << "lspci is not installed";
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245 + 12345, uint8_t(seed >> 16); };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        compareBytesWithLspci(function([&](auto &b) {
            b[0x06] = 0, b[0x0E] = 0x01, b[0x0B] = 0x06, b[0x0A] = 0x04;
            for (unsigned o = 0x18; o < 0x40; ++o) b[o] = next();
            if (i % 3 == 0) b[0x1C] = uint8_t(i % 2), b[0x1D] = uint8_t(0xF0 | (i % 2));   // I/O, 16- and 32-bit
            if (i % 3 == 1) b[0x20] = 0x00, b[0x21] = 0x10, b[0x22] = 0x00, b[0x23] = 0x20;  // memory
            if (i % 4 == 0) b[0x24] = uint8_t((b[0x24] & 0xF0) | 1), b[0x26] = uint8_t((b[0x26] & 0xF0) | 1);
            if (i % 4 == 2) b[0x24] = 0xF0, b[0x25] = 0xFF, b[0x26] = 0x00, b[0x27] = 0x00;  // disabled
        }, 256));
    }
}

// ---------------------------------------------------------------------------
// The tables themselves against the kernel's list of the same facts.

// Enhanced Allocation's entries are walked, not tabled: their offsets and
// masks as decoded for an endpoint and a bridge.
TEST(DecodeTables, EnhancedAllocationEntriesEqualLinuxPciRegs)
{
    for (bool bridge : {false, true}) {
        SCOPED_TRACE(bridge);
        std::vector<uint8_t> b = function([&](auto &f) {
            if (bridge) f[0x0E] = 1;
            f[0x34] = 0x40, f[0x40] = PCI_CAP_ID_EA, f[0x42] = 1;
            f[0x40 + (bridge ? PCI_EA_FIRST_ENT_BRIDGE : PCI_EA_FIRST_ENT)] = 2;   // two dwords: base and maximum offset
        }, 256);
        DecodedFunction d = decodeFunction(b.data(), b.size());
        const unsigned entry = 0x40 + (bridge ? PCI_EA_FIRST_ENT_BRIDGE : PCI_EA_FIRST_ENT);
        auto mask = [&](unsigned offset, const std::string &reg, const std::string &field) -> uint32_t {
            RegisterAt at = registerAt(d, offset);
            if (!at.reg || at.reg->name != reg || at.reg->offset != offset) return 0;
            for (const DecodedField &f : at.reg->fields)
                if (f.name == field) return f.mask;
            return 0;
        };
        EXPECT_EQ(mask(entry, "Entry 0 Header", "EntrySize"), uint32_t(PCI_EA_ES));
        EXPECT_EQ(mask(entry, "Entry 0 Header", "BEI"), uint32_t(PCI_EA_BEI));
        EXPECT_EQ(mask(entry, "Entry 0 Header", "PrimaryProperties"), uint32_t(PCI_EA_PP));
        EXPECT_EQ(mask(entry, "Entry 0 Header", "SecondaryProperties"), uint32_t(PCI_EA_SP));
        EXPECT_EQ(mask(entry, "Entry 0 Header", "Writable"), uint32_t(PCI_EA_WRITABLE));
        EXPECT_EQ(mask(entry, "Entry 0 Header", "Enable"), uint32_t(PCI_EA_ENABLE));
        EXPECT_EQ(mask(entry + PCI_EA_BASE, "Entry 0 Base", "Base"), uint32_t(PCI_EA_FIELD_MASK));
        EXPECT_EQ(mask(entry + PCI_EA_BASE, "Entry 0 Base", "64bit"), uint32_t(PCI_EA_IS_64));
        EXPECT_EQ(mask(entry + PCI_EA_MAX_OFFSET, "Entry 0 MaxOffset", "MaxOffset"), uint32_t(PCI_EA_FIELD_MASK));
        EXPECT_EQ(mask(0x42, "Num Entries", "NumEntries"), uint32_t(PCI_EA_NUM_ENT_MASK));
        if (bridge) {
            EXPECT_EQ(mask(0x44, "Fixed Bus Numbers", "secondary"), uint32_t(PCI_EA_SEC_BUS_MASK));
            EXPECT_EQ(mask(0x44, "Fixed Bus Numbers", "subordinate"), uint32_t(PCI_EA_SUB_BUS_MASK));
        }
    }
}

TEST(DecodeTables, NumbersEqualLinuxPciRegs)
{
    struct Offset {
        const char *structure, *reg;
        int expected;
    };
    const Offset offsets[] = {
        {"Type 0 header", "Vendor ID", PCI_VENDOR_ID}, {"Type 0 header", "Device ID", PCI_DEVICE_ID},
        {"Type 0 header", "Command", PCI_COMMAND}, {"Type 0 header", "Status", PCI_STATUS},
        {"Type 0 header", "Revision ID", PCI_REVISION_ID}, {"Type 0 header", "Prog IF", PCI_CLASS_PROG},
        {"Type 0 header", "Subclass", PCI_CLASS_DEVICE}, {"Type 0 header", "Cache Line Size", PCI_CACHE_LINE_SIZE},
        {"Type 0 header", "Latency Timer", PCI_LATENCY_TIMER}, {"Type 0 header", "Header Type", PCI_HEADER_TYPE},
        {"Type 0 header", "BIST", PCI_BIST}, {"Type 0 header", "Base Address 0", PCI_BASE_ADDRESS_0},
        {"Type 0 header", "Base Address 1", PCI_BASE_ADDRESS_1}, {"Type 0 header", "Base Address 2", PCI_BASE_ADDRESS_2},
        {"Type 0 header", "Base Address 3", PCI_BASE_ADDRESS_3}, {"Type 0 header", "Base Address 4", PCI_BASE_ADDRESS_4},
        {"Type 0 header", "Base Address 5", PCI_BASE_ADDRESS_5}, {"Type 0 header", "CardBus CIS Pointer", PCI_CARDBUS_CIS},
        {"Type 0 header", "Subsystem Vendor ID", PCI_SUBSYSTEM_VENDOR_ID}, {"Type 0 header", "Subsystem ID", PCI_SUBSYSTEM_ID},
        {"Type 0 header", "Expansion ROM Base Address", PCI_ROM_ADDRESS},
        {"Type 0 header", "Capabilities Pointer", PCI_CAPABILITY_LIST},
        {"Type 0 header", "Interrupt Line", PCI_INTERRUPT_LINE}, {"Type 0 header", "Interrupt Pin", PCI_INTERRUPT_PIN},
        {"Type 0 header", "Min Grant", PCI_MIN_GNT}, {"Type 0 header", "Max Latency", PCI_MAX_LAT},
        {"Type 1 header", "Primary Bus Number", PCI_PRIMARY_BUS}, {"Type 1 header", "Secondary Bus Number", PCI_SECONDARY_BUS},
        {"Type 1 header", "Subordinate Bus Number", PCI_SUBORDINATE_BUS},
        {"Type 1 header", "Secondary Latency Timer", PCI_SEC_LATENCY_TIMER}, {"Type 1 header", "I/O Base", PCI_IO_BASE},
        {"Type 1 header", "I/O Limit", PCI_IO_LIMIT}, {"Type 1 header", "Secondary Status", PCI_SEC_STATUS},
        {"Type 1 header", "Memory Base", PCI_MEMORY_BASE}, {"Type 1 header", "Memory Limit", PCI_MEMORY_LIMIT},
        {"Type 1 header", "Prefetchable Memory Base", PCI_PREF_MEMORY_BASE},
        {"Type 1 header", "Prefetchable Memory Limit", PCI_PREF_MEMORY_LIMIT},
        {"Type 1 header", "Prefetchable Base Upper 32 Bits", PCI_PREF_BASE_UPPER32},
        {"Type 1 header", "Prefetchable Limit Upper 32 Bits", PCI_PREF_LIMIT_UPPER32},
        {"Type 1 header", "I/O Base Upper 16 Bits", PCI_IO_BASE_UPPER16},
        {"Type 1 header", "I/O Limit Upper 16 Bits", PCI_IO_LIMIT_UPPER16},
        {"Type 1 header", "Expansion ROM Base Address", PCI_ROM_ADDRESS1},
        {"Type 1 header", "Bridge Control", PCI_BRIDGE_CONTROL},
        {"Type 2 header", "Capabilities Pointer", PCI_CB_CAPABILITY_LIST},
        {"Type 2 header", "Secondary Status", PCI_CB_SEC_STATUS}, {"Type 2 header", "PCI Bus Number", PCI_CB_PRIMARY_BUS},
        {"Type 2 header", "CardBus Bus Number", PCI_CB_CARD_BUS},
        {"Type 2 header", "Subordinate Bus Number", PCI_CB_SUBORDINATE_BUS},
        {"Type 2 header", "CardBus Latency Timer", PCI_CB_LATENCY_TIMER},
        {"Type 2 header", "Memory Base 0", PCI_CB_MEMORY_BASE_0}, {"Type 2 header", "Memory Limit 0", PCI_CB_MEMORY_LIMIT_0},
        {"Type 2 header", "Memory Base 1", PCI_CB_MEMORY_BASE_1}, {"Type 2 header", "Memory Limit 1", PCI_CB_MEMORY_LIMIT_1},
        {"Type 2 header", "I/O Base 0", PCI_CB_IO_BASE_0}, {"Type 2 header", "I/O Limit 0", PCI_CB_IO_LIMIT_0},
        {"Type 2 header", "I/O Base 1", PCI_CB_IO_BASE_1}, {"Type 2 header", "I/O Limit 1", PCI_CB_IO_LIMIT_1},
        {"Type 2 header", "Bridge Control", PCI_CB_BRIDGE_CONTROL},
        {"Type 2 header", "Subsystem Vendor ID", PCI_CB_SUBSYSTEM_VENDOR_ID},
        {"Type 2 header", "Subsystem ID", PCI_CB_SUBSYSTEM_ID},
        {"Type 2 header", "16-bit Legacy Mode Base Address", PCI_CB_LEGACY_MODE_BASE},
        {"Power Management", "Power Management Capabilities", PCI_PM_PMC},
        {"Power Management", "Power Management Control/Status", PCI_PM_CTRL},
        {"Power Management", "Bridge Extensions", PCI_PM_PPB_EXTENSIONS}, {"Power Management", "Data", PCI_PM_DATA_REGISTER},
        {"MSI", "Message Control", PCI_MSI_FLAGS}, {"MSI", "Message Address", PCI_MSI_ADDRESS_LO},
        {"MSI", "Message Upper Address", PCI_MSI_ADDRESS_HI},
        {"MSI-X", "Message Control", PCI_MSIX_FLAGS}, {"MSI-X", "Table Offset/BIR", PCI_MSIX_TABLE},
        {"MSI-X", "PBA Offset/BIR", PCI_MSIX_PBA},
        {"Vendor Specific Information", "Length", PCI_CAP_FLAGS},
        {"Subsystem", "Subsystem Vendor ID", PCI_SSVID_VENDOR_ID}, {"Subsystem", "Subsystem ID", PCI_SSVID_DEVICE_ID},
        {"Express", "PCI Express Capabilities", PCI_EXP_FLAGS}, {"Express", "Device Capabilities", PCI_EXP_DEVCAP},
        {"Express", "Device Control", PCI_EXP_DEVCTL}, {"Express", "Device Status", PCI_EXP_DEVSTA},
        {"Express", "Link Capabilities", PCI_EXP_LNKCAP}, {"Express", "Link Control", PCI_EXP_LNKCTL},
        {"Express", "Link Status", PCI_EXP_LNKSTA}, {"Express", "Slot Capabilities", PCI_EXP_SLTCAP},
        {"Express", "Slot Control", PCI_EXP_SLTCTL}, {"Express", "Slot Status", PCI_EXP_SLTSTA},
        {"Express", "Root Control", PCI_EXP_RTCTL}, {"Express", "Root Capabilities", PCI_EXP_RTCAP},
        {"Express", "Root Status", PCI_EXP_RTSTA}, {"Express", "Device Capabilities 2", PCI_EXP_DEVCAP2},
        {"Express", "Device Control 2", PCI_EXP_DEVCTL2}, {"Express", "Device Status 2", PCI_EXP_DEVSTA2},
        {"Express", "Link Capabilities 2", PCI_EXP_LNKCAP2}, {"Express", "Link Control 2", PCI_EXP_LNKCTL2},
        {"Express", "Link Status 2", PCI_EXP_LNKSTA2}, {"Express", "Slot Capabilities 2", PCI_EXP_SLTCAP2},
        {"Express", "Slot Control 2", PCI_EXP_SLTCTL2}, {"Express", "Slot Status 2", PCI_EXP_SLTSTA2},
        {"Advanced Error Reporting", "Uncorrectable Error Status", PCI_ERR_UNCOR_STATUS},
        {"Advanced Error Reporting", "Uncorrectable Error Mask", PCI_ERR_UNCOR_MASK},
        {"Advanced Error Reporting", "Uncorrectable Error Severity", PCI_ERR_UNCOR_SEVER},
        {"Advanced Error Reporting", "Correctable Error Status", PCI_ERR_COR_STATUS},
        {"Advanced Error Reporting", "Correctable Error Mask", PCI_ERR_COR_MASK},
        {"Advanced Error Reporting", "Advanced Error Capabilities and Control", PCI_ERR_CAP},
        {"Advanced Error Reporting", "Header Log 0", PCI_ERR_HEADER_LOG},
        {"Advanced Error Reporting", "Root Error Command", PCI_ERR_ROOT_COMMAND},
        {"Advanced Error Reporting", "Root Error Status", PCI_ERR_ROOT_STATUS},
        {"Advanced Error Reporting", "Error Source Identification", PCI_ERR_ROOT_ERR_SRC},
        {"Latency Tolerance Reporting", "Max Snoop Latency", PCI_LTR_MAX_SNOOP_LAT},
        {"Latency Tolerance Reporting", "Max No-Snoop Latency", PCI_LTR_MAX_NOSNOOP_LAT},
        {"L1 PM Substates", "L1 PM Substates Capabilities", PCI_L1SS_CAP},
        {"L1 PM Substates", "L1 PM Substates Control 1", PCI_L1SS_CTL1},
        {"L1 PM Substates", "L1 PM Substates Control 2", PCI_L1SS_CTL2},
        {"Access Control Services", "ACS Capability", PCI_ACS_CAP},
        {"Access Control Services", "ACS Control", PCI_ACS_CTRL},
        {"Physical Resizable BAR", "Resizable BAR 0 Capability", PCI_REBAR_CAP},
        {"Physical Resizable BAR", "Resizable BAR 0 Control", PCI_REBAR_CTRL},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Capabilities", PCI_SRIOV_CAP},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Control", PCI_SRIOV_CTRL},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Status", PCI_SRIOV_STATUS},
        {"Single Root I/O Virtualization (SR-IOV)", "Initial VFs", PCI_SRIOV_INITIAL_VF},
        {"Single Root I/O Virtualization (SR-IOV)", "Total VFs", PCI_SRIOV_TOTAL_VF},
        {"Single Root I/O Virtualization (SR-IOV)", "Number of VFs", PCI_SRIOV_NUM_VF},
        {"Single Root I/O Virtualization (SR-IOV)", "Function Dependency Link", PCI_SRIOV_FUNC_LINK},
        {"Single Root I/O Virtualization (SR-IOV)", "First VF Offset", PCI_SRIOV_VF_OFFSET},
        {"Single Root I/O Virtualization (SR-IOV)", "VF Stride", PCI_SRIOV_VF_STRIDE},
        {"Single Root I/O Virtualization (SR-IOV)", "VF Device ID", PCI_SRIOV_VF_DID},
        {"Single Root I/O Virtualization (SR-IOV)", "Supported Page Sizes", PCI_SRIOV_SUP_PGSIZE},
        {"Single Root I/O Virtualization (SR-IOV)", "System Page Size", PCI_SRIOV_SYS_PGSIZE},
        {"Single Root I/O Virtualization (SR-IOV)", "VF Base Address 0", PCI_SRIOV_BAR},
        {"Single Root I/O Virtualization (SR-IOV)", "VF Migration State Array Offset", PCI_SRIOV_VFM},
        {"Vendor Specific Extended", "Vendor-Specific Header", PCI_VNDR_HEADER},
        {"Downstream Port Containment", "DPC Capability", PCI_EXP_DPC_CAP},
        {"Downstream Port Containment", "DPC Control", PCI_EXP_DPC_CTL},
        {"Downstream Port Containment", "DPC Status", PCI_EXP_DPC_STATUS},
        {"Downstream Port Containment", "DPC Error Source ID", PCI_EXP_DPC_SOURCE_ID},
        {"Downstream Port Containment", "RP PIO Status", PCI_EXP_DPC_RP_PIO_STATUS},
        {"Downstream Port Containment", "RP PIO Mask", PCI_EXP_DPC_RP_PIO_MASK},
        {"Downstream Port Containment", "RP PIO Severity", PCI_EXP_DPC_RP_PIO_SEVERITY},
        {"Downstream Port Containment", "RP PIO SysError", PCI_EXP_DPC_RP_PIO_SYSERROR},
        {"Downstream Port Containment", "RP PIO Exception", PCI_EXP_DPC_RP_PIO_EXCEPTION},
        {"Downstream Port Containment", "RP PIO Header Log 0", PCI_EXP_DPC_RP_PIO_HEADER_LOG},
        {"Downstream Port Containment", "RP PIO ImpSpec Log", PCI_EXP_DPC_RP_PIO_IMPSPEC_LOG},
        {"Downstream Port Containment", "RP PIO TLP Prefix Log 0", PCI_EXP_DPC_RP_PIO_TLPPREFIX_LOG},
        {"Precision Time Measurement", "PTM Capability", PCI_PTM_CAP},
        {"Precision Time Measurement", "PTM Control", PCI_PTM_CTRL},
        {"Data Link Feature", "Data Link Feature Capabilities", PCI_DLF_CAP},
        {"Physical Layer 16.0 GT/s", "Lane 0 Equalization Control", PCI_PL_16GT_LE_CTRL},
    };
    for (const Offset &o : offsets) EXPECT_EQ(tableOffset(o.structure, o.reg), o.expected) << o.structure << ": " << o.reg;

    // MSI's two layouts: where data, mask and pending bits sit in each.
    struct Layout {
        uint16_t control;
        const char *reg;
        unsigned expected;
    };
    const Layout layouts[] = {
        {0x000, "Message Data", PCI_MSI_DATA_32}, {0x100, "Mask Bits", PCI_MSI_MASK_32},
        {0x100, "Pending Bits", PCI_MSI_PENDING_32}, {0x080, "Message Data", PCI_MSI_DATA_64},
        {0x180, "Mask Bits", PCI_MSI_MASK_64}, {0x180, "Pending Bits", PCI_MSI_PENDING_64},
    };
    for (const Layout &l : layouts) {
        std::vector<uint8_t> b = function([&](auto &bytes) {
            bytes[0x34] = 0x40, bytes[0x40] = PCI_CAP_ID_MSI, bytes[0x42] = uint8_t(l.control), bytes[0x43] = uint8_t(l.control >> 8);
        }, 256);
        DecodedFunction d = decodeFunction(b.data(), b.size());
        ASSERT_EQ(d.structures.size(), 2u);
        bool found = false;
        for (const DecodedRegister &r : d.structures[1].registers)
            if (r.name == l.reg) {
                found = true;
                EXPECT_EQ(r.offset - 0x40, l.expected) << l.reg << " " << l.control;
            }
        EXPECT_TRUE(found) << l.reg << " " << l.control;
    }

    struct Mask {
        const char *structure, *reg, *field;
        uint32_t expected;
    };
    const Mask masks[] = {
        {"Type 0 header", "Command", "I/O", PCI_COMMAND_IO}, {"Type 0 header", "Command", "Mem", PCI_COMMAND_MEMORY},
        {"Type 0 header", "Command", "BusMaster", PCI_COMMAND_MASTER},
        {"Type 0 header", "Command", "SpecCycle", PCI_COMMAND_SPECIAL},
        {"Type 0 header", "Command", "MemWINV", PCI_COMMAND_INVALIDATE},
        {"Type 0 header", "Command", "VGASnoop", PCI_COMMAND_VGA_PALETTE},
        {"Type 0 header", "Command", "ParErr", PCI_COMMAND_PARITY}, {"Type 0 header", "Command", "Stepping", PCI_COMMAND_WAIT},
        {"Type 0 header", "Command", "SERR", PCI_COMMAND_SERR}, {"Type 0 header", "Command", "FastB2B", PCI_COMMAND_FAST_BACK},
        {"Type 0 header", "Command", "DisINTx", PCI_COMMAND_INTX_DISABLE},
        {"Type 0 header", "Status", "INTx", PCI_STATUS_INTERRUPT}, {"Type 0 header", "Status", "Cap", PCI_STATUS_CAP_LIST},
        {"Type 0 header", "Status", "66MHz", PCI_STATUS_66MHZ}, {"Type 0 header", "Status", "UDF", PCI_STATUS_UDF},
        {"Type 0 header", "Status", "FastB2B", PCI_STATUS_FAST_BACK}, {"Type 0 header", "Status", "ParErr", PCI_STATUS_PARITY},
        {"Type 0 header", "Status", "DEVSEL", PCI_STATUS_DEVSEL_MASK},
        {"Type 0 header", "Status", ">TAbort", PCI_STATUS_SIG_TARGET_ABORT},
        {"Type 0 header", "Status", "<TAbort", PCI_STATUS_REC_TARGET_ABORT},
        {"Type 0 header", "Status", "<MAbort", PCI_STATUS_REC_MASTER_ABORT},
        {"Type 0 header", "Status", ">SERR", PCI_STATUS_SIG_SYSTEM_ERROR},
        {"Type 0 header", "Status", "<PERR", PCI_STATUS_DETECTED_PARITY},
        {"Type 0 header", "Header Type", "Layout", PCI_HEADER_TYPE_MASK},
        {"Type 0 header", "BIST", "Capable", PCI_BIST_CAPABLE}, {"Type 0 header", "BIST", "Start", PCI_BIST_START},
        {"Type 0 header", "BIST", "Completion", PCI_BIST_CODE_MASK},
        {"Type 0 header", "Base Address 0", "I/O", PCI_BASE_ADDRESS_SPACE_IO},
        {"Type 0 header", "Base Address 0", "Type", PCI_BASE_ADDRESS_MEM_TYPE_MASK},
        {"Type 0 header", "Base Address 0", "Prefetchable", PCI_BASE_ADDRESS_MEM_PREFETCH},
        {"Type 0 header", "Expansion ROM Base Address", "Enable", PCI_ROM_ADDRESS_ENABLE},
        {"Type 0 header", "Expansion ROM Base Address", "Address", uint32_t(PCI_ROM_ADDRESS_MASK)},
        {"Type 1 header", "Bridge Control", "Parity", PCI_BRIDGE_CTL_PARITY},
        {"Type 1 header", "Bridge Control", "SERR", PCI_BRIDGE_CTL_SERR},
        {"Type 1 header", "Bridge Control", "VGA", PCI_BRIDGE_CTL_VGA},
        {"Type 1 header", "Bridge Control", "MAbort", PCI_BRIDGE_CTL_MASTER_ABORT},
        {"Type 1 header", "Bridge Control", ">Reset", PCI_BRIDGE_CTL_BUS_RESET},
        {"Type 1 header", "Bridge Control", "FastB2B", PCI_BRIDGE_CTL_FAST_BACK},
        {"Type 2 header", "Bridge Control", "Parity", PCI_CB_BRIDGE_CTL_PARITY},
        {"Type 2 header", "Bridge Control", "SERR", PCI_CB_BRIDGE_CTL_SERR},
        {"Type 2 header", "Bridge Control", "ISA", PCI_CB_BRIDGE_CTL_ISA},
        {"Type 2 header", "Bridge Control", "VGA", PCI_CB_BRIDGE_CTL_VGA},
        {"Type 2 header", "Bridge Control", "MAbort", PCI_CB_BRIDGE_CTL_MASTER_ABORT},
        {"Type 2 header", "Bridge Control", ">Reset", PCI_CB_BRIDGE_CTL_CB_RESET},
        {"Type 2 header", "Bridge Control", "16bInt", PCI_CB_BRIDGE_CTL_16BIT_INT},
        {"Type 2 header", "Bridge Control", "PostWrite", PCI_CB_BRIDGE_CTL_POST_WRITES},
        {"Power Management", "Power Management Capabilities", "Version", PCI_PM_CAP_VER_MASK},
        {"Power Management", "Power Management Capabilities", "PMEClk", PCI_PM_CAP_PME_CLOCK},
        {"Power Management", "Power Management Capabilities", "DSI", PCI_PM_CAP_DSI},
        {"Power Management", "Power Management Capabilities", "AuxCurrent", PCI_PM_CAP_AUX_POWER},
        {"Power Management", "Power Management Capabilities", "D1", PCI_PM_CAP_D1},
        {"Power Management", "Power Management Capabilities", "D2", PCI_PM_CAP_D2},
        {"Power Management", "Power Management Capabilities", "PME(D0)", PCI_PM_CAP_PME_D0},
        {"Power Management", "Power Management Capabilities", "PME(D1)", PCI_PM_CAP_PME_D1},
        {"Power Management", "Power Management Capabilities", "PME(D2)", PCI_PM_CAP_PME_D2},
        {"Power Management", "Power Management Capabilities", "PME(D3hot)", PCI_PM_CAP_PME_D3hot},
        {"Power Management", "Power Management Capabilities", "PME(D3cold)", PCI_PM_CAP_PME_D3cold},
        {"Power Management", "Power Management Control/Status", "", PCI_PM_CTRL_STATE_MASK},
        {"Power Management", "Power Management Control/Status", "NoSoftRst", PCI_PM_CTRL_NO_SOFT_RESET},
        {"Power Management", "Power Management Control/Status", "PME-Enable", PCI_PM_CTRL_PME_ENABLE},
        {"Power Management", "Power Management Control/Status", "DSel", PCI_PM_CTRL_DATA_SEL_MASK},
        {"Power Management", "Power Management Control/Status", "DScale", PCI_PM_CTRL_DATA_SCALE_MASK},
        {"Power Management", "Power Management Control/Status", "PME", PCI_PM_CTRL_PME_STATUS},
        {"Power Management", "Bridge Extensions", "B2/B3", PCI_PM_PPB_B2_B3},
        {"Power Management", "Bridge Extensions", "BPCC", PCI_PM_BPCC_ENABLE},
        {"MSI", "Message Control", "Enable", PCI_MSI_FLAGS_ENABLE},
        {"MSI", "Message Control", "MultipleMessageCapable", PCI_MSI_FLAGS_QMASK},
        {"MSI", "Message Control", "MultipleMessageEnable", PCI_MSI_FLAGS_QSIZE},
        {"MSI", "Message Control", "64bit", PCI_MSI_FLAGS_64BIT},
        {"MSI", "Message Control", "Maskable", PCI_MSI_FLAGS_MASKBIT},
        {"MSI-X", "Message Control", "Count", PCI_MSIX_FLAGS_QSIZE},
        {"MSI-X", "Message Control", "Masked", PCI_MSIX_FLAGS_MASKALL},
        {"MSI-X", "Message Control", "Enable", PCI_MSIX_FLAGS_ENABLE},
        {"MSI-X", "Table Offset/BIR", "BAR", PCI_MSIX_TABLE_BIR},
        {"MSI-X", "Table Offset/BIR", "offset", PCI_MSIX_TABLE_OFFSET},
        {"MSI-X", "PBA Offset/BIR", "BAR", PCI_MSIX_PBA_BIR},
        {"MSI-X", "PBA Offset/BIR", "offset", PCI_MSIX_PBA_OFFSET},
        {"Express", "PCI Express Capabilities", "Version", PCI_EXP_FLAGS_VERS},
        {"Express", "PCI Express Capabilities", "", PCI_EXP_FLAGS_TYPE},
        {"Express", "PCI Express Capabilities", "Slot", PCI_EXP_FLAGS_SLOT},
        {"Express", "PCI Express Capabilities", "MSI", PCI_EXP_FLAGS_IRQ},
        {"Express", "Device Capabilities", "MaxPayload", PCI_EXP_DEVCAP_PAYLOAD},
        {"Express", "Device Capabilities", "PhantFunc", PCI_EXP_DEVCAP_PHANTOM},
        {"Express", "Device Capabilities", "ExtTag", PCI_EXP_DEVCAP_EXT_TAG},
        {"Express", "Device Capabilities", "Latency L0s", PCI_EXP_DEVCAP_L0S},
        {"Express", "Device Capabilities", "L1", PCI_EXP_DEVCAP_L1},
        {"Express", "Device Capabilities", "AttnBtn", PCI_EXP_DEVCAP_ATN_BUT},
        {"Express", "Device Capabilities", "AttnInd", PCI_EXP_DEVCAP_ATN_IND},
        {"Express", "Device Capabilities", "PwrInd", PCI_EXP_DEVCAP_PWR_IND},
        {"Express", "Device Capabilities", "RBE", PCI_EXP_DEVCAP_RBER},
        {"Express", "Device Capabilities", "SlotPowerLimit", PCI_EXP_DEVCAP_PWR_VAL},
        {"Express", "Device Capabilities", "SlotPowerScale", PCI_EXP_DEVCAP_PWR_SCL},
        {"Express", "Device Capabilities", "FLReset", PCI_EXP_DEVCAP_FLR},
        {"Express", "Device Control", "CorrErr", PCI_EXP_DEVCTL_CERE},
        {"Express", "Device Control", "NonFatalErr", PCI_EXP_DEVCTL_NFERE},
        {"Express", "Device Control", "FatalErr", PCI_EXP_DEVCTL_FERE},
        {"Express", "Device Control", "UnsupReq", PCI_EXP_DEVCTL_URRE},
        {"Express", "Device Control", "RlxdOrd", PCI_EXP_DEVCTL_RELAX_EN},
        {"Express", "Device Control", "MaxPayload", PCI_EXP_DEVCTL_PAYLOAD},
        {"Express", "Device Control", "ExtTag", PCI_EXP_DEVCTL_EXT_TAG},
        {"Express", "Device Control", "PhantFunc", PCI_EXP_DEVCTL_PHANTOM},
        {"Express", "Device Control", "AuxPwr", PCI_EXP_DEVCTL_AUX_PME},
        {"Express", "Device Control", "NoSnoop", PCI_EXP_DEVCTL_NOSNOOP_EN},
        {"Express", "Device Control", "MaxReadReq", PCI_EXP_DEVCTL_READRQ},
        {"Express", "Device Control", "FLReset", PCI_EXP_DEVCTL_BCR_FLR},
        {"Express", "Device Status", "CorrErr", PCI_EXP_DEVSTA_CED},
        {"Express", "Device Status", "NonFatalErr", PCI_EXP_DEVSTA_NFED},
        {"Express", "Device Status", "FatalErr", PCI_EXP_DEVSTA_FED},
        {"Express", "Device Status", "UnsupReq", PCI_EXP_DEVSTA_URD},
        {"Express", "Device Status", "AuxPwr", PCI_EXP_DEVSTA_AUXPD},
        {"Express", "Device Status", "TransPend", PCI_EXP_DEVSTA_TRPND},
        {"Express", "Link Capabilities", "Speed", PCI_EXP_LNKCAP_SLS},
        {"Express", "Link Capabilities", "Width", PCI_EXP_LNKCAP_MLW},
        {"Express", "Link Capabilities", "ASPM", PCI_EXP_LNKCAP_ASPMS},
        {"Express", "Link Capabilities", "Exit Latency L0s", PCI_EXP_LNKCAP_L0SEL},
        {"Express", "Link Capabilities", "L1", PCI_EXP_LNKCAP_L1EL},
        {"Express", "Link Capabilities", "ClockPM", PCI_EXP_LNKCAP_CLKPM},
        {"Express", "Link Capabilities", "Surprise", PCI_EXP_LNKCAP_SDERC},
        {"Express", "Link Capabilities", "LLActRep", PCI_EXP_LNKCAP_DLLLARC},
        {"Express", "Link Capabilities", "BwNot", PCI_EXP_LNKCAP_LBNC},
        {"Express", "Link Capabilities", "Port", PCI_EXP_LNKCAP_PN},
        {"Express", "Link Control", "ASPM", PCI_EXP_LNKCTL_ASPMC},
        {"Express", "Link Control", "RCB", PCI_EXP_LNKCTL_RCB},
        {"Express", "Link Control", "Disabled", PCI_EXP_LNKCTL_LD},
        {"Express", "Link Control", "Retrain", PCI_EXP_LNKCTL_RL},
        {"Express", "Link Control", "CommClk", PCI_EXP_LNKCTL_CCC},
        {"Express", "Link Control", "ExtSynch", PCI_EXP_LNKCTL_ES},
        {"Express", "Link Control", "ClockPM", PCI_EXP_LNKCTL_CLKREQ_EN},
        {"Express", "Link Control", "AutWidDis", PCI_EXP_LNKCTL_HAWD},
        {"Express", "Link Control", "BWInt", PCI_EXP_LNKCTL_LBMIE},
        {"Express", "Link Control", "AutBWInt", PCI_EXP_LNKCTL_LABIE},
        {"Express", "Link Status", "Speed", PCI_EXP_LNKSTA_CLS},
        {"Express", "Link Status", "Width", PCI_EXP_LNKSTA_NLW},
        {"Express", "Link Status", "Train", PCI_EXP_LNKSTA_LT},
        {"Express", "Link Status", "SlotClk", PCI_EXP_LNKSTA_SLC},
        {"Express", "Link Status", "DLActive", PCI_EXP_LNKSTA_DLLLA},
        {"Express", "Link Status", "BWMgmt", PCI_EXP_LNKSTA_LBMS},
        {"Express", "Link Status", "ABWMgmt", PCI_EXP_LNKSTA_LABS},
        {"Express", "Slot Capabilities", "AttnBtn", PCI_EXP_SLTCAP_ABP},
        {"Express", "Slot Capabilities", "PwrCtrl", PCI_EXP_SLTCAP_PCP},
        {"Express", "Slot Capabilities", "MRL", PCI_EXP_SLTCAP_MRLSP},
        {"Express", "Slot Capabilities", "AttnInd", PCI_EXP_SLTCAP_AIP},
        {"Express", "Slot Capabilities", "PwrInd", PCI_EXP_SLTCAP_PIP},
        {"Express", "Slot Capabilities", "Surprise", PCI_EXP_SLTCAP_HPS},
        {"Express", "Slot Capabilities", "HotPlug", PCI_EXP_SLTCAP_HPC},
        {"Express", "Slot Capabilities", "PowerLimit", PCI_EXP_SLTCAP_SPLV},
        {"Express", "Slot Capabilities", "PowerScale", PCI_EXP_SLTCAP_SPLS},
        {"Express", "Slot Capabilities", "Interlock", PCI_EXP_SLTCAP_EIP},
        {"Express", "Slot Capabilities", "NoCompl", PCI_EXP_SLTCAP_NCCS},
        {"Express", "Slot Capabilities", "Slot", PCI_EXP_SLTCAP_PSN},
        {"Express", "Slot Control", "AttnBtn", PCI_EXP_SLTCTL_ABPE},
        {"Express", "Slot Control", "PwrFlt", PCI_EXP_SLTCTL_PFDE},
        {"Express", "Slot Control", "MRL", PCI_EXP_SLTCTL_MRLSCE},
        {"Express", "Slot Control", "PresDet", PCI_EXP_SLTCTL_PDCE},
        {"Express", "Slot Control", "CmdCplt", PCI_EXP_SLTCTL_CCIE},
        {"Express", "Slot Control", "HPIrq", PCI_EXP_SLTCTL_HPIE},
        {"Express", "Slot Control", "AttnInd", PCI_EXP_SLTCTL_AIC},
        {"Express", "Slot Control", "PwrInd", PCI_EXP_SLTCTL_PIC},
        {"Express", "Slot Control", "Power", PCI_EXP_SLTCTL_PCC},
        {"Express", "Slot Control", "Interlock", PCI_EXP_SLTCTL_EIC},
        {"Express", "Slot Control", "LinkChg", PCI_EXP_SLTCTL_DLLSCE},
        {"Express", "Slot Status", "AttnBtn", PCI_EXP_SLTSTA_ABP},
        {"Express", "Slot Status", "PowerFlt", PCI_EXP_SLTSTA_PFD},
        {"Express", "Slot Status", "MRL", PCI_EXP_SLTSTA_MRLSC},
        {"Express", "Slot Status", "PresDetChg", PCI_EXP_SLTSTA_PDC},
        {"Express", "Slot Status", "PresDet", PCI_EXP_SLTSTA_PDS},
        {"Express", "Slot Status", "CmdCplt", PCI_EXP_SLTSTA_CC},
        {"Express", "Slot Status", "MRLState", PCI_EXP_SLTSTA_MRLSS},
        {"Express", "Slot Status", "Interlock", PCI_EXP_SLTSTA_EIS},
        {"Express", "Slot Status", "LinkState", PCI_EXP_SLTSTA_DLLSC},
        {"Express", "Root Control", "ErrCorrectable", PCI_EXP_RTCTL_SECEE},
        {"Express", "Root Control", "ErrNon-Fatal", PCI_EXP_RTCTL_SENFEE},
        {"Express", "Root Control", "ErrFatal", PCI_EXP_RTCTL_SEFEE},
        {"Express", "Root Control", "PMEIntEna", PCI_EXP_RTCTL_PMEIE},
        {"Express", "Root Control", "CRSVisible", PCI_EXP_RTCTL_CRSSVE},
        {"Express", "Root Capabilities", "CRSVisible", PCI_EXP_RTCAP_CRSVIS},
        {"Express", "Root Status", "PMEStatus", PCI_EXP_RTSTA_PME},
        {"Express", "Root Status", "PMEPending", PCI_EXP_RTSTA_PENDING},
        {"Express", "Device Capabilities 2", "TimeoutDis", PCI_EXP_DEVCAP2_COMP_TMOUT_DIS},
        {"Express", "Device Capabilities 2", "ARIFwd", PCI_EXP_DEVCAP2_ARI},
        {"Express", "Device Capabilities 2", "AtomicOpsRouting", PCI_EXP_DEVCAP2_ATOMIC_ROUTE},
        {"Express", "Device Capabilities 2", "32bit", PCI_EXP_DEVCAP2_ATOMIC_COMP32},
        {"Express", "Device Capabilities 2", "64bit", PCI_EXP_DEVCAP2_ATOMIC_COMP64},
        {"Express", "Device Capabilities 2", "128bitCAS", PCI_EXP_DEVCAP2_ATOMIC_COMP128},
        {"Express", "Device Capabilities 2", "LTR", PCI_EXP_DEVCAP2_LTR},
        {"Express", "Device Capabilities 2", "OBFF", PCI_EXP_DEVCAP2_OBFF_MASK},
        {"Express", "Device Control 2", "Completion Timeout", PCI_EXP_DEVCTL2_COMP_TIMEOUT},
        {"Express", "Device Control 2", "TimeoutDis", PCI_EXP_DEVCTL2_COMP_TMOUT_DIS},
        {"Express", "Device Control 2", "ARIFwd", PCI_EXP_DEVCTL2_ARI},
        {"Express", "Device Control 2", "AtomicOpsReqEn", PCI_EXP_DEVCTL2_ATOMIC_REQ},
        {"Express", "Device Control 2", "AtomicOpsEgressBlck", PCI_EXP_DEVCTL2_ATOMIC_EGRESS_BLOCK},
        {"Express", "Device Control 2", "IDOReq", PCI_EXP_DEVCTL2_IDO_REQ_EN},
        {"Express", "Device Control 2", "IDOCompl", PCI_EXP_DEVCTL2_IDO_CMP_EN},
        {"Express", "Device Control 2", "LTR", PCI_EXP_DEVCTL2_LTR_EN},
        {"Express", "Device Control 2", "OBFF", PCI_EXP_DEVCTL2_OBFF_WAKE_EN},
        {"Express", "Link Capabilities 2", "Supported Link Speeds", PCI_EXP_LNKCAP2_SLS_2_5GB | PCI_EXP_LNKCAP2_SLS_5_0GB |
                                                                      PCI_EXP_LNKCAP2_SLS_8_0GB | PCI_EXP_LNKCAP2_SLS_16_0GB |
                                                                      PCI_EXP_LNKCAP2_SLS_32_0GB | 0x40 | 0x80},
        {"Express", "Link Capabilities 2", "Crosslink", PCI_EXP_LNKCAP2_CROSSLINK},
        {"Express", "Link Control 2", "Target Link Speed", PCI_EXP_LNKCTL2_TLS},
        {"Express", "Link Control 2", "EnterCompliance", PCI_EXP_LNKCTL2_ENTER_COMP},
        {"Express", "Link Control 2", "Transmit Margin", PCI_EXP_LNKCTL2_TX_MARGIN},
        {"Express", "Link Control 2", "SpeedDis", PCI_EXP_LNKCTL2_HASD},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "DLP", PCI_ERR_UNC_DLP},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "SDES", PCI_ERR_UNC_SURPDN},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "TLP", PCI_ERR_UNC_POISON_TLP},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "FCP", PCI_ERR_UNC_FCP},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "CmpltTO", PCI_ERR_UNC_COMP_TIME},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "CmpltAbrt", PCI_ERR_UNC_COMP_ABORT},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "UnxCmplt", PCI_ERR_UNC_UNX_COMP},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "RxOF", PCI_ERR_UNC_RX_OVER},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "MalfTLP", PCI_ERR_UNC_MALF_TLP},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "ECRC", PCI_ERR_UNC_ECRC},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "UnsupReq", PCI_ERR_UNC_UNSUP},
        {"Advanced Error Reporting", "Uncorrectable Error Status", "ACSViol", PCI_ERR_UNC_ACSV},
        {"Advanced Error Reporting", "Correctable Error Status", "RxErr", PCI_ERR_COR_RCVR},
        {"Advanced Error Reporting", "Correctable Error Status", "BadTLP", PCI_ERR_COR_BAD_TLP},
        {"Advanced Error Reporting", "Correctable Error Status", "BadDLLP", PCI_ERR_COR_BAD_DLLP},
        {"Advanced Error Reporting", "Correctable Error Status", "Rollover", PCI_ERR_COR_REP_ROLL},
        {"Advanced Error Reporting", "Correctable Error Status", "Timeout", PCI_ERR_COR_REP_TIMER},
        {"Advanced Error Reporting", "Correctable Error Status", "AdvNonFatalErr", PCI_ERR_COR_ADV_NFAT},
        {"Advanced Error Reporting", "Advanced Error Capabilities and Control", "ECRCGenCap", PCI_ERR_CAP_ECRC_GENC},
        {"Advanced Error Reporting", "Advanced Error Capabilities and Control", "ECRCGenEn", PCI_ERR_CAP_ECRC_GENE},
        {"Advanced Error Reporting", "Advanced Error Capabilities and Control", "ECRCChkCap", PCI_ERR_CAP_ECRC_CHKC},
        {"Advanced Error Reporting", "Advanced Error Capabilities and Control", "ECRCChkEn", PCI_ERR_CAP_ECRC_CHKE},
        {"Advanced Error Reporting", "Root Error Command", "CERptEn", PCI_ERR_ROOT_CMD_COR_EN},
        {"Advanced Error Reporting", "Root Error Command", "NFERptEn", PCI_ERR_ROOT_CMD_NONFATAL_EN},
        {"Advanced Error Reporting", "Root Error Command", "FERptEn", PCI_ERR_ROOT_CMD_FATAL_EN},
        {"Advanced Error Reporting", "Root Error Status", "CERcvd", PCI_ERR_ROOT_COR_RCV},
        {"Advanced Error Reporting", "Root Error Status", "MultCERcvd", PCI_ERR_ROOT_MULTI_COR_RCV},
        {"Advanced Error Reporting", "Root Error Status", "UERcvd", PCI_ERR_ROOT_UNCOR_RCV},
        {"Advanced Error Reporting", "Root Error Status", "MultUERcvd", PCI_ERR_ROOT_MULTI_UNCOR_RCV},
        {"Advanced Error Reporting", "Root Error Status", "FirstFatal", PCI_ERR_ROOT_FIRST_FATAL},
        {"Advanced Error Reporting", "Root Error Status", "NonFatalMsg", PCI_ERR_ROOT_NONFATAL_RCV},
        {"Advanced Error Reporting", "Root Error Status", "FatalMsg", PCI_ERR_ROOT_FATAL_RCV},
        {"Advanced Error Reporting", "Root Error Status", "IntMsgNum", PCI_ERR_ROOT_AER_IRQ},
        {"Latency Tolerance Reporting", "Max Snoop Latency", "Value", PCI_LTR_VALUE_MASK},
        {"Latency Tolerance Reporting", "Max Snoop Latency", "Scale", PCI_LTR_SCALE_MASK},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "PCI-PM_L1.2", PCI_L1SS_CAP_PCIPM_L1_2},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "PCI-PM_L1.1", PCI_L1SS_CAP_PCIPM_L1_1},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "ASPM_L1.2", PCI_L1SS_CAP_ASPM_L1_2},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "ASPM_L1.1", PCI_L1SS_CAP_ASPM_L1_1},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "L1_PM_Substates", PCI_L1SS_CAP_L1_PM_SS},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "PortCommonModeRestoreTime", PCI_L1SS_CAP_CM_RESTORE_TIME},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "PortTPowerOnScale", PCI_L1SS_CAP_P_PWR_ON_SCALE},
        {"L1 PM Substates", "L1 PM Substates Capabilities", "PortTPowerOnValue", PCI_L1SS_CAP_P_PWR_ON_VALUE},
        {"L1 PM Substates", "L1 PM Substates Control 1", "PCI-PM_L1.2", PCI_L1SS_CTL1_PCIPM_L1_2},
        {"L1 PM Substates", "L1 PM Substates Control 1", "PCI-PM_L1.1", PCI_L1SS_CTL1_PCIPM_L1_1},
        {"L1 PM Substates", "L1 PM Substates Control 1", "ASPM_L1.2", PCI_L1SS_CTL1_ASPM_L1_2},
        {"L1 PM Substates", "L1 PM Substates Control 1", "ASPM_L1.1", PCI_L1SS_CTL1_ASPM_L1_1},
        {"L1 PM Substates", "L1 PM Substates Control 1", "T_CommonMode", PCI_L1SS_CTL1_CM_RESTORE_TIME},
        {"L1 PM Substates", "L1 PM Substates Control 1", "LTR1.2_ThresholdValue", PCI_L1SS_CTL1_LTR_L12_TH_VALUE},
        {"L1 PM Substates", "L1 PM Substates Control 1", "LTR1.2_ThresholdScale", PCI_L1SS_CTL1_LTR_L12_TH_SCALE},
        {"Access Control Services", "ACS Control", "SrcValid", PCI_ACS_SV},
        {"Access Control Services", "ACS Control", "TransBlk", PCI_ACS_TB},
        {"Access Control Services", "ACS Control", "ReqRedir", PCI_ACS_RR},
        {"Access Control Services", "ACS Control", "CmpltRedir", PCI_ACS_CR},
        {"Access Control Services", "ACS Control", "UpstreamFwd", PCI_ACS_UF},
        {"Access Control Services", "ACS Control", "EgressCtrl", PCI_ACS_EC},
        {"Access Control Services", "ACS Control", "DirectTrans", PCI_ACS_DT},
        {"Access Control Services", "ACS Capability", "EgressVectorSize", 0xFF00},
        {"Physical Resizable BAR", "Resizable BAR 0 Control", "BAR", PCI_REBAR_CTRL_BAR_IDX},
        {"Physical Resizable BAR", "Resizable BAR 0 Control", "NumBARs", PCI_REBAR_CTRL_NBAR_MASK},
        {"Physical Resizable BAR", "Resizable BAR 0 Control", "Size", PCI_REBAR_CTRL_BAR_SIZE},
        {"Physical Resizable BAR", "Resizable BAR 0 Capability", "Sizes", PCI_REBAR_CAP_SIZES},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Capabilities", "VF Migration", PCI_SRIOV_CAP_VFM},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Control", "VF Enable", PCI_SRIOV_CTRL_VFE},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Control", "Migration", PCI_SRIOV_CTRL_VFM},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Control", "Interrupt", PCI_SRIOV_CTRL_INTR},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Control", "MSE", PCI_SRIOV_CTRL_MSE},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Control", "ARIHierarchy", PCI_SRIOV_CTRL_ARI},
        {"Single Root I/O Virtualization (SR-IOV)", "SR-IOV Status", "VF Migration", PCI_SRIOV_STATUS_VFM},
        {"Downstream Port Containment", "DPC Capability", "INT Msg", PCI_EXP_DPC_IRQ},
        {"Downstream Port Containment", "DPC Capability", "RPExt", PCI_EXP_DPC_CAP_RP_EXT},
        {"Downstream Port Containment", "DPC Capability", "PoisonedTLP", PCI_EXP_DPC_CAP_POISONED_TLP},
        {"Downstream Port Containment", "DPC Capability", "SwTrigger", PCI_EXP_DPC_CAP_SW_TRIGGER},
        {"Downstream Port Containment", "DPC Capability", "RP PIO Log", PCI_EXP_DPC_RP_PIO_LOG_SIZE},
        {"Downstream Port Containment", "DPC Capability", "DL_ActiveErr", PCI_EXP_DPC_CAP_DL_ACTIVE},
        {"Downstream Port Containment", "DPC Control", "Trigger", PCI_EXP_DPC_CTL_EN_FATAL | PCI_EXP_DPC_CTL_EN_NONFATAL},
        {"Downstream Port Containment", "DPC Control", "INT", PCI_EXP_DPC_CTL_INT_EN},
        {"Downstream Port Containment", "DPC Status", "Trigger", PCI_EXP_DPC_STATUS_TRIGGER},
        {"Downstream Port Containment", "DPC Status", "Reason", PCI_EXP_DPC_STATUS_TRIGGER_RSN},
        {"Downstream Port Containment", "DPC Status", "INT", PCI_EXP_DPC_STATUS_INTERRUPT},
        {"Downstream Port Containment", "DPC Status", "RPBusy", PCI_EXP_DPC_RP_BUSY},
        {"Downstream Port Containment", "DPC Status", "TriggerExt", PCI_EXP_DPC_STATUS_TRIGGER_RSN_EXT},
        {"Downstream Port Containment", "DPC Status", "RP PIO ErrPtr", PCI_EXP_DPC_RP_PIO_FEP},
        {"Precision Time Measurement", "PTM Capability", "Requester", PCI_PTM_CAP_REQ},
        {"Precision Time Measurement", "PTM Capability", "Root", PCI_PTM_CAP_ROOT},
        {"Precision Time Measurement", "PTM Capability", "PTMClockGranularity", PCI_PTM_GRANULARITY_MASK},
        {"Precision Time Measurement", "PTM Control", "Enabled", PCI_PTM_CTRL_ENABLE},
        {"Precision Time Measurement", "PTM Control", "RootSelected", PCI_PTM_CTRL_ROOT},
        {"Data Link Feature", "Data Link Feature Capabilities", "ExchangeEnable", PCI_DLF_EXCHANGE_ENABLE},
        {"Physical Layer 16.0 GT/s", "Lane 0 Equalization Control", "DownstreamTxPreset",
         PCI_PL_16GT_LE_CTRL_DSP_TX_PRESET_MASK},
        {"Physical Layer 16.0 GT/s", "Lane 0 Equalization Control", "UpstreamTxPreset",
         PCI_PL_16GT_LE_CTRL_USP_TX_PRESET_MASK},
    };
    for (const Mask &m : masks)
        EXPECT_EQ(tableMask(m.structure, m.reg, m.field), m.expected) << m.structure << ": " << m.reg << ": " << m.field;

    // The extended header's three fields, through the kernel's own macros.
    const uint32_t header = 0xABC3001E;
    const uint32_t id = tableMask("Advanced Error Reporting", "Extended Capability Header", "ID");
    const uint32_t version = tableMask("Advanced Error Reporting", "Extended Capability Header", "Version");
    const uint32_t next = tableMask("Advanced Error Reporting", "Extended Capability Header", "Next");
    EXPECT_EQ(header & id, uint32_t(PCI_EXT_CAP_ID(header)));
    EXPECT_EQ((header & version) >> 16, uint32_t(PCI_EXT_CAP_VER(header)));
    EXPECT_EQ(((header & next) >> 20) & ~3u, uint32_t(PCI_EXT_CAP_NEXT(header)));
    EXPECT_EQ(tableMask("Single Root I/O Virtualization (SR-IOV)", "SR-IOV Capabilities", "IntMsgNum") >> 21,
              uint32_t(PCI_SRIOV_CAP_INTR(0xFFFFFFFFu)));

    struct Id {
        const char *name;
        int expected;
    };
    const Id capIds[] = {
        {"Power Management", PCI_CAP_ID_PM}, {"AGP", PCI_CAP_ID_AGP}, {"Vital Product Data", PCI_CAP_ID_VPD},
        {"Slot ID", PCI_CAP_ID_SLOTID}, {"MSI", PCI_CAP_ID_MSI}, {"CompactPCI hot-swap", PCI_CAP_ID_CHSWP},
        {"PCI-X", PCI_CAP_ID_PCIX}, {"HyperTransport", PCI_CAP_ID_HT}, {"Vendor Specific Information", PCI_CAP_ID_VNDR},
        {"Debug port", PCI_CAP_ID_DBG}, {"CompactPCI central resource control", PCI_CAP_ID_CCRC},
        {"Hot-plug", PCI_CAP_ID_SHPC}, {"Subsystem", PCI_CAP_ID_SSVID}, {"AGP 8x", PCI_CAP_ID_AGP3},
        {"Secure device", PCI_CAP_ID_SECDEV}, {"Express", PCI_CAP_ID_EXP}, {"MSI-X", PCI_CAP_ID_MSIX},
        {"SATA HBA", PCI_CAP_ID_SATA}, {"PCI Advanced Features", PCI_CAP_ID_AF}, {"Enhanced Allocation", PCI_CAP_ID_EA},
    };
    for (const Id &i : capIds) EXPECT_EQ(capabilityId(i.name), i.expected) << i.name;
    EXPECT_EQ(capabilityId("Enhanced Allocation"), PCI_CAP_ID_MAX);
    const Id extIds[] = {
        {"Advanced Error Reporting", PCI_EXT_CAP_ID_ERR}, {"Virtual Channel", PCI_EXT_CAP_ID_VC},
        {"Device Serial Number", PCI_EXT_CAP_ID_DSN}, {"Power Budgeting", PCI_EXT_CAP_ID_PWR},
        {"Root Complex Link", PCI_EXT_CAP_ID_RCLD}, {"Root Complex Internal Link", PCI_EXT_CAP_ID_RCILC},
        {"Root Complex Event Collector Endpoint Association", PCI_EXT_CAP_ID_RCEC},
        {"Multi-Function Virtual Channel", PCI_EXT_CAP_ID_MFVC}, {"Root Complex Register Block", PCI_EXT_CAP_ID_RCRB},
        {"Vendor Specific Extended", PCI_EXT_CAP_ID_VNDR}, {"Configuration Access Correlation", PCI_EXT_CAP_ID_CAC},
        {"Access Control Services", PCI_EXT_CAP_ID_ACS}, {"Alternative Routing-ID Interpretation (ARI)", PCI_EXT_CAP_ID_ARI},
        {"Address Translation Service (ATS)", PCI_EXT_CAP_ID_ATS},
        {"Single Root I/O Virtualization (SR-IOV)", PCI_EXT_CAP_ID_SRIOV},
        {"Multi-Root I/O Virtualization", PCI_EXT_CAP_ID_MRIOV}, {"Multicast", PCI_EXT_CAP_ID_MCAST},
        {"Page Request Interface (PRI)", PCI_EXT_CAP_ID_PRI}, {"Reserved for AMD", PCI_EXT_CAP_ID_AMD_XXX},
        {"Physical Resizable BAR", PCI_EXT_CAP_ID_REBAR}, {"Dynamic Power Allocation", PCI_EXT_CAP_ID_DPA},
        {"Transaction Processing Hints", PCI_EXT_CAP_ID_TPH}, {"Latency Tolerance Reporting", PCI_EXT_CAP_ID_LTR},
        {"Secondary PCI Express", PCI_EXT_CAP_ID_SECPCI}, {"Protocol Multiplexing", PCI_EXT_CAP_ID_PMUX},
        {"Process Address Space ID (PASID)", PCI_EXT_CAP_ID_PASID}, {"Downstream Port Containment", PCI_EXT_CAP_ID_DPC},
        {"L1 PM Substates", PCI_EXT_CAP_ID_L1SS}, {"Precision Time Measurement", PCI_EXT_CAP_ID_PTM},
        {"Designated Vendor-Specific", PCI_EXT_CAP_ID_DVSEC}, {"Data Link Feature", PCI_EXT_CAP_ID_DLF},
        {"Physical Layer 16.0 GT/s", PCI_EXT_CAP_ID_PL_16GT},
        {"Data Object Exchange", PCI_EXT_CAP_ID_DOE},
    };
    for (const Id &i : extIds) EXPECT_EQ(extendedCapabilityId(i.name), i.expected) << i.name;
}
