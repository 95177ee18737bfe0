// pciview-helper's service: validates each request and passes back the one file it names.
#include "server.h"

#include "protocol.h"

#include <cerrno>
#include <cstdio>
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

}  // namespace

std::optional<Function> parseRequest(std::string_view line)
{
    // Position by position against "0000:hh:hh.h": no blanks, signs, upper
    // case or other spellings of the same number, so one function has one name.
    constexpr std::string_view shape = "0000:hh:hh.h";
    static_assert(shape.size() == RequestLength);
    if (line.size() != shape.size())
        return std::nullopt;
    unsigned digits[5];
    unsigned n = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] != 'h') {
            if (line[i] != shape[i])
                return std::nullopt;
            continue;
        }
        int digit = hexDigit(line[i]);
        if (digit < 0)
            return std::nullopt;
        digits[n++] = unsigned(digit);
    }
    Function f{digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4]};
    if (f.device > 0x1F || f.function > 7)
        return std::nullopt;
    return f;
}

Server::Server(const char *devices) : devices_(open(devices, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (devices_ < 0)
        throw std::system_error(errno, std::generic_category(), std::string("cannot open ") + devices);
}

Server::~Server() { close(devices_); }

int Server::reply(int socket, std::string_view line)
{
    if (!parseRequest(line))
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
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string_view line(pending.data() + start, end - start);
            if (line.size() > RequestLength) {
                send(socket, EMSGSIZE, -1);
                return;
            }
            if (!reply(socket, line))
                return;
        }
        pending.erase(0, start);
        if (pending.size() > RequestLength) {
            send(socket, EMSGSIZE, -1);
            return;
        }
    }
}

}  // namespace helper
