// The error box's text for any error that escapes an event handler, the same rule for every window.
#pragma once

#include "conversion.h"

#include <exception>
#include <string>
#include <string_view>

namespace viewer {

// UTF-8 as UTF-16; a byte that starts no valid sequence stands as U+FFFD.
std::u16string utf16FromUtf8(std::string_view bytes);

// The conversion error shows its own message; any other standard error its
// what() text, read as UTF-8; an error of any other type "Unknown error".
// Each with the display's full stop. Char is a 16-bit character type:
// char16_t, or wchar_t on Windows.
template <class Char>
std::basic_string<Char> escapedErrorText(std::exception_ptr error)
{
    static_assert(sizeof(Char) == sizeof(char16_t), "the message is UTF-16");
    auto display = [](std::u16string_view text) {
        return errorDisplayText(std::basic_string<Char>(text.begin(), text.end()));
    };
    try {
        std::rethrow_exception(error);
    } catch (const ConversionError<Char> &conversion) {
        return errorDisplayText(conversion.message());
    } catch (const std::exception &other) {
        return display(utf16FromUtf8(other.what()));
    } catch (...) {
        return display(u"Unknown error");
    }
}

}  // namespace viewer
