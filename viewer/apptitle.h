// The application title, made from the program file's name as the original toolkit made it.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// Folder removed, cut at the first '.', every letter after the first
// lower-cased: "C:\\Tools\\TOOL.EXE" gives "Tool", "My.Tool.exe" gives "My".
// Only ASCII letters are folded; other characters stand as they are.
template <class Char>
std::basic_string<Char> applicationTitle(std::basic_string_view<Char> programPath)
{
    size_t start = 0;
    for (size_t i = 0; i < programPath.size(); ++i)
        if (programPath[i] == Char('/') || programPath[i] == Char('\\'))
            start = i + 1;
    std::basic_string<Char> title(programPath.substr(start));
    title = title.substr(0, title.find(Char('.')));
    for (size_t i = 1; i < title.size(); ++i)
        if (title[i] >= Char('A') && title[i] <= Char('Z'))
            title[i] = Char(title[i] - Char('A') + Char('a'));
    return title;
}

}  // namespace viewer
