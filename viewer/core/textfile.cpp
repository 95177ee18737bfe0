// Reading a whole file with a limit, for the PCI ID database and lspci dumps.
#include "textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace viewer {

std::string readTextFile(const std::string &path, size_t limit)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        throw std::runtime_error(std::strerror(errno));
    std::string text;
    // A regular file's size, known ahead, spares the copies of a growing
    // string (pci.ids is 1.4 MB, read at every start).
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        if (size > 0 && size_t(size) <= limit)
            text.reserve(size_t(size) + 1);
        std::rewind(file.get());
    }
    char chunk[1 << 16];
    for (;;) {
        errno = 0;
        const size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        text.append(chunk, n);
        if (text.size() > limit)
            throw FileTooLarge("larger than " + std::to_string(limit >> 20) + " MiB");
        if (n < sizeof chunk) {
            // A folder opens, and its first read fails with EISDIR.
            if (std::ferror(file.get()))
                throw std::runtime_error(std::strerror(errno ? errno : EIO));
            return text;
        }
    }
}

}  // namespace viewer
