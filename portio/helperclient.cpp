// pciview's side of pciview-helper: one request and one reply per config file, pkexec to start it.
#include "helperclient.h"

#include "kernel.h"
#include "protocol.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#ifndef PCIVIEW_INSTALLED_HELPER
#define PCIVIEW_INSTALLED_HELPER "/usr/libexec/pciview/pciview-helper"
#endif

namespace portio {

namespace {

// Reads a reply: the status, and the descriptor that comes with a 0.
int receive(int socket)
{
    helper::Status status;
    size_t have = 0;
    int fd = -1;
    while (have < sizeof status) {
        iovec data{reinterpret_cast<char *>(&status) + have, sizeof status - have};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Close-on-exec from the moment it exists here: nothing this process
        // starts may inherit a file that reads as root.
        ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
                if (fd >= 0)
                    close(fd);
                std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            }
        have += size_t(got);
    }
    const bool whole = have == sizeof status;
    if (whole && status == 0 && fd >= 0)
        return fd;
    if (fd >= 0)
        close(fd);
    // Gone, or no longer speaking the protocol: treat alike.
    return whole && status > 0 ? -status : -EPIPE;
}

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// A copy of `fd` above the standard three, close-on-exec, for a descriptor
// that must become the child's 0, 1 or 2 by dup2: made where this process
// itself runs without them, the pipe or socket could already be one of them,
// and dup2 onto itself would leave it close-on-exec.
int aboveStandard(int fd)
{
    if (fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

}  // namespace

HelperConnection::HelperConnection(int socket, pid_t process, int errors)
    : socket_(socket), process_(process), errors_(errors)
{
}

HelperConnection::~HelperConnection()
{
    close(socket_);
    if (errors_ >= 0)
        close(errors_);
    if (process_ > 0)
        waitpid(process_, nullptr, 0);
}

int HelperConnection::openConfig(unsigned bus, unsigned device, unsigned function)
{
    const std::string request = sysfsFunctionName(bus, device, function) + "\n";
    ssize_t sent;
    do
        sent = send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    int fd = sent == ssize_t(request.size()) ? receive(socket_) : -EPIPE;
    if (fd == -EPIPE)
        shutdown(socket_, SHUT_RDWR);   // so that a helper still running ends too
    return fd;
}

std::string HelperConnection::whyGone()
{
    const std::string orSudo = ", or run the program as root with sudo.";
    if (process_ <= 0)
        return "pciview-helper closed its connection before it answered. Start the program again" + orSudo;
    // pkexec's own words, for telling its refusals apart and for the message.
    std::string said;
    char buffer[512];
    for (ssize_t n; errors_ >= 0 && said.size() < 4096 && (n = read(errors_, buffer, sizeof buffer)) != 0;)
        if (n > 0)
            said.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    // One line for the message: "Not authorized\n\nThis incident..." reads
    // "Not authorized. This incident...".
    for (size_t at; (at = said.find('\n')) != std::string::npos;) {
        size_t end = said.find_first_not_of('\n', at);
        said.replace(at, end - at, at > 0 && said[at - 1] == '.' ? " " : ". ");
    }
    int status = 0;
    while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
    }
    process_ = -1;
    const std::string words = said.empty() ? std::string() : " (pkexec: \"" + said + "\")";

    const std::string need = "Reading the whole PCI configuration space needs administrator rights, which pkexec "
                             "asks polkit for";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
        return "The authentication was cancelled" + words + ". " + need +
               ": start the program again and authenticate when asked" + orSudo;
    if (contains(said, "Not authorized"))
        return "polkit did not authorise this user to read the whole PCI configuration space: a wrong password, "
               "or a rule that says no" + words + ". Ask an administrator to allow the action org.pciview.helper for you" + orSudo;
    if (contains(said, "No authentication agent") || contains(said, "textual authentication agent"))
        return "No polkit authentication agent is running to ask for the password" + words + ". " + need +
               ": start the program from a desktop session, or from a terminal, where pkexec asks itself" + orSudo;
    if (contains(said, "Error getting authority"))
        return "polkit is not running, so pkexec cannot ask for the password" + words + ". " + need +
               ": start the system's polkit service (polkitd)" + orSudo;
    std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status));
    return "pkexec could not run pciview-helper, " + how + words + ". " + need +
           ": check that polkit is running and the helper is installed" + orSudo;
}

std::string helperPath()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, size_t(n));
        beside = beside.substr(0, beside.rfind('/') + 1) + "pciview-helper";
        if (access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return PCIVIEW_INSTALLED_HELPER;
}

std::unique_ptr<HelperConnection> startHelper()
{
    const std::string helper = helperPath();
    if (access(helper.c_str(), X_OK) != 0)
        throw AccessRefused("Reading the whole PCI configuration space needs administrator rights, and " + helper +
                            ", which would read it with them, is missing: " + std::strerror(errno) +
                            ". Reinstall the program, or run it as root with sudo.");
    int ends[2], errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw AccessRefused(std::string("cannot make a socket for pciview-helper: ") + std::strerror(errno) + ".");
    if (pipe2(errors, O_CLOEXEC) != 0) {
        int err = errno;
        close(ends[0]);
        close(ends[1]);
        throw AccessRefused(std::string("cannot make a pipe for pkexec: ") + std::strerror(err) + ".");
    }
    ends[1] = aboveStandard(ends[1]);
    errors[1] = aboveStandard(errors[1]);
    // The helper's standard input and output are its end of the socket;
    // pkexec's complaints come back through the pipe. Neither of our ends
    // goes to the child: the helper sees end of file when we close ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    char *argv[] = {const_cast<char *>("pkexec"), const_cast<char *>(helper.c_str()), nullptr};
    pid_t pid;
    int spawned = posix_spawnp(&pid, "pkexec", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    close(errors[1]);
    if (spawned != 0) {
        close(ends[0]);
        close(errors[0]);
        if (spawned == ENOENT)
            throw AccessRefused("Reading the whole PCI configuration space needs administrator rights, which this "
                                "program asks for through pkexec, and pkexec is not installed. Install it (on Debian "
                                "and Ubuntu: apt install pkexec), or run the program as root with sudo.");
        throw AccessRefused(std::string("cannot start pkexec: ") + std::strerror(spawned) +
                            ". Run the program as root with sudo.");
    }
    return std::make_unique<HelperConnection>(ends[0], pid, errors[0]);
}

}  // namespace portio
