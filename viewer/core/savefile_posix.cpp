// The table's file on a POSIX system: lstat to refuse without opening, then O_NOFOLLOW and fstat on what is written.
#include "savefile.h"

#include "commandtext.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

// What stands at a name that is no regular file, or nothing for a regular one.
std::string refusalFor(mode_t mode)
{
    if (S_ISLNK(mode))
        return refusalText(Refusal::Link);
    if (S_ISDIR(mode))
        return refusalText(Refusal::Folder);
    if (S_ISFIFO(mode))
        return refusalText(Refusal::Pipe);
    if (S_ISSOCK(mode))
        return refusalText(Refusal::Socket);
    if (!S_ISREG(mode))
        return refusalText(Refusal::Device);
    return {};
}

std::string systemWords(int error) { return std::strerror(error); }

bool writeAll(int fd, std::string_view text, off_t at)
{
    while (!text.empty()) {
        const ssize_t n = pwrite(fd, text.data(), text.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        text.remove_prefix(size_t(n));
        at += n;
    }
    return true;
}

std::string createNew(const std::string &path, std::string_view text)
{
    // O_EXCL creates no file through a link, dangling or not, that appears meanwhile.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemWords(errno);
    const bool written = writeAll(fd, text, 0) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 && written)
        return systemWords(errno);
    if (!written) {
        unlink(path.c_str());   // no half file left behind
        return systemWords(error);
    }
    return {};
}

// The old bytes stay until the new text's tail has found room: a full disk
// or a quota stops the save there, and the file is cut back to its old size.
std::string rewrite(int fd, const struct stat &old, std::string_view text)
{
    const off_t oldSize = old.st_size;
    if (off_t(text.size()) > oldSize && !writeAll(fd, text.substr(size_t(oldSize)), oldSize)) {
        const int error = errno;
        const int cutBack = ftruncate(fd, oldSize);   // the reason is the write's either way
        static_cast<void>(cutBack);
        return systemWords(error);
    }
    const std::string_view head = text.substr(0, std::min(text.size(), size_t(oldSize)));
    if (!writeAll(fd, head, 0) || ftruncate(fd, off_t(text.size())) != 0 || fsync(fd) != 0)
        return systemWords(errno);
    return {};
}

}  // namespace

std::string saveTextFile(const std::string &path, std::string_view text)
{
    // Refused by its name first, so that a device or a pipe is never opened:
    // opening one can act (a watchdog starts, a pipe waits for its reader).
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT)
            return createNew(path, text);
        return systemWords(errno);
    }
    if (std::string refusal = refusalFor(named.st_mode); !refusal.empty())
        return refusal;

    // What is opened is what was checked: a link put there meanwhile is not
    // followed, a pipe does not block, and fstat tells what was opened.
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? refusalText(Refusal::Link) : systemWords(errno);
    struct stat opened {};
    std::string failure;
    if (fstat(fd, &opened) != 0)
        failure = systemWords(errno);
    else if (failure = refusalFor(opened.st_mode); failure.empty())
        failure = rewrite(fd, opened, text);
    if (close(fd) != 0 && failure.empty())
        failure = systemWords(errno);
    return failure;
}

}  // namespace viewer
