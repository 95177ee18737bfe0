// pciview-helper's request handling under any bytes: whatever comes in on its
// socket, in whatever pieces, the only files it opens are
// DEVICES/DDDD:BB:DD.F/config (a domain of four digits, or of up to eight
// without a leading zero), read-only, close-on-exec and not through a link,
// and exactly those that the complete request lines name, up to the first
// line too long to be a request.
//
// Input: the first byte sets the size of the pieces the rest is written in
// (1 to 256 bytes); the rest goes to the server as it is.
//
// Opening is intercepted at link time (-Wl,--wrap=openat,--wrap=open): every
// open the server's thread makes comes here first.
#include "check.h"
#include "fixture.h"
#include "server.h"

#include <cstdarg>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" int __real_openat(int dirfd, const char *path, int flags, ...);
extern "C" int __real_open(const char *path, int flags, ...);

namespace {

// The one pattern, written apart from the server's own parser.
const std::regex request("([0-9a-f]{4}|[1-9a-f][0-9a-f]{4,7}):[0-9a-f]{2}:[01][0-9a-f]\\.[0-7]");
// The longest request, "DDDDDDDD:BB:DD.F", without its newline.
constexpr size_t longestRequest = 16;

thread_local bool inServer = false;
struct stat devicesFolder;
std::vector<std::string> opened;   // by the server's thread; read after it is joined

void check(int dirfd, const char *path, int flags)
{
    if (!inServer)
        return;
    struct stat dir;
    FUZZ_CHECK(dirfd != AT_FDCWD && fstat(dirfd, &dir) == 0 && dir.st_ino == devicesFolder.st_ino &&
                   dir.st_dev == devicesFolder.st_dev,
               "opened %s relative to something other than the devices folder", path);
    const std::string p = path;
    FUZZ_CHECK(p.size() > 7 && p.compare(p.size() - 7, 7, "/config") == 0 &&
                   std::regex_match(p.substr(0, p.size() - 7), request),
               "opened \"%s\"", path);
    FUZZ_CHECK(flags == (O_RDONLY | O_CLOEXEC | O_NOFOLLOW), "opened %s with flags %#x", path, unsigned(flags));
    opened.push_back(p);
}

// What the server must have opened for `bytes`.
std::vector<std::string> expectedOpens(const std::string &bytes)
{
    std::vector<std::string> want;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = bytes.substr(start, end - start);
        if (line.size() > longestRequest)
            return want;   // the helper hangs up here
        if (std::regex_match(line, request))
            want.push_back(line + "/config");
    }
    return want;
}

struct Fixture {
    fixture::SysfsTree tree;
    Fixture()
    {
        tree.addFunction("0000:00:03.0", std::string(256, '\x33'));
        tree.addFunction("0000:ff:1f.7", std::string(256, '\x77'));
        stat(tree.path().c_str(), &devicesFolder);
    }
};

}  // namespace

extern "C" int __wrap_openat(int dirfd, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    check(dirfd, path, flags);
    return __real_openat(dirfd, path, flags, mode);
}

extern "C" int __wrap_open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    FUZZ_CHECK(!inServer, "the server opened \"%s\" by its own path", path);
    return __real_open(path, flags, mode);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    static helper::Server server(fixture.tree.path().c_str());
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);

    int ends[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socketpair failed");
    opened.clear();
    std::thread serving([end = ends[1]] {
        inServer = true;
        server.serve(end);
        inServer = false;
        close(end);
    });
    // The replies are drained while the request bytes go in, or a server
    // blocked on a full socket would never read the rest.
    std::thread writing([&] {
        for (size_t at = 0; at < bytes.size(); at += piece)
            if (send(ends[0], bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL) < 0)
                break;
        shutdown(ends[0], SHUT_WR);
    });
    for (;;) {
        char status[64];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        iovec io{status, sizeof status};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(ends[0], &message, MSG_CMSG_CLOEXEC) <= 0)
            break;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_type == SCM_RIGHTS)
                for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i)
                    close(reinterpret_cast<int *>(CMSG_DATA(c))[i]);
    }
    writing.join();
    serving.join();
    close(ends[0]);

    const std::vector<std::string> want = expectedOpens(bytes);
    FUZZ_CHECK(opened == want, "opened %zu files, the requests name %zu (first opened: %s)", opened.size(),
               want.size(), opened.empty() ? "none" : opened[0].c_str());
    return 0;
}
