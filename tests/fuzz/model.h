// An independent model of the field conversion, for differential fuzzing.
//
// Written from the rules, not from viewer/conversion.h: the text is split by a
// small grammar (blanks, sign, prefix, digits) and the magnitude is judged by
// comparing digit strings, so no fixed-width arithmetic can overflow on the
// way. It works on code units widened to 32 bits, whatever the character type.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace model {

using Units = std::vector<uint32_t>;

template <class Char>
Units units(const std::basic_string<Char> &text)
{
    using Unsigned = std::make_unsigned_t<Char>;
    Units out;
    for (Char c : text)
        out.push_back(uint32_t(Unsigned(c)));
    return out;
}

inline bool isDecimalDigit(uint32_t c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(uint32_t c)
{
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The digit string without its leading zeros ("" for zero itself).
inline std::string significant(const Units &digits)
{
    std::string s;
    for (uint32_t c : digits)
        if (!s.empty() || c != '0')
            s += char(c);
    return s;
}

// Compares two digit strings without leading zeros as numbers.
inline int compareDecimal(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

inline std::optional<int32_t> convert(const Units &text)
{
    size_t pos = 0;
    auto rest = [&] { return text.size() - pos; };
    auto at = [&](size_t k) { return text[pos + k]; };

    while (rest() > 0 && at(0) == ' ')
        ++pos;
    bool negative = false;
    if (rest() > 0 && (at(0) == '-' || at(0) == '+')) {
        negative = at(0) == '-';
        ++pos;
    }
    bool hex = false;
    if (rest() >= 2 && at(0) == '0' && (at(1) == 'x' || at(1) == 'X')) {
        hex = true;
        pos += 2;
    } else if (rest() >= 1 && (at(0) == '$' || at(0) == 'x' || at(0) == 'X')) {
        hex = true;
        pos += 1;
    }
    Units digits(text.begin() + long(pos), text.end());
    if (digits.empty())
        return std::nullopt;
    for (uint32_t c : digits)
        if (!(hex ? isHexDigit(c) : isDecimalDigit(c)))
            return std::nullopt;

    std::string sig = significant(digits);
    if (hex) {
        if (sig.size() > 8)
            return std::nullopt;
        uint64_t pattern = sig.empty() ? 0 : std::stoull(sig, nullptr, 16);
        if (negative)
            pattern = (uint64_t(1) << 32) - pattern;
        pattern %= uint64_t(1) << 32;
        int64_t value = pattern >= (uint64_t(1) << 31) ? int64_t(pattern) - (int64_t(1) << 32) : int64_t(pattern);
        return int32_t(value);
    }
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (compareDecimal(sig, limit) > 0)
        return std::nullopt;
    int64_t magnitude = sig.empty() ? 0 : std::stoll(sig);
    return int32_t(negative ? -magnitude : magnitude);
}

// "'TEXT' is not a valid integer value".
inline Units message(const Units &text)
{
    Units m{'\''};
    m.insert(m.end(), text.begin(), text.end());
    for (char c : std::string("' is not a valid integer value"))
        m.push_back(uint32_t(c));
    return m;
}

// The units as a failure message shows them: printable ASCII as it is,
// anything else as \\x{HEX}.
inline std::string shown(const Units &text)
{
    std::string s;
    char buf[16];
    for (uint32_t u : text) {
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            s += char(u);
        } else {
            std::snprintf(buf, sizeof buf, "\\x{%X}", u);
            s += buf;
        }
    }
    return s;
}

}  // namespace model
