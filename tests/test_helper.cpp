// pciview-helper: its server over a socket pair on a throw-away tree, the
// program itself, the backend reading through it, and, as root, a user who
// gets 64 bytes by their own open and all 256 through a helper run as root.
#include "busscan.h"
#include "confine.h"
#include "fixture.h"
#include "helperclient.h"
#include "kernel.h"
#include "protocol.h"
#include "registertable.h"
#include "server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <seccomp.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using portio::AccessRefused;
using launch::HelperConnection;
using portio::KernelBackend;

using fixture::image;
using fixture::name;

std::string readAll(int fd)
{
    std::string bytes(512, '\0');
    ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(got < 0 ? 0 : size_t(got));
    return bytes;
}

void sendAll(int socket, const std::string &bytes, size_t piece)
{
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (send(socket, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL) < 0)
            return;   // the helper hung up: what it said is still to be read
}

// What fstatfs says of the filesystem a tree is on: the test's server
// sends files of its own tree, not of sysfs.
unsigned long filesystemOf(const std::string &path)
{
    struct statfs fs {};
    statfs(path.c_str(), &fs);
    return static_cast<unsigned long>(fs.f_type);
}

// One reply as it comes off the socket, or nothing at end of file.
struct Reply {
    helper::Status status;
    int fd;   // -1 when none came with it
};

std::optional<Reply> receive(int socket)
{
    Reply reply{0, -1};
    size_t have = 0;
    while (have < sizeof reply.status) {
        iovec data{reinterpret_cast<char *>(&reply.status) + have, sizeof reply.status - have};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (got <= 0)
            return std::nullopt;
        if (cmsghdr *c = CMSG_FIRSTHDR(&message); c && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(&reply.fd, CMSG_DATA(c), sizeof reply.fd);
        have += size_t(got);
    }
    return reply;
}

// A Server on a thread of its own, serving one end of a socket pair; the
// test holds the other end.
class Served {
public:
    explicit Served(const std::string &devices) : server_(std::make_unique<helper::Server>(devices.c_str()))
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error("socketpair failed");
        client_ = ends[0];
        thread_ = std::thread([this, end = ends[1]] {
            server_->serve(end);
            close(end);
        });
    }
    ~Served()
    {
        if (client_ >= 0)
            close(client_);
        thread_.join();
    }
    int client() const { return client_; }
    // Hands the test's end over, to a HelperConnection.
    int release() { return std::exchange(client_, -1); }

private:
    std::unique_ptr<helper::Server> server_;
    int client_ = -1;
    std::thread thread_;
};

struct ServerTest : ::testing::Test {
    fixture::SysfsTree tree;
    void SetUp() override
    {
        for (unsigned dev : {0u, 3u})
            tree.addFunction(name(0, dev, 0), image(0, dev, 0));
        tree.addFunction(name(0xFF, 0x1F, 7), image(0xFF, 0x1F, 7));
        tree.addFunction("10000:00:03.0", image(0, 3, 0));   // behind a VMD controller
        // A config that is a link to another function's file must not be followed.
        std::filesystem::create_directories(tree.path() + "/" + name(0, 6, 0));
        std::filesystem::create_symlink(tree.path() + "/" + name(0, 3, 0) + "/config",
                                        tree.path() + "/" + name(0, 6, 0) + "/config");
    }
};

// Every exchange is tried with the bytes in one write and one byte per write,
// so that requests arrive both whole and split.
TEST_F(ServerTest, AnswersEveryRequestAndRefusesAllButTheOnePattern)
{
    const std::string bytes03 = image(0, 3, 0);
    struct Case {
        const char *what;
        std::string sent;
        std::vector<helper::Status> replies;   // 0: served, with the image of 00:03.0 or ff:1f.7
        bool hangsUp;                          // the helper closes after the replies
    };
    const Case cases[] = {
        {"a function that exists", "0000:00:03.0\n", {0}, false},
        {"the highest function", "0000:ff:1f.7\n", {0}, false},
        {"no such function", "0000:00:07.0\n", {ENOENT}, false},
        {"a config that is a link", "0000:00:06.0\n", {ELOOP}, false},
        {"device 32", "0000:00:20.0\n", {EINVAL}, false},
        {"function 8", "0000:00:03.8\n", {EINVAL}, false},
        {"another domain", "0001:00:03.0\n", {ENOENT}, false},
        {"a domain of five digits", "10000:00:03.0\n", {0}, false},
        {"a domain with a zero before its four digits", "00000:00:03.0\n", {EINVAL}, false},
        {"a domain of three digits", "000:00:03.0\n", {EINVAL}, false},
        {"a domain in upper case", "1000A:00:03.0\n", {EINVAL}, false},
        {"a domain longer than any", "100000000:00:03.0\n", {EMSGSIZE}, true},
        {"upper case", "0000:FF:1F.7\n", {EINVAL}, false},
        {"a blank for a zero", "0000:00: 3.0\n", {EINVAL}, false},
        {"a path", "../../../etc\n", {EINVAL}, false},
        {"a short request", "0000:0:3.0\n", {EINVAL}, false},
        {"an empty line", "\n", {EINVAL}, false},
        {"garbage, then a request", std::string("\xff\x00\x01\x7f\n0000:00:03.0\n", 18), {EINVAL, 0}, false},
        {"requests back to back", "0000:00:03.0\n0000:00:07.0\n0000:ff:1f.7\n", {0, ENOENT, 0}, false},
        {"a request with CR LF", "0000:00:03.0\r\n0000:00:03.0\n", {EINVAL, 0}, false},
        {"a line longer than any request", "0000:00:03.0/../../x\n", {EMSGSIZE}, true},
        {"1 MB without a newline", std::string(1 << 20, '0'), {EMSGSIZE}, true},
        {"closed in the middle of a request", "0000:00:0", {}, false},
    };
    for (const Case &c : cases)
        for (size_t piece : {c.sent.size(), size_t(1)}) {
            SCOPED_TRACE(std::string(c.what) + (piece == 1 ? ", a byte per write" : ", in one write"));
            Served served(tree.path());
            sendAll(served.client(), c.sent, piece);
            size_t servedCount = 0;
            for (helper::Status want : c.replies) {
                std::optional<Reply> reply = receive(served.client());
                ASSERT_TRUE(reply);
                EXPECT_EQ(reply->status, want) << std::strerror(reply->status);
                EXPECT_EQ(reply->fd >= 0, want == 0);
                if (reply->fd >= 0) {
                    std::string got = readAll(reply->fd);
                    EXPECT_TRUE(got == bytes03 || got == image(0xFF, 0x1F, 7));
                    close(reply->fd);
                    ++servedCount;
                }
            }
            if (!c.hangsUp && !c.sent.empty() && c.sent.back() == '\n') {
                // Still serving after whatever came before.
                sendAll(served.client(), "0000:00:03.0\n", 13);
                std::optional<Reply> reply = receive(served.client());
                ASSERT_TRUE(reply);
                EXPECT_EQ(reply->status, 0);
                EXPECT_EQ(readAll(reply->fd), bytes03);
                close(reply->fd);
            }
            if (!c.hangsUp)
                shutdown(served.client(), SHUT_WR);   // the client is done: the helper must end
            EXPECT_FALSE(receive(served.client())) << "a reply too many, or no end";
        }
}

TEST_F(ServerTest, TheDescriptorIsReadOnlyCloseOnExecAndFollowsAFunctionThatGoes)
{
    Served served(tree.path());
    HelperConnection helper(served.release(), -1, -1, filesystemOf(tree.path()), tree.path());
    int fd = helper.openConfig(0, 3, 0);
    ASSERT_GE(fd, 0) << std::strerror(-fd);
    EXPECT_EQ(readAll(fd), image(0, 3, 0));
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_LT(write(fd, "x", 1), 0);
    close(fd);

    std::filesystem::remove_all(tree.path() + "/" + name(0, 3, 0));   // the function disappears
    EXPECT_EQ(helper.openConfig(0, 3, 0), -ENOENT);
    EXPECT_EQ(helper.openConfig(0, 0x20, 0), -EINVAL);   // out of range: refused before any open
    tree.addFunction(name(0, 3, 0), image(0, 3, 1));      // and comes back
    fd = helper.openConfig(0, 3, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readAll(fd), image(0, 3, 1));
    close(fd);
}

// The user's own reads are cut to 64 bytes (the clipped tree); the helper
// serves the whole files (the full tree).
struct ThroughHelperTest : ::testing::Test {
    fixture::SysfsTree clipped, full;
    viewer::RegisterTable table;
    void SetUp() override
    {
        for (unsigned dev : {0u, 3u, 4u}) {
            clipped.addFunction(name(0, dev, 0), image(0, dev, 0).substr(0, 64));
            full.addFunction(name(0, dev, 0), image(0, dev, 0));
        }
        table.writeLabels();
    }
    std::string refresh(unsigned dev)
    {
        std::string d = std::to_string(dev);
        table.refresh(std::string_view("0"), std::string_view(d), std::string_view("0"));
        std::string shown;
        for (int offset = 0; offset < 256; ++offset)
            shown += table.cell(offset % 16 + 1, offset / 16 + 1);
        return shown;
    }
    static std::string hex(const std::string &bytes)
    {
        std::string text;
        for (unsigned char b : bytes)
            text += viewer::IntToHex(b, 2);
        return text;
    }
};

TEST_F(ThroughHelperTest, ReadsWholeFilesThroughTheHelperOnceTheUsersOwnAreClipped)
{
    Served served(full.path());
    int started = 0;
    KernelBackend kernel(clipped.path(), [&] {
        ++started;
        return std::make_unique<HelperConnection>(served.release(), -1, -1, filesystemOf(full.path()), full.path());
    });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(kernel.helperWarning(), "");
    portio::bind(kernel);
    EXPECT_EQ(refresh(3), hex(image(0, 3, 0)));
    EXPECT_EQ(refresh(4), hex(image(0, 4, 0)));
    EXPECT_EQ(refresh(5), std::string(512, 'F'));   // no such function: all ones
    full.removeFunction(name(0, 3, 0));
    EXPECT_EQ(refresh(3), std::string(512, 'F'));
}

// A helper confined by seccomp alone says so on standard error before it
// answers: the backend passes it on, and the About box's words for how the
// bytes are read carry it; pkexec's words for a failure do not.
TEST_F(ThroughHelperTest, TheHelpersNoLandlockWarningReachesTheAboutBox)
{
    Served served(full.path());
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const std::string warning = helper::SeccompOnlyWarning;
    ASSERT_EQ(write(errors[1], warning.data(), warning.size()), ssize_t(warning.size()));
    close(errors[1]);
    KernelBackend kernel(clipped.path(), [&] {
        return std::make_unique<HelperConnection>(served.release(), -1, errors[0], filesystemOf(full.path()),
                                                  full.path());
    });
    fixture::BoundPorts bound(kernel);
    EXPECT_EQ(kernel.helperWarning() + "\n", warning);
    EXPECT_NE(portio::boundDescription().find("this kernel has no Landlock"), std::string::npos)
        << portio::boundDescription();
}

// Domains other than 0000 (other PCI segments, a VMD domain), which
// mechanism #1 does not reach: listed from the tree in lspci's order, entries
// of other spellings left out, and read whole from their config files, by the
// user's own reads or through the helper once those are clipped.
TEST_F(ThroughHelperTest, EveryOtherDomainListedAndReadWholeThroughItsConfigFile)
{
    const std::vector<std::pair<std::string, portio::SysfsFunction>> domains = {
        {"0001:00:00.0", {1, 0, 0, 0}}, {"10000:e1:00.0", {0x10000, 0xE1, 0, 0}}, {"0001:02:1f.7", {1, 2, 0x1F, 7}}};
    for (const auto &[entry, f] : domains) {
        std::string bytes = image(f.bus, f.device, f.function);
        bytes[0] = char(f.domain);   // tells domains apart
        bytes += std::string(4096 - 256, char(f.domain >> 16));
        clipped.addFunction(entry, bytes.substr(0, 64));
        full.addFunction(entry, bytes);
    }
    for (const char *other : {"0001:00:00.0x", "00010000:e1:00.0", "0001:00:20.0", "0002:00:00.0.old"})
        full.addFunction(other, image(0, 0, 0));
    const std::vector<portio::SysfsFunction> listed = portio::otherDomainFunctions(full.path());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(portio::sysfsFunctionName(listed[0].bus, listed[0].device, listed[0].function, listed[0].domain), "0001:00:00.0");
    EXPECT_EQ(portio::sysfsFunctionName(listed[1].bus, listed[1].device, listed[1].function, listed[1].domain), "0001:02:1f.7");
    EXPECT_EQ(portio::sysfsFunctionName(listed[2].bus, listed[2].device, listed[2].function, listed[2].domain), "10000:e1:00.0");

    Served served(full.path());
    KernelBackend own(full.path());
    KernelBackend helped(clipped.path(), [&] {
        return std::make_unique<HelperConnection>(served.release(), -1, -1, filesystemOf(full.path()), full.path());
    });
    for (KernelBackend *kernel : {&own, &helped})
        for (const auto &[entry, f] : domains) {
            SCOPED_TRACE(entry + (kernel == &own ? ", own reads" : ", through the helper"));
            std::ifstream file(full.path() + "/" + entry + "/config", std::ios::binary);
            const std::string want((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::vector<uint8_t> got = kernel->readConfigFile(f);
            EXPECT_EQ(std::string(got.begin(), got.end()), want);
        }
    EXPECT_TRUE(own.readConfigFile({2, 0, 0, 0}).empty());   // not listed: nothing made up
}

// The dword reader and the enhanced method read through the helper's
// descriptor as through the user's own file: no other request.
TEST_F(ThroughHelperTest, DwordsAndExtendedSpaceReadThroughTheSameDescriptor)
{
    std::string express;
    for (int i = 0; i < 4096; ++i)
        express += char(i * 7);
    clipped.addFunction(name(0, 6, 0), express.substr(0, 64));
    full.addFunction(name(0, 6, 0), express);
    Served served(full.path());
    KernelBackend kernel(clipped.path(), [&] {
        return std::make_unique<HelperConnection>(served.release(), -1, -1, filesystemOf(full.path()), full.path());
    });
    fixture::BoundPorts bound(kernel);
    const viewer::ConfigBytes bytes = viewer::readFunctionDwords(0, 6, 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), express.substr(0, 256));
    const std::vector<uint8_t> extended = viewer::readExtendedSpace(0, 6, 0);
    EXPECT_EQ(std::string(extended.begin(), extended.end()), express.substr(256));
    EXPECT_TRUE(viewer::readExtendedSpace(0, 3, 0).empty());   // a 256-byte file
}

TEST_F(ThroughHelperTest, NoHelperIsStartedWhereTheUserReadsWholeFiles)
{
    KernelBackend kernel(full.path(), [&]() -> std::unique_ptr<HelperConnection> {
        ADD_FAILURE() << "started a helper";
        return nullptr;
    });
}

TEST_F(ThroughHelperTest, TheStartIsRefusedWhenTheHelperCannotGiveWholeFiles)
{
    fixture::SysfsTree empty;
    struct Case {
        const char *what;
        std::string served;   // the tree the helper serves; empty: a helper that has gone
        const char *says;
    };
    const Case cases[] = {
        {"the helper is gone", "", "closed its connection"},
        {"its files are clipped too", clipped.path(), "even through pciview-helper"},
        {"it has no such function", empty.path(), "No such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Served> served;
        int socket;
        if (c.served.empty()) {
            int ends[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
            close(ends[1]);
            socket = ends[0];
        } else {
            served.emplace(c.served);
            socket = served->release();
        }
        try {
            KernelBackend kernel(clipped.path(), [&] {
                return std::make_unique<HelperConnection>(socket, -1, -1, filesystemOf(clipped.path()), clipped.path());
            });
            ADD_FAILURE() << "started";
        } catch (const AccessRefused &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A child process with `in` as its standard input and output, standard error
// to a pipe, optionally as another user first.
struct Child {
    pid_t pid;
    int errors;   // read end of its standard error
};

Child spawn(const std::vector<std::string> &argv, int in, std::optional<uid_t> user = std::nullopt,
            const char *path = nullptr)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        // Above the standard three first: dup2 onto itself would keep close-on-exec.
        in = fcntl(in, F_DUPFD, 3);
        dup2(in, 0);
        dup2(in, 1);
        dup2(err[1], 2);
        if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0))
            _exit(125);
        if (path)
            setenv("PATH", path, 1);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(124);
    }
    close(err[1]);
    return {pid, err[0]};
}

std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(fd);
    return text;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(HelperProgram, RunsOnlyWithAUnixStreamSocketAndNoArguments)
{
    struct Case {
        const char *what;
        int domain, type;   // -1: /dev/null; 0: a pipe
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"/dev/null", -1, 0, {}},
        {"a pipe", 0, 0, {}},
        {"a datagram socket", AF_UNIX, SOCK_DGRAM, {}},
        {"an argument", AF_UNIX, SOCK_STREAM, {"/tmp"}},
        {"a Unix stream socket", AF_UNIX, SOCK_STREAM, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        if (c.domain < 0) {
            ends[0] = open("/dev/null", O_RDWR | O_CLOEXEC);
            ends[1] = dup(ends[0]);
        } else if (c.domain == 0) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            std::swap(ends[0], ends[1]);   // the child reads
        } else {
            ASSERT_EQ(socketpair(c.domain, c.type | SOCK_CLOEXEC, 0, ends), 0);
        }
        std::vector<std::string> argv{HELPER};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Child child = spawn(argv, ends[1]);
        close(ends[1]);
        const bool serves = c.type == SOCK_STREAM && c.arguments.empty();
        if (serves) {
            // Device 32 is refused before any file is opened: no PCI bus needed.
            sendAll(ends[0], "0000:00:20.0\n", 13);
            std::optional<Reply> reply = receive(ends[0]);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, EINVAL);
        }
        close(ends[0]);
        std::string said = drain(child.errors);
        int status = exitStatus(child.pid);
        if (serves) {
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(status, 0);
            EXPECT_NE(said.find("Unix stream socket"), std::string::npos) << said;
        }
    }
}

TEST(HelperProgram, EndsWhenItsClientDies)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Child helper = spawn({HELPER}, ends[1]);
    close(ends[1]);
    pid_t client = fork();
    if (client == 0) {
        // Holds the other end, mid-request, until it is killed.
        sendAll(ends[0], "0000:00", 7);
        pause();
        _exit(0);
    }
    close(ends[0]);
    kill(client, SIGKILL);
    exitStatus(client);
    int pidfd = int(syscall(SYS_pidfd_open, helper.pid, 0));
    ASSERT_GE(pidfd, 0);
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, 1000), 1) << "the helper outlived its client by a second";
    close(pidfd);
    if (ended.revents == 0)
        kill(helper.pid, SIGKILL);
    EXPECT_EQ(exitStatus(helper.pid), 0);
    close(helper.errors);
}

constexpr uid_t Nobody = 65534;

// Whether `pid` ends within `ms` milliseconds; it is killed if not.
bool endsWithin(pid_t pid, int ms)
{
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd ended{pidfd, POLLIN, 0};
    const bool ends = poll(&ended, 1, ms) == 1;
    if (!ends)
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    close(pidfd);
    return ends;
}

// The fields of /proc/PID/status by name.
std::map<std::string, std::string> procStatus(pid_t pid)
{
    std::map<std::string, std::string> fields;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (size_t colon = line.find(':'); colon != std::string::npos) {
            const size_t value = line.find_first_not_of(" \t", colon + 1);
            fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
        }
    return fields;
}

// A root helper stopped by its user (Ctrl-Z stops the whole job, root's
// helper with it) whose client then ends must not stay behind: as pkexec
// leaves it, a root child of a client that runs as the user, on a socket
// the user made; and as pcitable's start by sudo leaves it, the server child
// that stays root when pcitable becomes the user.
TEST(HelperProgram, EndsWithItsClientEvenWhenStopped)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a root helper of another user's client";
    // pkexec's start: the helper is the client's child and root; the
    // client made the socket as the user.
    {
        SCOPED_TRACE("started as pkexec starts it");
        int pass[2], report[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pass), 0);
        ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
        const pid_t client = fork();
        if (client == 0) {
            const pid_t helper = fork();
            if (helper == 0) {   // root: takes its end of the user's socket, then is the helper
                alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
                char byte;
                iovec data{&byte, 1};
                msghdr message{};
                message.msg_iov = &data;
                message.msg_iovlen = 1;
                message.msg_control = control;
                message.msg_controllen = sizeof control;
                if (recvmsg(pass[1], &message, 0) != 1 || !CMSG_FIRSTHDR(&message))
                    _exit(125);
                int end;
                std::memcpy(&end, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof end);
                end = fcntl(end, F_DUPFD, 3);
                dup2(end, 0);
                dup2(end, 1);
                execl(HELPER, HELPER, static_cast<char *>(nullptr));
                _exit(124);
            }
            int ends[2];
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0 ||
                socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
                _exit(125);
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
            char byte = 0;
            iovec data{&byte, 1};
            msghdr message{};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr *c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &ends[1], sizeof ends[1]);
            if (sendmsg(pass[0], &message, 0) != 1)
                _exit(125);
            close(ends[1]);
            // Once it answers, it serves: tied to this client by now.
            sendAll(ends[0], "0000:00:20.0\n", 13);
            std::optional<Reply> reply = receive(ends[0]);
            const pid_t served = reply && reply->status == EINVAL ? helper : -1;
            if (write(report[1], &served, sizeof served) != sizeof served)
                _exit(125);
            pause();
            _exit(0);
        }
        close(report[1]);
        pid_t helper = -1;
        ASSERT_EQ(read(report[0], &helper, sizeof helper), ssize_t(sizeof helper));
        close(report[0]);
        ASSERT_GT(helper, 0) << "the helper did not serve";
        kill(helper, SIGSTOP);
        kill(client, SIGKILL);
        EXPECT_EQ(exitStatus(client), 128 + SIGKILL);
        EXPECT_TRUE(endsWithin(helper, 2000)) << "the stopped helper outlived its client";
        close(pass[0]);
        close(pass[1]);
    }
    // sudo's start: pcitable forks the root server, then becomes the user
    // and waits on -F's pipe here.
    {
        SCOPED_TRACE("pcitable started by sudo");
        int in[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(fchmod(in[0], 0666), 0);   // for the user to open again as /dev/stdin
        const pid_t pcitable = fork();
        if (pcitable == 0) {
            dup2(in[0], 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("SUDO_UID", "65534", 1);
            setenv("SUDO_GID", "65534", 1);
            execl(PCITABLE, PCITABLE, "-x", "-F", "/dev/stdin", static_cast<char *>(nullptr));
            _exit(124);
        }
        close(in[0]);
        // The server: pcitable's child, once its system-call filter is in.
        pid_t server = -1;
        for (int tries = 0; tries < 200 && server < 0; ++tries) {
            std::ifstream children("/proc/" + std::to_string(pcitable) + "/task/" + std::to_string(pcitable) +
                                   "/children");
            pid_t child;
            if (children >> child && procStatus(child)["Seccomp"] == "2")
                server = child;
            else
                usleep(10000);
        }
        ASSERT_GT(server, 0) << "no server child confined within 2 s";
        kill(server, SIGSTOP);
        kill(pcitable, SIGKILL);
        EXPECT_EQ(exitStatus(pcitable), 128 + SIGKILL);
        EXPECT_TRUE(endsWithin(server, 2000)) << "the stopped server outlived pcitable";
        close(in[1]);
    }
}

// On a kernel without Landlock (here: its calls made to say ENOSYS, as such
// a kernel's do) the helper still serves, under seccomp alone, and says so.
TEST(HelperProgram, WithoutLandlockServesAndSaysItIsConfinedBySeccompOnly)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int in = fcntl(ends[1], F_DUPFD, 3);
        dup2(in, 0);
        dup2(in, 1);
        dup2(err[1], 2);
        scmp_filter_ctx noLandlock = seccomp_init(SCMP_ACT_ALLOW);
        if (!noLandlock || seccomp_rule_add(noLandlock, SCMP_ACT_ERRNO(ENOSYS), SYS_landlock_create_ruleset, 0) ||
            seccomp_load(noLandlock))
            _exit(125);
        execl(HELPER, HELPER, static_cast<char *>(nullptr));
        _exit(124);
    }
    close(err[1]);
    close(ends[1]);
    sendAll(ends[0], "0000:00:20.0\n", 13);
    std::optional<Reply> reply = receive(ends[0]);
    close(ends[0]);
    EXPECT_EQ(exitStatus(pid), 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, EINVAL);
    EXPECT_EQ(drain(err[0]), helper::SeccompOnlyWarning);
}


std::string maxOpenFiles(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Max open files", 0) == 0)
            return line;
    return "";
}

// Once it serves, the root helper holds CAP_SYS_ADMIN alone, cannot gain
// anything back, and runs under its system-call filter.
TEST(HelperProgram, ServesWithOneCapabilityNoNewPrivilegesAndASystemCallFilter)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the helper as root";
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Child helper = spawn({HELPER}, ends[1]);
    close(ends[1]);
    // An answer means it is serving, so past its confinement.
    sendAll(ends[0], "0000:00:20.0\n", 13);
    std::optional<Reply> reply = receive(ends[0]);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, EINVAL);

    std::map<std::string, std::string> status = procStatus(helper.pid);
    const std::string sysAdminOnly = "0000000000200000";   // bit 21
    EXPECT_EQ(status["CapEff"], sysAdminOnly);
    EXPECT_EQ(status["CapPrm"], sysAdminOnly);
    EXPECT_EQ(status["CapBnd"], sysAdminOnly);
    EXPECT_EQ(status["CapInh"], "0000000000000000");
    EXPECT_EQ(status["CapAmb"], "0000000000000000");
    EXPECT_EQ(status["NoNewPrivs"], "1");
    EXPECT_EQ(status["Seccomp"], "2") << "2: a filter";
    unsigned long soft = 0, hard = 0;
    EXPECT_EQ(std::sscanf(maxOpenFiles(helper.pid).c_str(), "Max open files %lu %lu", &soft, &hard), 2);
    EXPECT_LE(hard, 16u) << maxOpenFiles(helper.pid);
    EXPECT_LE(soft, hard);

    close(ends[0]);
    EXPECT_EQ(exitStatus(helper.pid), 0);
    EXPECT_EQ(drain(helper.errors), "");
}

// The server class confined in a forked child, as the helper confines it:
// it still serves; the first call outside its list kills it, and an open
// that the list lets through (the flags and folder descriptor it allows)
// still reaches no file but a config file, whatever path it names.
TEST_F(ServerTest, ConfinedItServesAndDiesOfAnyOtherCallOrOpensNothingElse)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;   // the filter lets AddressSanitizer's run-time open files
#else
    constexpr bool sanitized = false;
#endif
    enum Outcome { Exits, Killed, Fails, Succeeds };
    constexpr int exact = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;   // the flags the filter lets through
    struct Case {
        const char *what;
        long (*call)(int devices);   // after serving; null: none
        Outcome outcome;
    };
    const Case cases[] = {
        {"nothing else", nullptr, Exits},
        {"execve", [](int) -> long { return execl("/bin/true", "true", static_cast<char *>(nullptr)); }, Killed},
        {"a socket", [](int) -> long { return socket(AF_INET, SOCK_STREAM, 0); }, Killed},
        {"executable memory",
         [](int) -> long {
             return mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED ? -1
                                                                                                                 : 0;
         },
         Killed},
        {"setuid", [](int) -> long { return setuid(0); }, Killed},
        // Under AddressSanitizer the filter lets any open through; Landlock
        // still refuses these.
        {"an open outside the devices folder", [](int) -> long { return open("/etc/hostname", O_RDONLY | O_CLOEXEC); },
         sanitized ? Fails : Killed},
        {"a config file opened for writing",
         [](int devices) -> long { return openat(devices, "0000:00:03.0/config", O_RDWR | O_CLOEXEC | O_NOFOLLOW); },
         sanitized ? Fails : Killed},
        // The kernel ignores the folder descriptor for an absolute path, and
        // ".." climbs out of it: the filter sees neither.
        {"an absolute path with the allowed flags",
         [](int devices) -> long { return openat(devices, "/etc/passwd", exact); }, Fails},
        {"a path out of the folder with the allowed flags",
         [](int devices) -> long { return openat(devices, "../../../../../../../../../../etc/passwd", exact); },
         Fails},
        {"a config file with the allowed flags",
         [](int devices) -> long { return openat(devices, "0000:00:03.0/config", exact); }, Succeeds},
    };
    constexpr int NoLandlock = 77;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            try {
                helper::Server server(tree.path().c_str());
                const helper::Confinement layers = helper::confine(server.devices(), tree.path().c_str());
                server.serve(ends[1]);
                if (c.call)
                    _exit(c.call(server.devices()) >= 0 ? 1 : layers == helper::Confinement::SeccompOnly ? NoLandlock : 0);
            } catch (const std::exception &) {
                _exit(3);
            }
            _exit(0);
        }
        close(ends[1]);
        sendAll(ends[0], "0000:00:03.0\n", 13);
        std::optional<Reply> reply = receive(ends[0]);
        ASSERT_TRUE(reply) << "no answer from the confined server";
        EXPECT_EQ(reply->status, 0);
        EXPECT_EQ(readAll(reply->fd), image(0, 3, 0));
        close(reply->fd);
        close(ends[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const int exited = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        switch (c.outcome) {
        case Exits:
        case Fails:
            if (exited == NoLandlock) {
                std::printf("skipped %s: this kernel has no Landlock\n", c.what);
                break;
            }
            EXPECT_EQ(exited, 0) << (exited == 1 ? "the call succeeded" : "status " + std::to_string(status));
            break;
        case Killed:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "status " << status;
            break;
        case Succeeds:
            EXPECT_EQ(exited, 1) << "status " << status;
            break;
        }
    }
}

// The first domain-0 function of this machine, or nothing.
std::optional<portio::FunctionAddress> firstFunction()
{
    std::optional<portio::FunctionAddress> first;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(KernelBackend::DefaultDevices, ignored)) {
        unsigned b, d, f;
        std::string n = entry.path().filename().string();
        if (std::sscanf(n.c_str(), "0000:%2x:%2x.%1x", &b, &d, &f) == 3 && n == name(b, d, f)) {
            portio::FunctionAddress fn{uint8_t(b), uint8_t(d), uint8_t(f)};
            if (!first || fn < *first)
                first = fn;
        }
    }
    return first;
}

std::string lspci(const portio::FunctionAddress &fn)
{
    char bdf[16];
    std::snprintf(bdf, sizeof bdf, "%02x:%02x.%x", fn.bus, fn.device, fn.function);
    std::string text;
    if (std::FILE *p = popen(("lspci -xxx -s " + std::string(bdf) + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            text.append(buffer, n);
        pclose(p);
    }
    auto images = portio::parseLspciDump(text);
    auto found = images.find(fn);
    return found == images.end() ? std::string() : std::string(found->second.begin(), found->second.end());
}

// The kernel's own rule, with no fixture: what a descriptor reads depends on
// who opened it, not on who reads it.
TEST(PrivilegeDrop, AUserReads64BytesByTheirOwnOpenAndAll256ThroughAHelperRunAsRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the helper as root and become another user";
    std::optional<portio::FunctionAddress> fn = firstFunction();
    if (!fn)
        GTEST_SKIP() << "no domain-0 PCI function on this machine";
    const std::string want = lspci(*fn);
    ASSERT_EQ(want.size(), 256u) << "lspci -xxx gave no 256 bytes";

    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Child helper = spawn({HELPER}, ends[1]);   // as root
    close(ends[1]);

    int results[2];
    ASSERT_EQ(pipe2(results, O_CLOEXEC), 0);
    pid_t user = fork();
    if (user == 0) {
        close(results[0]);
        std::string own, through, table;
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) {
            own = "setuid failed";
        } else {
            const std::string config =
                std::string(KernelBackend::DefaultDevices) + "/" + name(fn->bus, fn->device, fn->function) + "/config";
            int fd = open(config.c_str(), O_RDONLY | O_CLOEXEC);
            own = fd < 0 ? std::string() : readAll(fd);
            close(fd);
            // The backend as pcitable runs it, with this helper in place of pkexec's.
            try {
                KernelBackend kernel(KernelBackend::DefaultDevices,
                                     [&] { return std::make_unique<HelperConnection>(ends[0]); });
                portio::bind(kernel);
                viewer::RegisterTable t;
                std::string b = std::to_string(fn->bus), d = std::to_string(fn->device),
                            f = std::to_string(fn->function);
                t.refresh(std::string_view(b), std::string_view(d), std::string_view(f));
                for (int offset = 0; offset < 256; ++offset)
                    through += char(std::stoi(t.cell(offset % 16 + 1, offset / 16 + 1), nullptr, 16));
            } catch (const std::exception &e) {
                through = e.what();
            }
        }
        std::string report = std::to_string(own.size()) + "\n" + own + through;
        for (size_t at = 0; at < report.size();) {
            ssize_t n = write(results[1], report.data() + at, report.size() - at);
            if (n <= 0)
                break;
            at += size_t(n);
        }
        _exit(0);
    }
    close(results[1]);
    close(ends[0]);
    std::string report = drain(results[0]);
    EXPECT_EQ(exitStatus(user), 0);
    const size_t line = report.find('\n');
    ASSERT_NE(line, std::string::npos) << report;
    const size_t ownSize = std::stoul(report.substr(0, line));
    const std::string own = report.substr(line + 1, ownSize), through = report.substr(line + 1 + ownSize);
    EXPECT_EQ(own, want.substr(0, 64)) << "the user's own open";
    EXPECT_EQ(through, want) << "through the helper";
    // The user is gone, so is its end of the socket: the helper ends.
    EXPECT_EQ(exitStatus(helper.pid), 0);
    EXPECT_EQ(drain(helper.errors), "");
}

// pcitable started by sudo (root, with SUDO_UID and SUDO_GID): it reads what
// -F names as the invoking user would, and the hardware through a root child,
// as the window does.
TEST(SudoStart, PcitableReadsItsDumpAsTheUserAndTheHardwareThroughTheRootChild)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to be started as sudo starts it";
    // A dump only root may read, in a folder anyone may enter.
    fixture::SysfsTree folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    const std::string secret = folder.path() + "/root-only.lspci";
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/qemu-virtio.lspci", secret);
    std::filesystem::permissions(secret, std::filesystem::perms(0600));
    std::optional<portio::FunctionAddress> fn = firstFunction();

    // What pcitable prints and says, and its status: as root, as the user,
    // and as sudo starts it for the user.
    struct Run {
        std::string shown, said;
        int status;
    };
    auto run = [](const std::string &arguments, bool asUser, bool sudo) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return Run{"", "pipe failed", -1};
        const std::string command = std::string(sudo ? "SUDO_UID=65534 SUDO_GID=65534 SUDO_USER=nobody " : "") +
                                    "exec " + PCITABLE + " " + arguments;
        std::optional<uid_t> user;
        if (asUser)
            user = Nobody;
        Child child = spawn({"/bin/sh", "-c", command}, out[1], user);
        close(out[1]);
        Run result;
        result.shown = drain(out[0]);
        result.said = drain(child.errors);
        result.status = exitStatus(child.pid);
        return result;
    };
    const Run user = run("-F " + secret + " -x", true, false), sudo = run("-F " + secret + " -x", false, true);
    if (user.status == 126 || user.status == 127)
        GTEST_SKIP() << "user " << Nobody << " cannot run " << PCITABLE << " (a build tree below a private folder)";
    EXPECT_NE(user.said.find("Permission denied"), std::string::npos) << user.said;
    EXPECT_EQ(sudo.status, user.status) << sudo.said;
    EXPECT_EQ(sudo.said, user.said);
    EXPECT_EQ(sudo.shown, "") << "root's file was read";

    if (!fn)
        return;
    const std::string bdf = std::to_string(fn->bus) + " " + std::to_string(fn->device) + " " + std::to_string(fn->function);
    const Run root = run(bdf, false, false), served = run(bdf, false, true);
    EXPECT_EQ(root.status, 0) << root.said;
    EXPECT_EQ(served.status, 0) << served.said;
    EXPECT_EQ(served.shown, root.shown) << "all 256 bytes, through the root child";
}

// A stand-in for pkexec together with the helper it would start, in Python:
// it answers each request line on its standard input, as MODE says, with the
// descriptor in WHOLE of the function asked for (its config file, opened by
// root and inherited from the test) or another file of sysfs (the same
// function's resource file), and appends whatever comes in on its socket to
// LOG.
constexpr const char *StandInHelper = R"(
import array, os, socket, struct, sys, tempfile
s = socket.socket(fileno=0)
if MODE == "nolandlock":
    sys.stderr.write(NO_LANDLOCK)
    sys.stderr.flush()
if MODE == "chatty":
    sys.stderr.buffer.write(b"x" * 102400)
    sys.stderr.flush()
writable = tempfile.TemporaryFile()
writable.write(bytes(4096))
requests, pending = 0, b""
while True:
    data = s.recv(4096)
    if not data:
        break
    with open(LOG, "ab") as log:
        log.write(data)
    pending += data
    while b"\n" in pending:
        name, pending = pending.split(b"\n", 1)
        name = name.decode(errors="replace")
        requests += 1
        if MODE == "silent" and requests > 1:
            continue
        if name not in WHOLE:
            s.sendmsg([struct.pack("=i", 2)])   # ENOENT, as the helper says of no such function
            continue
        status, fds = 0, [WHOLE[name]]
        if MODE == "writable":
            fds = [writable.fileno()]
        elif MODE == "zero":
            fds = [os.open("/dev/zero", os.O_RDONLY)]
        elif MODE == "elsewhere":
            fds = [os.open("/etc/passwd", os.O_RDONLY)]
        elif MODE == "resource":
            fds = [os.open("/sys/bus/pci/devices/" + name + "/resource", os.O_RDONLY)]
        elif MODE == "two":
            fds = [WHOLE[name], WHOLE[name]]
        elif MODE == "refusal":
            status = 2
        s.sendmsg([struct.pack("=i", status)], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))])
)";

// pcitable as a user whose own reads are clipped, with stand-ins for pkexec:
// ones that refuse with the real one's words and status, and ones that run a
// helper answering as no real helper does. The tests' own build of pcitable
// runs them (PCIVIEW_TEST_PKEXEC); the installed one runs only its own
// pkexec, never one first on PATH. (The real pkexec and polkitd are the
// end-to-end test's.)
TEST(PcitableStart, SaysWhyWhenPkexecOrTheHelperFails)
{
    std::optional<portio::FunctionAddress> fn = firstFunction();
    if (!fn)
        GTEST_SKIP() << "no domain-0 PCI function on this machine";
    const std::string b = std::to_string(fn->bus), d = std::to_string(fn->device), f = std::to_string(fn->function);
    // Root's table of that function, and the config files of every function,
    // opened by root and handed down (close-on-exec off while a stand-in
    // helper runs) for it to pass on, as a Python dictionary.
    std::string rootTable, whole;
    std::vector<int> opened;
    if (geteuid() == 0) {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        Child root = spawn({PCITABLE, b, d, f}, out[1]);
        close(out[1]);
        rootTable = drain(out[0]);
        drain(root.errors);
        ASSERT_EQ(exitStatus(root.pid), 0);
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(KernelBackend::DefaultDevices, ignored)) {
            const int fd = open((entry.path().string() + "/config").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                opened.push_back(fd);
                whole += "'" + entry.path().filename().string() + "': " + std::to_string(fd) + ", ";
            }
        }
    }
    enum Shows { Nothing, Table };
    struct Case {
        const char *what;
        const char *script;     // the stand-in's shell body, or a MODE for StandInHelper; null: no pkexec
        const char *redirect;   // pcitable's own redirections, as a shell gives them
        int status;
        const char *says;       // in its standard error
        Shows shows;
        bool onPath = false;    // the stand-in is first on PATH, and the installed build runs
    };
    const char *notWorking = "pciview-helper is not working";
    const std::string warning = helper::SeccompOnlyWarning, noLandlock = warning.substr(0, warning.size() - 1);
    const Case cases[] = {
        {"pkexec is missing", nullptr, "", 2, "pkexec is not installed", Nothing},
        // Whatever the installed pkexec then says, or its absence: the stand-in must not run.
        {"a stand-in first on PATH", "echo ran >\"${0%/*}/received\"; exec \"$@\"", "", 2, "", Nothing, true},
        {"the user cancels", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126", "",
         2, "cancelled", Nothing},
        {"input ends at pkexec's own prompt",
         "echo '** (process:1): ERROR **: Got unexpected EOF while reading from controlling terminal.' >&2; "
         "kill -TRAP $$",
         "", 2, "cancelled", Nothing},
        {"pkexec killed at its own prompt", "kill -KILL $$", "", 2, "pkexec was killed (signal 9: Killed) before", Nothing},
        {"pkexec ended by a hang-up at its own prompt", "kill -HUP $$", "", 2, "pkexec was killed (signal 1: Hangup) before",
         Nothing},
        {"a wrong password",
         "printf 'polkit-agent-helper-1: pam_authenticate failed: Authentication failure\\nError executing command "
         "as another user: Not authorized\\n\\nThis incident has been reported.\\n' >&2; exit 127",
         "", 2, "password was wrong", Nothing},
        {"a rule says no",
         "printf 'Error executing command as another user: Not authorized\\n\\nThis incident has been reported.\\n' "
         ">&2; exit 127",
         "", 2, "a rule says no", Nothing},
        {"no authentication agent", "echo 'Error executing command as another user: No authentication agent found.' "
                                    ">&2; exit 127",
         "", 2, "No polkit authentication agent", Nothing},
        {"polkit is not running",
         "echo 'Error getting authority: Error initializing authority: Could not connect: No such file or "
         "directory' >&2; exit 127",
         "", 2, "polkit is not running", Nothing},
        // A pkexec that grants nothing: the helper runs as this same user.
        {"the helper is no better off", "exec \"$@\"", "", 2, "even through pciview-helper", Nothing},
        // A working helper, but where pcitable's own output goes nowhere.
        {"standard output closed", "serve", ">&-", 3, "cannot write the table", Nothing},
        {"standard error closed and the disk full", "serve", ">/dev/full 2>&-", 3, "", Nothing},
        {"100 KiB on standard error first", "chatty", "", 0, "", Table},
        // Passed on once, before the table.
        {"a helper without Landlock", "nolandlock", "", 0, "pciview-helper: this kernel has no Landlock", Table},
        {"a writable file", "writable", "", 2, "not open for reading only", Nothing},
        {"/dev/zero", "zero", "", 2, "no regular file", Nothing},
        {"a file from elsewhere", "elsewhere", "", 2, "outside sysfs", Nothing},
        {"the function's resource file", "resource", "", 2, "other than the config file asked for", Nothing},
        {"two descriptors", "two", "", 2, "more than one descriptor", Nothing},
        {"a descriptor with a refusal", "refusal", "", 2, "with a refusal", Nothing},
        // The first reply may wait on a password; the next may not wait long.
        {"silent after the first reply", "silent", "", 2,
         "stopped answering, with no reply within 5 seconds to a request it answers at once. It may have been "
         "stopped (a terminal's Ctrl-Z",
         Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool standIn = c.script && std::strchr(c.script, ' ') == nullptr;
        if (standIn && opened.empty())
            continue;   // needs root, for descriptors that read whole
        fixture::SysfsTree bin;
        std::filesystem::permissions(bin.path(), std::filesystem::perms(0755));
        const std::string log = bin.path() + "/received";
        if (c.script) {
            std::string stand = bin.path() + "/pkexec";
            std::FILE *out = std::fopen(stand.c_str(), "w");
            if (standIn)
                std::fprintf(out, "#!/usr/bin/python3\nMODE = '%s'\nWHOLE = {%s}\nLOG = '%s'\nNO_LANDLOCK = '%s\\n'\n%s",
                             c.script, whole.c_str(), log.c_str(), noLandlock.c_str(), StandInHelper);
            else
                std::fprintf(out, "#!/bin/sh\n%s\n", c.script);
            std::fclose(out);
            std::filesystem::permissions(stand, std::filesystem::perms(0755));
            std::fclose(std::fopen(log.c_str(), "w"));
            std::filesystem::permissions(log, std::filesystem::perms(0666));
        }
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::optional<uid_t> user;
        if (geteuid() == 0)
            user = Nobody;
        const std::string standInPkexec = bin.path() + "/pkexec";
        const std::string command =
            c.onPath ? std::string("exec ") + PCITABLE + " " + b + " " + d + " " + f + " " + c.redirect
                     : "PCIVIEW_TEST_PKEXEC='" + standInPkexec + "' exec " + PCITABLE_STANDIN + " " + b + " " + d + " " +
                           f + " " + c.redirect;
        const std::string path = bin.path() + ":/usr/bin:/bin";
        for (int fd : opened)
            fcntl(fd, F_SETFD, standIn ? 0 : FD_CLOEXEC);
        Child pcitable = spawn({"/bin/sh", "-c", command}, out[1], user, path.c_str());
        for (int fd : opened)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        close(out[1]);
        std::string shown = drain(out[0]);
        std::string said = drain(pcitable.errors);
        int status = exitStatus(pcitable.pid);
        if (status == 126 || status == 127)
            GTEST_SKIP() << "user " << Nobody << " cannot run " << PCITABLE << " (a build tree below a private folder)";
        EXPECT_EQ(status, c.status) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        if (c.status == 0 && *c.says) {
            EXPECT_EQ(said.find(c.says), said.rfind(c.says)) << "said more than once: " << said;
        }
        if (c.status == 2) {
            EXPECT_NE(said.find("sudo"), std::string::npos) << said;
            if (standIn) {
                EXPECT_NE(said.find(notWorking), std::string::npos) << said;
            }
        }
        if (c.onPath) {
            EXPECT_EQ(std::filesystem::file_size(log), 0u) << "the pkexec first on PATH ran";
        }
        if (c.shows == Table)
            EXPECT_EQ(shown, rootTable);
        else
            EXPECT_EQ(shown, "") << "a table that was not read";
        if (standIn) {
            // Nothing but requests reached the helper: no table, no message.
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);)
                EXPECT_EQ(line.size(), std::string("0000:BB:DD.F").size()) << "the helper was sent: " << line;
        }
    }
    for (int fd : opened)
        close(fd);
}

}  // namespace
