// The lspci dump reader over the shapes in which dumps are posted, and the bridge it feeds.
#include "lspcidump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// `count` rows of -x's layout from offset `from`, each byte its own offset's low bits.
std::string rows(unsigned from, unsigned count)
{
    std::string text;
    for (unsigned row = from; row < from + count; ++row) {
        char line[80];
        std::snprintf(line, sizeof line, row < 16 ? "%02x:" : "%03x:", row * 16);
        text += line;
        for (unsigned i = 0; i < 16; ++i) {
            std::snprintf(line, sizeof line, " %02x", (row * 16 + i) & 0xFF);
            text += line;
        }
        text += '\n';
    }
    return text;
}

// Each line of `text` with `prefix` in front, as a mail reply quotes it.
std::string quoted(const std::string &text, const std::string &prefix)
{
    std::string out;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out += prefix + text.substr(at, end - at + 1);
    return out;
}

// The text with CR LF line ends, as from a Windows editor.
std::string crlf(const std::string &text)
{
    std::string out;
    for (char ch : text)
        out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

const std::string Heading = "00:03.0 Ethernet controller: Red Hat, Inc. Virtio network device (rev 01)\n";
const std::string Function = Heading + rows(0, 4);   // lspci -x: 64 bytes

struct Expected {
    const char *slot;   // DDDD:BB:DD.F
    size_t size;
    int line;
    size_t skipped = 0;   // bytes within `size` that the dump does not show
};

struct DumpCase {
    const char *name;
    std::string text;
    std::vector<Expected> functions;
    std::vector<std::string> warnings;   // each the start of one warning, in order
};

std::string slotOf(const portio::DumpAddress &a)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", unsigned(a.domain), a.bus, a.device, a.function);
    return text;
}

class PostedDumps : public ::testing::TestWithParam<DumpCase> {};

TEST_P(PostedDumps, ReadAsLspciReadsThem)
{
    const DumpCase &c = GetParam();
    const portio::LspciDump dump = portio::readLspciDump(c.text);
    std::vector<std::string> got;
    auto describe = [](const std::string &slot, size_t size, int line, size_t skipped) {
        return slot + " " + std::to_string(size) + " @" + std::to_string(line) + " -" + std::to_string(skipped);
    };
    for (const auto &[address, first] : dump.functions) {
        std::vector<const portio::DumpedFunction *> copies{&first};
        for (const portio::DumpedFunction &again : first.again)
            copies.push_back(&again);
        for (const portio::DumpedFunction *function : copies) {
            const std::vector<uint8_t> &posted = function->posted;
            ASSERT_TRUE(posted.empty() || posted.size() == function->bytes.size());
            size_t skipped = 0;
            for (size_t i = 0; i < function->bytes.size(); ++i) {
                const bool shown = posted.empty() || posted[i];
                skipped += !shown;
                // A byte the dump skips holds what an unanswered read gives, and says so.
                ASSERT_EQ(function->bytes[i], shown ? i & 0xFF : 0xFF) << slotOf(address) << " offset " << i;
            }
            got.push_back(describe(slotOf(address), function->bytes.size(), function->line, skipped));
        }
    }
    std::vector<std::string> wanted;
    for (const Expected &e : c.functions)
        wanted.push_back(describe(e.slot, e.size, e.line, e.skipped));
    EXPECT_EQ(got, wanted);
    ASSERT_EQ(dump.warnings.size(), c.warnings.size()) << ::testing::PrintToString(dump.warnings);
    for (size_t i = 0; i < c.warnings.size(); ++i)
        EXPECT_EQ(dump.warnings[i].substr(0, c.warnings[i].size()), c.warnings[i]) << dump.warnings[i];
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PostedDumps,
    ::testing::Values(
        DumpCase{"PromptLine", "# lspci -s 0:3.0 -x\n" + Function, {{"0000:00:03.0", 64, 2}},
                 {"line 1: 1 line skipped that is neither a function heading nor a row of hex bytes; the first, "
                  "line 1: '# lspci -s 0:3.0 -x'"}},
        DumpCase{"CommandEchoAndFence", "$ sudo lspci -xxx\n```\n" + Heading + rows(0, 16) + "```\n",
                 {{"0000:00:03.0", 256, 3}},
                 {"line 1: 3 lines skipped that are neither a function heading nor a row of hex bytes; the first, "
                  "line 1: '$ sudo lspci -xxx'"}},
        // Mail wraps a long heading; the rest goes on the next line.
        DumpCase{"MailWrappedHeading",
                 "00:1f.3 Audio device: Intel Corporation Sunrise Point-LP HD\nAudio [8086:9d71] (rev 21)\n" +
                     rows(0, 4),
                 {{"0000:00:1f.3", 64, 1}},
                 {}},
        DumpCase{"QuotedReply",
                 "On Monday someone wrote:\n" + quoted(Function, "> ") + ">\n" + quoted("00:04.0 x\n" + rows(0, 1), "> "),
                 {{"0000:00:03.0", 64, 2}, {"0000:00:04.0", 16, 8}},
                 {"line 1: 1 line skipped"}},
        DumpCase{"IndentedCodeBlock", "Here is my dump:\n\n    " + Heading + "    " + rows(0, 1) + "    \tFlags: x\n",
                 {{"0000:00:03.0", 16, 3}},
                 {"line 1: 1 line skipped"}},
        DumpCase{"ErrorBetweenRows", Heading + rows(0, 2) + "pcilib: sysfs_read_vpd: read failed: Input/output error\n" +
                     rows(2, 2),
                 {{"0000:00:03.0", 64, 1}},
                 {"line 4: 1 line skipped that is neither a function heading nor a row of hex bytes; the first, "
                  "line 4: 'pcilib: sysfs_read_vpd"}},
        DumpCase{"HeadingOf300Characters", "00:03.0 " + std::string(300, 'n') + "\n" + rows(0, 4),
                 {{"0000:00:03.0", 64, 1}}, {}},
        DumpCase{"CrLf", crlf(Function + "\n00:04.0 y\n" + rows(0, 1)), {{"0000:00:03.0", 64, 1}, {"0000:00:04.0", 16, 7}},
                 {}},
        DumpCase{"ThreeDomains", "0000:00:00.0 a\n" + rows(0, 4) + "\n0001:00:00.0 b\n" + rows(0, 4) +
                     "\n10000:e0:06.0 c\n" + rows(0, 16),
                 {{"0000:00:00.0", 64, 1}, {"0001:00:00.0", 64, 7}, {"10000:e0:06.0", 256, 13}},
                 {}},
        DumpCase{"FunctionOneAlone", "00:01.1 IDE interface: Intel Corporation 82371SB PIIX3 IDE\n" + rows(0, 16),
                 {{"0000:00:01.1", 256, 1}}, {}},
        DumpCase{"ExtendedRows", Heading + rows(0, 256), {{"0000:00:03.0", 4096, 1}}, {}},
        // Every byte posted is kept; the ones a dump skips are no bytes of the function.
        DumpCase{"RowCutTo15Bytes", Heading + rows(0, 1).substr(0, 48) + "\n" + rows(1, 3) + "\n00:04.0 y\n" + rows(0, 4),
                 {{"0000:00:03.0", 64, 1, 1}, {"0000:00:04.0", 64, 7}},
                 {"line 2: 15 bytes where a row holds 16: 00:03.0's offset 0f is not read, the rows after it kept"}},
        DumpCase{"RowMissing", Heading + rows(0, 2) + rows(3, 1),
                 {{"0000:00:03.0", 64, 1, 16}},
                 {"line 4: 00:03.0's offsets 20-2f are not in the dump: not read, the rows after them kept"}},
        DumpCase{"MessageSplicedIntoARow", Heading + rows(0, 0xF2) + rows(0xF2, 1).substr(0, 23) + "pcilib: read failed\n" +
                     rows(0xF2, 1).substr(23) + rows(0xF3, 13),
                 {{"0000:00:03.0", 4096, 1, 10}},
                 {"line 244: 6 bytes where a row holds 16, then ' pcilib: read failed': 00:03.0's offsets f26-f2f are not "
                  "read, the rows after them kept",
                  "line 245: 1 line skipped"}},
        DumpCase{"RowBackwards", Heading + rows(0, 2) + rows(1, 1),
                 {{"0000:00:03.0", 32, 1}},
                 {"line 4: a row at offset 10 where 00:03.0's next row is 20: its bytes were posted before, this row is left out"}},
        // A mail's "before" and "after": each copy kept, in the dump's order, as lspci lists them.
        DumpCase{"FunctionTwice", Function + "\n" + Heading + rows(0, 16), {{"0000:00:03.0", 64, 1}, {"0000:00:03.0", 256, 7}},
                 {}},
        DumpCase{"HeadingWithoutRows", "00:02.0 VGA compatible controller: x\n\n" + Function,
                 {{"0000:00:03.0", 64, 3}},
                 {"line 1: 00:02.0 has no row of hex bytes: left out"}},
        // A terminal's reset, C1's CSI raw and encoded, a bidi override, a byte that is no UTF-8; a NUL.
        DumpCase{"ControlCharactersEscaped", "\x1b" "c\x9b" "1m\xc2\x9b\xe2\x80\xae\\\xff\n" + std::string("1\0", 2) + "\n" + Function,
                 {{"0000:00:03.0", 64, 3}},
                 {"line 1: 2 lines skipped that are neither a function heading nor a row of hex bytes; the first, "
                  "line 1: '\\ec\\x9b1m\\u009b\\u202e\\\\\\xff'"}}),
    [](const ::testing::TestParamInfo<DumpCase> &c) { return std::string(c.param.name); });

TEST(PostedDumps, AllOnesFunctionIsKept)
{
    std::string ones = "00:05.0 Non-VGA unclassified device: Device ffff:ffff (rev ff)\n";
    for (const char *offset : {"00", "10", "20", "30"})
        ones += std::string(offset) + ": ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff\n";
    const portio::LspciDump dump = portio::readLspciDump(ones);
    ASSERT_EQ(dump.functions.size(), 1u);
    EXPECT_EQ(dump.functions.begin()->second.bytes, std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(dump.functions.begin()->second.heading, "Non-VGA unclassified device: Device ffff:ffff (rev ff)");
}

TEST(PostedDumps, WrappedHeadingIsJoinedAndDetailLinesAreNot)
{
    auto dump = portio::readLspciDump("> 00:1f.3 Audio device: Intel HD\n> Audio (rev 21)\n> " + rows(0, 1));
    EXPECT_EQ(dump.functions.at({0, 0, 0x1f, 3}).heading, "Audio device: Intel HD Audio (rev 21)");
    // lspci -vxxx whose tabs a mail turned into spaces.
    dump = portio::readLspciDump("00:1f.3 Audio device: Intel HD Audio\n        Subsystem: Dell\n        Flags: bus master\n" +
                                 rows(0, 1));
    EXPECT_EQ(dump.functions.at({0, 0, 0x1f, 3}).heading, "Audio device: Intel HD Audio");
    EXPECT_TRUE(dump.warnings.empty());
}

TEST(PostedDumps, TextWithoutAFunctionIsRefusedWithTheReason)
{
    const struct {
        std::string text, reason;
    } cases[] = {
        {"Dear list,\nmy card does not work.\n",
         "no function heading (BB:DD.F ...) followed by rows of hex bytes (00: xx ...); its first line that is not "
         "blank, line 1, is 'Dear list,'"},
        {"00:02.0 VGA compatible controller: x\n\tFlags: bus master\n00:03.0 y\n",
         "2 function headings (the first at line 1), but no row of hex bytes under any: was it made with lspci -x?"},
        {"\x1b]0;title\x07\n", "line 1, is '\\e]0;title\\x07'"},
        {"", "no function heading"},
    };
    for (const auto &c : cases) {
        try {
            portio::readLspciDump(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const portio::DumpError &e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what() << "\nwanted: " << c.reason;
        }
    }
}

TEST(DumpBridge, ServesOneDomainAndExtendedSpaceOnlyWhereShown)
{
    const auto dump = portio::readLspciDump("00:03.0 x\n" + rows(0, 256) + "\n00:04.0 y\n" + rows(0, 4) +
                                            "\n0001:00:03.0 z\n" + rows(0, 1));
    auto bridge = portio::bridgeOf(dump, 0);
    ASSERT_EQ(bridge->images().size(), 2u);
    const portio::ConfigImage &x = bridge->images().at({0, 4, 0});
    EXPECT_EQ(x[63], 63);
    EXPECT_EQ(x[64], 0xFF);   // beyond -x's rows: all ones, as an absent register reads
    uint32_t value = 0;
    EXPECT_TRUE(bridge->readEnhancedConfig(3u << 15 | 0x104, value));
    EXPECT_EQ(value, 0x07060504u);
    EXPECT_TRUE(bridge->readEnhancedConfig(3u << 15 | 0xFFC, value));
    EXPECT_EQ(value, 0xFFFEFDFCu);
    EXPECT_FALSE(bridge->readEnhancedConfig(4u << 15 | 0x100, value));   // 64 bytes: no extended space
    EXPECT_EQ(portio::bridgeOf(dump, 1)->images().size(), 1u);
    EXPECT_EQ(portio::parseLspciDump("0001:00:03.0 z\n" + rows(0, 1) + "00:02.0 w\n" + rows(0, 1)).size(), 1u);
}

TEST(LspciDump, ParsesHeadingsWithAndWithoutDomainAndRejectsOtherText)
{
    auto images = portio::parseLspciDump(
        "0000:00:1f.3 Audio device: x\n00: 86 80 c8 a0 06 00 10 00 10 80 03 04 10 00 00 00\n"
        "0001:02:00.0 In another domain\n00: 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11\n"
        "02:00.1 Short dump\n00: aa bb cc dd 00 00 00 00 00 00 00 00 00 00 00 00\n");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images.at({0, 0x1f, 3})[2], 0xc8);
    EXPECT_EQ(images.at({2, 0, 1})[3], 0xdd);
    EXPECT_EQ(images.at({2, 0, 1})[0x40], 0xFF);   // beyond what -x shows
    EXPECT_THROW(portio::parseLspciDump("00: 11 22\n"), std::runtime_error);
    EXPECT_EQ(portio::parseLspciDump("00:00.0 x\n00: 11 22 33\n").at({0, 0, 0})[3], 0xFF);   // a row cut short
    EXPECT_THROW(portio::parseLspciDump("hello\n"), std::runtime_error);
}

}  // namespace
