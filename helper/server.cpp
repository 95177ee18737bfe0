// pciview-helper's service: validates each request and passes back the one file it names.
#include "server.h"

#include "protocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace helper {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Sends `status`, with `fd` attached when it is a descriptor.
bool send(int socket, Status status, int fd)
{
    iovec data{&status, sizeof status};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ssize_t sent;
    do
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // Four bytes always fit a stream socket's buffer whole or not at all.
    return sent == sizeof status;
}

// Whether a request line (without its newline) is exactly the kernel's name
// of a function, "DDDD:BB:DD.F" with a device below 32 and a function below
// 8, the domain of four digits or of up to eight with no leading zero.
// Position by position: no blanks, signs, upper case or other spellings of
// the same number, so one function has one name.
bool isRequest(std::string_view line)
{
    const size_t domainDigits = line.find(':');
    if (domainDigits < 4 || domainDigits > 8 || (domainDigits > 4 && line[0] == '0'))
        return false;
    for (size_t i = 0; i < domainDigits; ++i)
        if (hexDigit(line[i]) < 0)
            return false;
    line.remove_prefix(domainDigits - 4);   // the rest as a four-digit domain's
    constexpr std::string_view shape = "hhhh:hh:hh.h";
    static_assert(shape.size() + 4 == RequestLength);
    if (line.size() != shape.size())
        return false;
    unsigned digits[9];
    unsigned n = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] != 'h') {
            if (line[i] != shape[i])
                return false;
            continue;
        }
        int digit = hexDigit(line[i]);
        if (digit < 0)
            return false;
        digits[n++] = unsigned(digit);
    }
    const unsigned device = digits[6] * 16 + digits[7], function = digits[8];
    return device <= 0x1F && function <= 7;
}

}  // namespace

Server::Server(const char *devices) : devices_(open(devices, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (devices_ < 0)
        throw std::system_error(errno, std::generic_category(), std::string("cannot open ") + devices);
}

Server::~Server() { close(devices_); }

bool Server::reply(int socket, std::string_view line)
{
    if (!isRequest(line))
        return send(socket, EINVAL, -1);
    // The request is the entry's name, as checked above. O_NOFOLLOW: config
    // is a file of the kernel's, never a link to elsewhere.
    const std::string path = std::string(line) + "/config";
    int fd = openat(devices_, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return send(socket, errno, -1);
    bool sent = send(socket, 0, fd);
    close(fd);
    return sent;
}

void Server::serve(int socket)
{
    std::string pending;   // the start of a request whose newline has not come yet
    char buffer[256];
    for (;;) {
        ssize_t got = read(socket, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;   // the client is gone: nobody to serve
        pending.append(buffer, size_t(got));
        size_t start = 0;
        for (;;) {
            // A finished line and an unfinished one alike: past RequestLength
            // without a newline, it cannot be a request.
            const size_t end = pending.find('\n', start);
            if ((end == std::string::npos ? pending.size() : end) - start > RequestLength) {
                send(socket, EMSGSIZE, -1);
                return;
            }
            if (end == std::string::npos)
                break;
            if (!reply(socket, std::string_view(pending.data() + start, end - start)))
                return;
            start = end + 1;
        }
        pending.erase(0, start);
    }
}

}  // namespace helper
