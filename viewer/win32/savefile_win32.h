// Writing the table's text to the file a user named, through Win32: no link followed, no pipe or device written.
#pragma once

#include <string>
#include <windows.h>

// Writes `bytes` to `path`: a new file is created (never through a link), an
// existing regular file is rewritten in place, so that it keeps its
// attributes, security and links (under Wine: its mode). A link or junction,
// a folder, a pipe or a device at that name is refused before anything is
// written. The new text's tail beyond the old size is written first, so that
// a full disk leaves the old file as it was. Returns "" when saved, else the
// reason: a refusal's text or the system's words (FormatMessageW).
std::wstring SaveTextFile(const std::wstring &path, const std::string &bytes);

// The system's words for a Win32 error code, without the trailing line break.
std::wstring SystemMessage(DWORD error);
