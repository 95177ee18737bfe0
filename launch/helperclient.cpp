// pciview's side of pciview-helper: one request and one reply per config file, pkexec to start it.
#include "helperclient.h"

#include "kernel.h"
#include "protocol.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

#ifndef PCIVIEW_INSTALLED_HELPER
#define PCIVIEW_INSTALLED_HELPER "/usr/libexec/pciview/pciview-helper"
#endif

namespace launch {

namespace {

// Once the first reply has come (which may wait on a password), the helper
// answers at once; this long without a reply means it is gone.
constexpr int ReplyTimeoutMs = 5000;
// The most of pkexec's standard error kept for the message: its verdict comes last.
constexpr size_t KeptErrors = 4096;

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// A copy of `fd` above the standard three, close-on-exec, in its place. Made
// where this process runs without some of them, a socket, pipe or received
// file could otherwise become its standard output or error: the table or a
// message written there would go to the helper, or a dup2 onto itself in a
// child would leave it close-on-exec.
int aboveStandard(int fd)
{
    if (fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Why `fd` is not a config file the helper may hand over: it must be a
// regular file on `filesystem` (sysfs), open for reading only, and the very
// file at `config`, which this process may look at itself: another file of
// sysfs (the function's resource file, another function's config) would be
// read as if it held this function's bytes. Empty when it is that file.
std::string whyNotConfig(int fd, unsigned long filesystem, const std::string &config)
{
    struct stat st, asked;
    struct statfs fs;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return "a descriptor that is no regular file";
    if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY || (flags & O_PATH))
        return "a descriptor not open for reading only";
    if (fstatfs(fd, &fs) != 0 || static_cast<unsigned long>(fs.f_type) != filesystem)
        return "a file from outside sysfs";
    if (stat(config.c_str(), &asked) != 0 || asked.st_dev != st.st_dev || asked.st_ino != st.st_ino)
        return "a file other than the config file asked for (" + config + ")";
    return "";
}

// The exit of `pid` within `timeout` ms: its wait status, or -1 while it runs.
int reap(pid_t pid, int timeout)
{
    int status = 0;
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        while (poll(&ended, 1, timeout) < 0 && errno == EINTR) {
        }
        close(pidfd);
    }
    pid_t got;
    while ((got = waitpid(pid, &status, pidfd >= 0 ? WNOHANG : 0)) < 0 && errno == EINTR) {
    }
    return got == pid ? status : -1;
}

}  // namespace

HelperConnection::HelperConnection(int socket, pid_t process, int errors, unsigned long filesystem,
                                   std::string devices)
    : socket_(aboveStandard(socket)), process_(process), errors_(errors >= 0 ? aboveStandard(errors) : -1),
      filesystem_(filesystem), devices_(std::move(devices))
{
    if (errors_ >= 0)
        fcntl(errors_, F_SETFL, fcntl(errors_, F_GETFL) | O_NONBLOCK);
}

HelperConnection::~HelperConnection()
{
    close(socket_);
    if (errors_ >= 0)
        close(errors_);
    // The helper ends at end of file; one that does not is left behind
    // rather than waited for without end.
    if (process_ > 0)
        reap(process_, ReplyTimeoutMs);
}

void HelperConnection::drainErrors(bool toEnd, int timeout)
{
    char buffer[4096];
    while (errors_ >= 0) {
        ssize_t n = read(errors_, buffer, sizeof buffer);
        if (n > 0) {
            said_.append(buffer, size_t(n));
            // Kept apart from pkexec's words: it is no failure.
            const std::string seccompOnly = helper::SeccompOnlyWarning;
            const size_t at = said_.find(seccompOnly);
            if (at != std::string::npos) {
                warning_ = seccompOnly.substr(0, seccompOnly.size() - 1);
                said_.erase(at, seccompOnly.size());
            }
            if (said_.size() > 2 * KeptErrors)
                said_.erase(0, said_.size() - KeptErrors);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && toEnd) {
            pollfd more{errors_, POLLIN, 0};
            if (poll(&more, 1, timeout) > 0)
                continue;
        }
        if (n == 0) {   // pkexec and the helper have both let go of it
            close(errors_);
            errors_ = -1;
        }
        return;
    }
}

bool HelperConnection::waitReadable(int timeout)
{
    for (;;) {
        pollfd watched[2] = {{socket_, POLLIN, 0}, {errors_, POLLIN, 0}};
        int n = poll(watched, errors_ >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // More than a pipe holds of pkexec's complaints must not leave it
        // blocked in a write while this waits for its reply.
        if (errors_ >= 0 && watched[1].revents)
            drainErrors(false, 0);
        if (watched[0].revents)
            return true;
    }
}

int HelperConnection::receive(const std::string &config)
{
    helper::Status status;
    size_t have = 0;
    std::vector<int> fds;
    bool truncated = false;
    while (have < sizeof status) {
        if (!waitReadable(answered_ ? ReplyTimeoutMs : -1)) {
            stalled_ = true;
            break;
        }
        iovec data{reinterpret_cast<char *>(&status) + have, sizeof status - have};
        alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Close-on-exec from the moment it exists here: nothing this process
        // starts may inherit a file that reads as root.
        ssize_t got = recvmsg(socket_, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        truncated = truncated || (message.msg_flags & MSG_CTRUNC);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                for (size_t at = 0; CMSG_LEN((at + 1) * sizeof(int)) <= c->cmsg_len; ++at) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + at * sizeof(int), sizeof fd);
                    fds.push_back(fd);
                }
        have += size_t(got);
    }
    answered_ = true;
    const bool whole = have == sizeof status;
    replied_ = replied_ || whole;
    if (whole && broken_.empty() && !stalled_) {
        if (status == 0 && fds.size() == 1 && !truncated)
            broken_ = whyNotConfig(fds[0], filesystem_, config);
        else if (status == 0)
            broken_ = fds.empty() ? "a success without a descriptor" : "more than one descriptor with one reply";
        else if (status < 0)
            broken_ = "a status that is no error number";
        else if (!fds.empty() || truncated)
            broken_ = "a descriptor with a refusal";
    }
    if (whole && broken_.empty() && !stalled_)
        return status == 0 ? aboveStandard(fds[0]) : -status;
    for (int fd : fds)
        close(fd);
    // Gone, or no longer speaking the protocol: treat alike.
    return -EPIPE;
}

void HelperConnection::hangUp()
{
    gone_ = true;
    shutdown(socket_, SHUT_RDWR);   // so that a helper still running ends too
}

int HelperConnection::openConfig(unsigned bus, unsigned device, unsigned function, uint32_t domain)
{
    if (gone_)
        return -EPIPE;
    const std::string name = portio::sysfsFunctionName(bus, device, function, domain), request = name + "\n";
    ssize_t sent;
    do
        sent = send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    int fd = sent == ssize_t(request.size()) ? receive(devices_ + "/" + name + "/config") : -EPIPE;
    if (fd == -EPIPE)
        hangUp();
    return fd;
}

std::string HelperConnection::whyGone()
{
    const std::string orSudo = ", or run the program as root with sudo.";
    if (stalled_)
        return "pciview-helper is not working: it stopped answering, with no reply within " +
               std::to_string(ReplyTimeoutMs / 1000) + " seconds to a request it answers at once. It may have been "
               "stopped (a terminal's Ctrl-Z stops it with the program; fg or kill -CONT resumes both), or the "
               "kernel may be stuck reading a device's configuration space (see dmesg). Start the program again" +
               orSudo;
    if (!broken_.empty())
        return "pciview-helper is not working: " + broken_ + " came from it where only the answer to a request "
               "(a read-only config file of sysfs, or a refusal) may. It may not be the real helper. Reinstall "
               "the program" + orSudo;
    if (process_ <= 0)
        return "pciview-helper closed its connection before it answered. Start the program again" + orSudo;
    // pkexec's own words, for telling its refusals apart and for the message.
    drainErrors(true, ReplyTimeoutMs);
    std::string said = said_;
    const int status = reap(process_, ReplyTimeoutMs);
    process_ = -1;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    said.erase(0, said.find_first_not_of("\n "));
    // One line for the message: "Not authorized\n\nThis incident..." reads
    // "Not authorized. This incident...".
    for (size_t at; (at = said.find('\n')) != std::string::npos;) {
        size_t end = said.find_first_not_of('\n', at);
        said.replace(at, end - at, at > 0 && said[at - 1] == '.' ? " " : ". ");
    }
    const std::string words = said.empty() ? std::string() : " (pkexec: \"" + said + "\")";

    const std::string need = "Reading the whole PCI configuration space needs administrator rights, which pkexec "
                             "asks polkit for";
    const bool exited = status >= 0 && WIFEXITED(status);
    // Dismissed in an authentication agent; or the end of input at pkexec's
    // own password prompt, where it aborts with SIGTRAP.
    if ((exited && WEXITSTATUS(status) == 126) || (status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTRAP) ||
        contains(said, "unexpected EOF while reading"))
        return "The authentication was cancelled" + words + ". " + need +
               ": start the program again and authenticate when asked" + orSudo;
    // Killed at its own prompt (kill, a closed terminal's hang-up), or the
    // helper killed before it served: no password was checked, nothing read.
    if (status >= 0 && WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const std::string how = " (signal " + std::to_string(signal) + ": " + strsignal(signal) + ")";
        if (!replied_)
            return "pkexec was killed" + how + " before pciview-helper answered, so nothing was read" + words + ". " +
                   need + ": start the program again and authenticate when asked" + orSudo;
        return "pciview-helper was killed" + how + " while it served this program" + words +
               ". Start the program again" + orSudo;
    }
    if (contains(said, "Not authorized") && contains(said, "Authentication failure"))
        return "The password was wrong" + words + ". " + need +
               ": start the program again and give the password of an administrator (your own, if you are one)" +
               orSudo;
    if (contains(said, "Not authorized"))
        // Also what an external agent's wrong password comes to: only
        // pkexec's own prompt lets its PAM failure through to here.
        return "polkit refused to let this user run pciview-helper: a rule says no (or a password typed into the "
               "desktop's authentication dialog or pkttyagent was wrong)" + words + ". " + need +
               ": ask an administrator to allow you the polkit action org.pciview.helper" + orSudo;
    if (contains(said, "No authentication agent") || contains(said, "textual authentication agent") ||
        contains(said, "local authentication agent"))
        return "No polkit authentication agent is running to ask for the password" + words + ". " + need +
               ", through an authentication agent: start the program in a desktop session, whose agent asks, "
               "or with pkttyagent running for it in a terminal (pkttyagent --process PID), or from a terminal "
               "where pkexec asks itself" + orSudo;
    if (contains(said, "Error getting authority") || contains(said, "PolicyKit1"))
        return "polkit is not running, so pkexec cannot ask for the password" + words + ". " + need +
               ": start the system's polkit service (polkitd; systemctl start polkit)" + orSudo;
    std::string how = status < 0          ? "still running"
                      : exited            ? "exit status " + std::to_string(WEXITSTATUS(status))
                                          : "signal " + std::to_string(WTERMSIG(status));
    return "pkexec could not run pciview-helper, " + how + words + ". " + need +
           ": check that the helper is installed" + orSudo;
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
        throw portio::AccessRefused("Reading the whole PCI configuration space needs administrator rights, and " + helper +
                            ", which would read it with them, is missing: " + std::strerror(errno) +
                            ". Reinstall the program, or run it as root with sudo.");
    int ends[2], errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw portio::AccessRefused(std::string("cannot make a socket for pciview-helper: ") + std::strerror(errno) + ".");
    if (pipe2(errors, O_CLOEXEC) != 0) {
        int err = errno;
        close(ends[0]);
        close(ends[1]);
        throw portio::AccessRefused(std::string("cannot make a pipe for pkexec: ") + std::strerror(err) + ".");
    }
    for (int *fd : {&ends[0], &ends[1], &errors[0], &errors[1]})
        *fd = aboveStandard(*fd);
    // The helper's standard input and output are its end of the socket;
    // pkexec's complaints come back through the pipe. Neither of our ends
    // goes to the child: the helper sees end of file when we close ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    const char *pkexec = pkexecPath();
    char *argv[] = {const_cast<char *>("pkexec"), const_cast<char *>(helper.c_str()), nullptr};
    pid_t pid;
    int spawned = posix_spawn(&pid, pkexec, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    close(errors[1]);
    if (spawned != 0) {
        close(ends[0]);
        close(errors[0]);
        if (spawned == ENOENT)
            throw portio::AccessRefused("Reading the whole PCI configuration space needs administrator rights, which this "
                                "program asks for through pkexec, and pkexec is not installed (" + std::string(pkexec) +
                                "). Install it (on Debian and Ubuntu: apt install pkexec), or run the program as root "
                                "with sudo.");
        throw portio::AccessRefused("cannot start pkexec (" + std::string(pkexec) + "): " + std::strerror(spawned) +
                            ". Run the program as root with sudo.");
    }
    return std::make_unique<HelperConnection>(ends[0], pid, errors[0]);
}

}  // namespace launch
