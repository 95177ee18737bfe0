// Field text to integer, the conversion error's message, hexadecimal text.
#include "conversion.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

struct Accepted {
    const char *text;
    int32_t value;
};

const Accepted accepted[] = {
    {"0", 0}, {"00012", 12}, {" 5", 5}, {"   5", 5}, {"+7", 7}, {"-7", -7},
    {"$1F", 31}, {"x1F", 31}, {"X1F", 31}, {"0x1F", 31}, {"0X1f", 31}, {"$0000000001f", 31},
    {"-$10", -16}, {"+$10", 16}, {"256", 256}, {"-1", -1},
    {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN}, {"-$80000000", INT32_MIN}, {"-$FFFFFFFF", 1},
    {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"-0", 0}, {"0x0", 0},
    {"-$000000001", -1}, {"-0x0FFFFFFFF", 1},   // leading zeros count for no digit after a minus either
};

TEST(Conversion, AcceptsIntegerTexts)
{
    for (const Accepted &a : accepted) {
        SCOPED_TRACE(testing::Message() << "'" << a.text << "'");
        std::string_view text = a.text;
        EXPECT_EQ(parseInteger(text), a.value);
        EXPECT_EQ(StrToInt(text), a.value);
    }
}

TEST(Conversion, RejectsEverythingElseWithTheWholeTextInTheMessage)
{
    const char *rejected[] = {
        "", " ", "   ", "-", "+", "5 ", "\t5", "- 5", "+-5", "--5", "2147483648", "4294967295",
        "-2147483649", "$100000000", "$", "0x", "x", "-$", "1F", "5x", "$G", "0x-1", "1.0", "1e3",
        "-$100000000", "-0x123456789", "-X1000000000", "+$100000000",   // 9 and more hex digits, signed
        "\xef\xbc\x95",   // a full-width digit five
    };
    for (std::string_view text : rejected) {
        SCOPED_TRACE(testing::Message() << "'" << text << "'");
        EXPECT_EQ(parseInteger(text), std::nullopt);
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError<char> &e) {
            EXPECT_EQ(e.message(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(Conversion, MessageKeepsFormatCharactersLongAndWideTextsWhole)
{
    std::string percent = "%s%n%x%%d";
    std::string longText(700, '7');
    longText += "z";
    for (const std::string &text : {percent, longText}) {
        SCOPED_TRACE(text.substr(0, 12));
        try {
            StrToInt(std::string_view(text));
            ADD_FAILURE();
        } catch (const ConversionError<char> &e) {
            EXPECT_EQ(e.message(), "'" + text + "' is not a valid integer value");
        }
    }
    std::u16string wide = u"\xD800\x6587%s";   // a lone surrogate survives in UTF-16
    EXPECT_EQ(invalidIntegerMessage(std::u16string_view(wide)), u"'" + wide + u"' is not a valid integer value");
    EXPECT_EQ(StrToInt(std::u16string_view(u" 0x1f")), 31);
}

TEST(Conversion, ErrorDisplayAddsAFullStopOnlyAfterCodesAboveTheDot)
{
    const std::pair<std::string, std::string> cases[] = {
        {"'a' is not a valid integer value", "'a' is not a valid integer value."},
        {"", ""}, {"done.", "done."}, {"wait ", "wait "}, {"stop!", "stop!"}, {"a,", "a,"},
        {"a-", "a-"}, {"a/", "a/."}, {"a0", "a0."}, {"\xe6\x96\x87", "\xe6\x96\x87."},
    };
    for (const auto &[message, shown] : cases) {
        SCOPED_TRACE("'" + message + "'");
        EXPECT_EQ(errorDisplayText(message), shown);
    }
}

TEST(Conversion, HexTextIsUpperCasePaddedAndNeverCut)
{
    EXPECT_EQ(IntToHex(0, 1), "0");
    EXPECT_EQ(IntToHex(0xF, 1), "F");
    EXPECT_EQ(IntToHex(0, 2), "00");
    EXPECT_EQ(IntToHex(0xab, 2), "AB");
    EXPECT_EQ(IntToHex(0x1234, 2), "1234");
    EXPECT_EQ(IntToHex(0xFFFFFFFF, 2), "FFFFFFFF");
}

}  // namespace
