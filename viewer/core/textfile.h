// A whole file (or pipe) read into memory, up to a size no such file of ours reaches.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace viewer {

// The file is larger than the reader's limit; what() says so.
class FileTooLarge : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text of `path`, which may be a pipe (-F <(...)). Throws FileTooLarge
// past `limit` bytes, so that /dev/zero or a disk image named by mistake is
// not read to its end, and std::runtime_error with the system's words when
// it cannot be opened or read (a folder: "Is a directory").
std::string readTextFile(const std::string &path, size_t limit);

}  // namespace viewer
