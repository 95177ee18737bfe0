// Writing the table's text to the file a user named, on a POSIX system: no link followed that another user could have put there, no file written in place.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// Writes `text` to `path`. The folders are walked one by one from a
// descriptor; a link to a folder is followed only where it belongs to the
// saving user or to root. At the name itself a symbolic link, a folder, a
// pipe, a socket, a device or another user's file is refused before
// anything is written, and nothing there is opened. The text goes to a new
// file beside the name, which takes an old file's mode and group and is
// renamed over it only once it is whole: a failure or a kill leaves the old
// file as it was, and a new name empty. Returns "" when saved, else the
// reason: a refusal's text or the system's words.
std::string saveTextFile(const std::string &path, std::string_view text);

}  // namespace viewer
