// The error box's text for whatever escapes a handler, in both windows' character types.
#include "errortext.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

struct Escaped {
    const char *what;
    std::function<void()> raise;
    std::u16string text;
};

template <class Char>
std::u16string boxText(const std::function<void()> &raise)
{
    try {
        raise();
    } catch (...) {
        const std::basic_string<Char> text = viewer::escapedErrorText<Char>(std::current_exception());
        return std::u16string(text.begin(), text.end());
    }
    return u"nothing escaped";
}

TEST(EscapedError, EveryKindOfErrorGetsTheBoxText)
{
    const Escaped cases[] = {
        {"conversion error", [] { viewer::StrToInt<char16_t>(u"1F"); }, u"'1F' is not a valid integer value."},
        {"conversion error of a text holding %s and CJK",
         [] { viewer::StrToInt<char16_t>(u"a%s\u6587"); }, u"'a%s\u6587' is not a valid integer value."},
        {"standard error", [] { throw std::runtime_error("Access denied"); }, u"Access denied."},
        {"standard error ending in a full stop", [] { throw std::runtime_error("Gone."); }, u"Gone."},
        {"standard error ending in a blank", [] { throw std::runtime_error("Gone "); }, u"Gone "},
        {"standard error with an empty message", [] { throw std::runtime_error(""); }, u""},
        {"UTF-8 message", [] { throw std::runtime_error("/sys/\xC3\xBC\xE6\x96\x87\xF0\x9F\x98\x80"); },
         u"/sys/\u00FC\u6587\U0001F600."},
        {"malformed UTF-8: stray continuation, cut sequence, overlong, surrogate",
         [] { throw std::runtime_error("a\x80" "b\xE6\x96" "c\xC0\xAF" "d\xED\xA0\x80"); },
         u"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFDd\uFFFD\uFFFD\uFFFD."},
        {"out of memory", [] { throw std::bad_alloc(); }, u"std::bad_alloc."},
        {"an int", [] { throw 42; }, u"Unknown error."},
        {"a string literal", [] { throw "no"; }, u"Unknown error."},
    };
    for (const Escaped &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(boxText<char16_t>(c.raise), c.text);
    }
}

}  // namespace
