// The application title, made from the program file's name as the original toolkit made it.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// Folder removed, cut at the first '.', the first character as it is and the
// rest lower-cased by `lower`, the platform's own case mapping (it takes and
// returns a string): "C:\\Tools\\TOOL.EXE" gives "Tool", "My.Tool.exe" gives
// "My", ".hidden" gives "". The first character may span several code units
// (UTF-8 bytes, a UTF-16 surrogate pair); it stays whole.
template <class Char, class Lower>
std::basic_string<Char> applicationTitle(std::basic_string_view<Char> programPath, Lower lower)
{
    size_t start = 0;
    for (size_t i = 0; i < programPath.size(); ++i)
        if (programPath[i] == Char('/') || programPath[i] == Char('\\'))
            start = i + 1;
    std::basic_string<Char> name(programPath.substr(start));
    name = name.substr(0, name.find(Char('.')));

    size_t first = name.empty() ? 0 : 1;
    if constexpr (sizeof(Char) == 1) {
        while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80)
            ++first;
    } else if constexpr (sizeof(Char) == 2) {
        if (first < name.size() && (name[0] & 0xFC00) == 0xD800 && (name[first] & 0xFC00) == 0xDC00)
            ++first;
    }
    return name.substr(0, first) + lower(name.substr(first));
}

}  // namespace viewer
