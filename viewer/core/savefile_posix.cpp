// The table's file on a POSIX system: the folders walked from descriptors, the name judged without opening it, a new file renamed over it.
#include "savefile_posix.h"

#include "commandtext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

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

// The kernel's own limit on links followed in one path.
constexpr int MaxLinks = 40;

// Opens the folder `path` names, relative to the folder `at`, one part at a
// time: each part is opened without following a link, so what is checked is
// what is used. A link is followed only where the saving user or root owns
// it, as protected_symlinks allows in a shared folder: another user who may
// write a folder on the path can put a link there at any moment, and root's
// save must not land wherever that link points.
std::string openFolder(int at, const std::string &path, Fd &folder, int &linksLeft)
{
    Fd current(openat(at, !path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
        return systemWords(errno);
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        Fd next(openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.valid()) {
            current = std::move(next);
            continue;
        }
        if (errno != ENOTDIR && errno != ELOOP)
            return systemWords(errno);
        // The link itself, held open: its owner and its target are read from
        // the same link, whatever is put at the name meanwhile.
        Fd link(openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat linkStat {};
        if (!link.valid() || fstat(link.get(), &linkStat) != 0)
            return systemWords(errno);
        if (!S_ISLNK(linkStat.st_mode))
            return systemWords(ENOTDIR);
        if (linkStat.st_uid != geteuid() && linkStat.st_uid != 0)
            return refusalText(Refusal::OthersFolderLink);
        if (--linksLeft < 0)
            return systemWords(ELOOP);
        std::string target(4096, '\0');
        const ssize_t length = readlinkat(link.get(), "", target.data(), target.size());
        if (length < 0)
            return systemWords(errno);
        target.resize(size_t(length));
        Fd resolved;
        if (std::string failure = openFolder(current.get(), target, resolved, linksLeft); !failure.empty())
            return failure;
        current = std::move(resolved);
    }
    folder = std::move(current);
    return {};
}

bool writeAll(int fd, std::string_view text)
{
    off_t at = 0;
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

// A name no other program can guess, so none can put a link there first.
std::string temporaryName()
{
    std::random_device random;
    char name[32];
    std::snprintf(name, sizeof name, ".pciview-%08x%08x.tmp", unsigned(random()), unsigned(random()));
    return name;
}

// Writes the whole text to `file` and gives it the old file's mode and group.
std::string fill(int file, std::string_view text, const struct stat *old)
{
    if (!writeAll(file, text))
        return systemWords(errno);
    if (old) {
        // The group first: a change of owner or group clears the set-ID bits.
        struct stat made {};
        if (fstat(file, &made) != 0)
            return systemWords(errno);
        if (made.st_gid != old->st_gid && fchown(file, uid_t(-1), old->st_gid) != 0)
            return refusalText(Refusal::ModeNotKept) + " (" + systemWords(errno) + ")";
        if (fchmod(file, old->st_mode & 07777) != 0)
            return refusalText(Refusal::ModeNotKept) + " (" + systemWords(errno) + ")";
        // The kernel drops a set-group-ID bit it does not allow without saying so.
        if (fstat(file, &made) != 0)
            return systemWords(errno);
        if ((made.st_mode & 07777) != (old->st_mode & 07777) || made.st_gid != old->st_gid)
            return refusalText(Refusal::ModeNotKept);
    }
    if (fsync(file) != 0)
        return systemWords(errno);
    return {};
}

// The text in a new file beside `name`, renamed over it once whole; an old
// file's bytes are never touched, so any failure, a kill included, leaves
// them as they were, and any other link to them keeps them.
std::string replace(int folder, const std::string &name, std::string_view text, const struct stat *old)
{
    std::string temporary;
    Fd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = temporaryName();
        // Private until renamed; a new name takes the umask's mode from 0666.
        file.reset(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          old ? 0600 : 0666));
        if (!file.valid() && errno != EEXIST)
            return systemWords(errno);
    }
    if (!file.valid())
        return systemWords(EEXIST);
    std::string failure = fill(file.get(), text, old);
    if (close(file.release()) != 0 && failure.empty())
        failure = systemWords(errno);
    if (failure.empty()) {
        if (old) {
            if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
                failure = systemWords(errno);
        } else if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
            // A name taken meanwhile is not replaced; a file system without
            // RENAME_NOREPLACE gets the same from a hard link.
            if (errno != EINVAL || linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0)
                failure = systemWords(errno);
        }
    }
    unlinkat(folder, temporary.c_str(), 0);   // nothing left behind; gone already after a rename
    if (failure.empty()) {
        // The rename itself on the disk, as far as the folder can be opened to say so.
        Fd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable.valid())
            fsync(readable.get());
    }
    return failure;
}

}  // namespace

std::string saveTextFile(const std::string &path, std::string_view text)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return refusalText(Refusal::Folder);
    Fd folder;
    int linksLeft = MaxLinks;
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (std::string failure = openFolder(AT_FDCWD, folderPath, folder, linksLeft); !failure.empty())
        return failure;

    // Judged by its name in that folder, never opened: opening a device or a
    // pipe can act, and opening another user's file in a sticky folder is
    // what protected_regular forbids.
    struct stat old {};
    if (fstatat(folder.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return systemWords(errno);
        return replace(folder.get(), name, text, nullptr);
    }
    if (std::string refusal = refusalFor(old.st_mode); !refusal.empty())
        return refusal;
    // Its owner could not be kept, and root replacing another user's file
    // would hand that user's name to root's text.
    if (old.st_uid != geteuid())
        return refusalText(Refusal::OthersFile);
    // A file its owner made read-only stays as it is, as a write in place would.
    if (faccessat(folder.get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return systemWords(errno);
    return replace(folder.get(), name, text, &old);
}

}  // namespace viewer
