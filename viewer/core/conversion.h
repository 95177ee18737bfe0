// Text to integer and integer to hexadecimal text, as the viewer's fields and cells need.
//
// Templates over the character type so that each front end keeps its own
// strings intact: UTF-16 from a window, raw bytes from a command line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace viewer {

// The integer a field's text stands for, or nothing where the text is no
// integer: leading spaces, one optional sign, then decimal digits or a
// hexadecimal number after "$", "x", "X", "0x" or "0X" (at most 8 significant
// digits, read as a 32-bit two's-complement pattern).
template <class Char>
std::optional<int32_t> parseInteger(std::basic_string_view<Char> text)
{
    size_t i = 0, n = text.size();
    while (i < n && text[i] == Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == Char('-') || text[i] == Char('+')))
        negative = text[i++] == Char('-');

    auto hexDigit = [](Char c) -> int {
        if (c >= Char('0') && c <= Char('9')) return int(c - Char('0'));
        if (c >= Char('A') && c <= Char('F')) return int(c - Char('A')) + 10;
        if (c >= Char('a') && c <= Char('f')) return int(c - Char('a')) + 10;
        return -1;
    };

    bool hex = false;
    if (i < n && (text[i] == Char('$') || text[i] == Char('x') || text[i] == Char('X'))) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == Char('0') && (text[i + 1] == Char('x') || text[i + 1] == Char('X'))) {
        hex = true;
        i += 2;
    }
    if (i == n)
        return std::nullopt;   // no digit at all

    uint64_t magnitude = 0;
    int significant = 0;
    for (; i < n; ++i) {
        int d = hex ? hexDigit(text[i]) : (text[i] >= Char('0') && text[i] <= Char('9') ? int(text[i] - Char('0')) : -1);
        if (d < 0)
            return std::nullopt;
        if (magnitude == 0 && d == 0)
            continue;   // leading zeros are free
        if (hex) {
            if (++significant > 8)
                return std::nullopt;
            magnitude = magnitude << 4 | uint64_t(d);
        } else {
            magnitude = magnitude * 10 + uint64_t(d);
            if (magnitude > 2147483648u)
                return std::nullopt;
        }
    }
    if (hex) {
        uint32_t pattern = uint32_t(magnitude);
        if (negative)
            pattern = 0u - pattern;
        return int32_t(pattern);
    }
    if (magnitude == 2147483648u && !negative)
        return std::nullopt;
    return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

// "'TEXT' is not a valid integer value", the text whole and as it was typed.
template <class Char>
std::basic_string<Char> invalidIntegerMessage(std::basic_string_view<Char> text)
{
    static constexpr std::string_view tail = "' is not a valid integer value";
    std::basic_string<Char> message;
    message.reserve(text.size() + tail.size() + 1);
    message += Char('\'');
    message += text;
    for (char c : tail)
        message += Char(c);
    return message;
}

// The conversion error: raised by StrToInt, shown by the application's error display.
template <class Char>
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::basic_string<Char> message)
        : std::runtime_error("not a valid integer value"), message_(std::move(message)) {}
    const std::basic_string<Char> &message() const { return message_; }

private:
    std::basic_string<Char> message_;
};

template <class Char>
int32_t StrToInt(std::basic_string_view<Char> text)
{
    if (auto value = parseInteger(text))
        return *value;
    throw ConversionError<Char>(invalidIntegerMessage(text));
}

// Upper-case hexadecimal of the value as unsigned 32 bits, zero-padded to at
// least `digits` digits and never cut.
std::string IntToHex(uint32_t value, int digits);

// The text the error display shows: the message with a full stop, unless it is
// empty or already ends in a character whose code is not above '.'.
template <class Char>
std::basic_string<Char> errorDisplayText(std::basic_string<Char> message)
{
    using Unsigned = std::make_unsigned_t<Char>;
    if (!message.empty() && Unsigned(message.back()) > Unsigned('.'))
        message += Char('.');
    return message;
}

}  // namespace viewer
