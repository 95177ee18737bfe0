// Writing the table's text to the file a user named, through Win32: no link followed, no pipe or device written, no file written in place.
#pragma once

#include <string>
#include <windows.h>

// Writes `bytes` to `path`. A link or junction, a folder, a pipe or a device
// at that name is refused before anything is written. The text goes to a new
// file beside the name, which ReplaceFileW puts in an old file's place once
// it is whole (keeping the old file's attributes and security; under Wine,
// its mode is Wine's to map), or which is renamed to a new name without
// replacing anything there. A failure leaves an old file as it was and no
// half file. Returns "" when saved, else the reason: a refusal's text or the
// system's words (FormatMessageW).
std::wstring SaveTextFile(const std::wstring &path, const std::string &bytes);

// The system's words for a Win32 error code, without the trailing line break.
std::wstring SystemMessage(DWORD error);
