// Whatever a person can type or paste into a field: very long texts, broken or
// foreign encodings, control and bidirectional characters, format directives.
// Each is refused with its exact text in the message, and the table, the
// stored numbers and the ports stay untouched. Both the byte front end (char)
// and the window's (char16_t) are driven through the register table.
#include "fixture.h"
#include "registertable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using viewer::RegisterTable;

// Unicode texts; lone surrogates exist only in UTF-16 and are left out of the byte runs.
const std::u16string unicodeTexts[] = {
    std::u16string(100000, u'7'),                // digits far past the range
    std::u16string(99999, u' ') + u"5 ",         // a trailing space after 100,000 characters
    std::u16string(100000, u'x'),
    u"\uFF15", u"\u0665", u"\u096B", u"\u2075",  // full-width, Arabic-Indic, Devanagari, superscript five
    u"\u00A05", u"\u20005", u"\u30005",          // no-break, en and ideographic space
    u"\uFEFF5", u"\u200B5",                      // byte-order mark, zero-width space
    u"\u200F5", u"5\u200E", u"\u202E5", u"\u20665\u2069", u"\u061C-5",   // bidirectional marks
    u"\t5", u"5\r\n", u"\n5", u"\x1B[31m5", u"5\b", u"\x7F", u"\v5", u"\f5",
    std::u16string(u"5\0", 2), std::u16string(1, u'\0'),
    u"%s%n%x", u"%999999999s%n", u"{0}", u"\\x35", u"'5'", u"\"5\"",
    u"\xD800", u"5\xDC00", u"\xDBFF\xDFFF",      // broken and valid surrogate pairs
    u"\U0001F4A9", u"\u0135",                    // beyond the BMP; a unit whose low byte is '5'
};

// Bytes from other encodings a desktop may hand over, and broken UTF-8.
const std::string byteTexts[] = {
    "\xFF", "5\xFF", "\xC0\xB5", "\xE0\x80\xB5",   // stray byte, overlong encodings of '5'
    "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x96", // encoded surrogate, past U+10FFFF, cut short
    "\xEF\xBB\xBF" "5", std::string("\xFF\xFE" "5\0", 4), // UTF-8 and UTF-16 byte-order marks
    "\x93" "5\x94", "5\xA0", "\x82\x54",           // Windows-1252 quotes, Latin-1 NBSP, Shift-JIS five
};

std::string utf8(const std::u16string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool hasLoneSurrogate(const std::u16string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            ++i;
        else if (text[i] >= 0xD800 && text[i] < 0xE000)
            return true;
    }
    return false;
}

template <class Char>
std::basic_string<Char> widen(const char *ascii)
{
    std::basic_string<Char> out;
    for (; *ascii; ++ascii)
        out += Char(*ascii);
    return out;
}

template <class Char>
std::vector<std::basic_string<Char>> badTexts();

template <>
std::vector<std::string> badTexts<char>()
{
    std::vector<std::string> texts(std::begin(byteTexts), std::end(byteTexts));
    for (const std::u16string &text : unicodeTexts)
        if (!hasLoneSurrogate(text))
            texts.push_back(utf8(text));
    return texts;
}

template <>
std::vector<std::u16string> badTexts<char16_t>()
{
    std::vector<std::u16string> texts(std::begin(unicodeTexts), std::end(unicodeTexts));
    for (const std::string &bytes : byteTexts) {   // the same bytes decoded as Latin-1
        std::u16string latin1;
        for (char byte : bytes)
            latin1 += char16_t(static_cast<unsigned char>(byte));
        texts.push_back(latin1);
    }
    return texts;
}

template <class Char>
struct BadInput : ::testing::Test {
    using String = std::basic_string<Char>;
    using View = std::basic_string_view<Char>;

    portio::SimulatedBridge bridge{fixture::images("qemu-virtio.lspci")};
    fixture::BoundPorts bound{bridge};
    RegisterTable table;

    void SetUp() override
    {
        table.writeLabels();
        refresh(widen<Char>("0"), widen<Char>("3"), widen<Char>("0"));
        table.selectCell(4, 2);
        bridge.clearTraffic();
    }
    void refresh(const String &bus, const String &dev, const String &func)
    {
        table.refresh(View(bus), View(dev), View(func));
    }
    std::vector<std::string> cells() const
    {
        std::vector<std::string> all;
        for (int r = 0; r < RegisterTable::Size; ++r)
            for (int c = 0; c < RegisterTable::Size; ++c)
                all.push_back(table.cell(c, r));
        return all;
    }
};

using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(BadInput, CharTypes);

TYPED_TEST(BadInput, IsRefusedWithItsExactTextAndChangesNothing)
{
    using Text = std::basic_string<TypeParam>;
    const auto before = this->cells();
    const Text zero = widen<TypeParam>("0"), five = widen<TypeParam>("5");
    const Text tail = widen<TypeParam>("' is not a valid integer value");

    for (const Text &text : badTexts<TypeParam>()) {
        SCOPED_TRACE(testing::Message() << "text of " << text.size() << " units, starting " << std::hex
                                        << (text.empty() ? 0u : unsigned(text[0])));
        // In BUS the refresh stops at once; in FUNC, BUS and DEV are already stored.
        for (int field : {0, 2}) {
            try {
                if (field == 0)
                    this->refresh(text, five, five);
                else
                    this->refresh(five, five, text);
                ADD_FAILURE() << "accepted";
            } catch (const viewer::ConversionError<TypeParam> &e) {
                const Text message = TypeParam('\'') + text + tail;
                EXPECT_TRUE(e.message() == message) << "message of " << e.message().size() << " units";
                EXPECT_TRUE(viewer::errorDisplayText(e.message()) == message + TypeParam('.'));
            }
            EXPECT_EQ(this->table.Bus, field == 0 ? 0 : 5);
            EXPECT_EQ(this->table.Dev, field == 0 ? 3 : 5);
            EXPECT_EQ(this->table.Func, 0);
        }
        EXPECT_TRUE(this->bridge.traffic().empty());
        ASSERT_EQ(this->cells(), before);
        this->refresh(zero, widen<TypeParam>("3"), zero);   // back to the stored numbers of SetUp
        this->bridge.clearTraffic();
    }
}

TYPED_TEST(BadInput, LongValidTextsReadTheFunctionTheyName)
{
    using Text = std::basic_string<TypeParam>;
    const Text blanks = Text(99999, TypeParam(' ')) + TypeParam('0');
    const Text zeros = widen<TypeParam>("$") + Text(99998, TypeParam('0')) + TypeParam('3');
    this->refresh(blanks, zeros, blanks);
    EXPECT_EQ(this->table.Dev, 3);
    EXPECT_EQ(this->table.cell(1, 1), "F4");
    EXPECT_EQ(this->bridge.traffic().size(), 512u);
}

}  // namespace
