// The application title from the program file's name, in both windows' character types.
#include "apptitle.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>

namespace {

// What the platform's case mapping gets is marked, so that the test sees which
// part of the name went to it; the windows' tests check the real mappings.
template <class Char>
std::basic_string<Char> marked(const std::basic_string<Char> &rest)
{
    return rest.empty() ? rest : Char('<') + rest + Char('>');
}

TEST(ApplicationTitle, ComesFromTheProgramFileName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"TOOL.EXE", "T<OOL>"}, {"My.Tool.exe", "M<y>"}, {"/usr/local/bin/pciview", "p<ciview>"},
        {"C:\\Program Files\\PCIVIEW.EXE", "P<CIVIEW>"}, {"./build/pciView", "p<ciView>"},
        {".hidden", ""}, {"", ""}, {"dir.d/X", "X"},
        {"\xc3\x9c\xc3\x96\xc3\x84X", "\xc3\x9c<\xc3\x96\xc3\x84X>"},   // the first character is two bytes
    };
    for (const auto &[path, title] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(viewer::applicationTitle(std::string_view(path), marked<char>), title);
    }
    const std::pair<std::u16string, std::u16string> wide[] = {
        {u"D:\\\u6587\u4EF6ABC.exe", u"\u6587<\u4EF6ABC>"},
        {u"\U0001D400BC.exe", u"\U0001D400<BC>"},   // a surrogate pair stays whole
        {u"\xDC00" u"BC.exe", u"\xDC00" u"<BC>"},   // a lone low surrogate is one unit
    };
    for (size_t row = 0; row < std::size(wide); ++row) {
        SCOPED_TRACE(testing::Message() << "UTF-16 row " << row);
        EXPECT_EQ(viewer::applicationTitle(std::u16string_view(wide[row].first), marked<char16_t>), wide[row].second);
    }
}

}  // namespace
