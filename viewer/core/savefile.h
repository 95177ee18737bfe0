// Writing the table's text to the file a user named, without following a link there or blocking on a pipe.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// Writes `text` to `path`: a new file is created (never through a dangling
// link), an existing regular file is rewritten in place, so that it keeps
// its mode, owner and links. A symbolic link, a folder, a pipe, a socket or a
// device at that name is refused before anything is written, and nothing
// waits for a pipe's reader. The new text's tail beyond the old size is
// written first, so that a full disk leaves the old file as it was.
// Returns "" when saved, else the reason: a refusal's text or the system's words.
std::string saveTextFile(const std::string &path, std::string_view text);

}  // namespace viewer
