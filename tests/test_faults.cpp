// Faults injected under the Linux backend: a missing sysfs, a user who may read
// only 64 bytes, config files that fail, vanish or shrink in the middle of a
// refresh, a function replaced between refreshes, hundreds of functions, and
// entries that are no function address.
// Whatever happens, a refresh completes and every cell holds either the byte
// that was read or FF, the all-ones answer of a function that does not reply.
//
// Failures are injected by linking this executable with -Wl,--wrap=open and
// --wrap=pread: the backend's calls come here first.
#include "busscan.h"
#include "fixture.h"
#include "kernel.h"
#include "registertable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern "C" int __real_open(const char *path, int flags, ...);
extern "C" ssize_t __real_pread(int fd, void *buf, size_t count, off_t offset);

namespace {

enum class Call { Open, Read };

// Called before every open and pread with the file's path (for a
// descriptor, what /proc says it is) and, for pread, the offset; returns an
// errno to fail that call with, or 0 to let it through.
std::function<int(Call call, const std::string &path, off_t offset)> inject;

std::string pathOf(int fd)
{
    char link[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return n < 0 ? std::string() : std::string(link, size_t(n));
}

bool failed(Call call, const std::string &path, off_t offset)
{
    if (!inject)
        return false;
    if (int err = inject(call, path, offset)) {
        errno = err;
        return true;
    }
    return false;
}

}  // namespace

extern "C" int __wrap_open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if (failed(Call::Open, path, -1))
        return -1;
    return __real_open(path, flags, mode);
}

extern "C" ssize_t __wrap_pread(int fd, void *buf, size_t count, off_t offset)
{
    if (inject && failed(Call::Read, pathOf(fd), offset))
        return -1;
    return __real_pread(fd, buf, count, offset);
}

namespace {

using portio::AccessRefused;
using portio::KernelBackend;

std::string refusal(const std::string &devices)
{
    try {
        KernelBackend k(devices);
    } catch (const AccessRefused &e) {
        return e.what();
    }
    return "";
}

using fixture::image;
using fixture::name;

std::string hex(unsigned char byte) { return viewer::IntToHex(byte, 2); }

struct FaultTest : ::testing::Test {
    fixture::SysfsTree tree;
    viewer::RegisterTable table;
    void SetUp() override { table.writeLabels(); }
    void TearDown() override { inject = nullptr; }
    void refresh(unsigned bus, unsigned dev, unsigned fn)
    {
        std::string b = std::to_string(bus), d = std::to_string(dev), f = std::to_string(fn);
        table.refresh(std::string_view(b), std::string_view(d), std::string_view(f));
    }
    const std::string &cell(unsigned offset) const { return table.cell(int(offset % 16 + 1), int(offset / 16 + 1)); }
};

TEST_F(FaultTest, WithoutSysfsTheStartIsRefusedWithItsReason)
{
    std::string file = tree.addFunction("0000:00:00.0", image(0, 0, 0));
    for (const std::string &devices : {tree.path() + "/sys/bus/pci/devices", file}) {
        std::string why = refusal(devices);
        EXPECT_NE(why.find("cannot open " + devices), std::string::npos) << why;
        EXPECT_NE(why.find("sysfs"), std::string::npos) << why;
    }
}

// The real kernel, as a user without CAP_SYS_ADMIN: it hands out 64 bytes.
TEST(UnprivilegedUser, IsRefusedOnTheRealSysfs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    bool any = false;
    for (const auto &entry : std::filesystem::directory_iterator(KernelBackend::DefaultDevices, std::filesystem::directory_options::skip_permission_denied))
        any |= entry.path().filename().string().rfind("0000:", 0) == 0;
    if (!any)
        GTEST_SKIP() << "no domain-0 PCI function on this machine";

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        std::string why = "started";
        if (setgid(65534) != 0 || setuid(65534) != 0)
            why = "setuid failed";
        else
            why = refusal(KernelBackend::DefaultDevices);
        ssize_t ignored = write(pipeFds[1], why.data(), why.size());
        (void)ignored;
        _exit(0);
    }
    close(pipeFds[1]);
    std::string why;
    char buf[512];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        why.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_NE(why.find("64"), std::string::npos) << why;
    EXPECT_NE(why.find("root"), std::string::npos) << why;
}

// During a refresh of function 00:03.0 its file's open or reads fail, or the
// function goes away (and comes back) or its file shrinks at offset 0x80.
// The backend says so where the bytes are not all of one file that stood.
TEST_F(FaultTest, ConfigFileFailingInTheMiddleOfARefresh)
{
    const std::string bytes = image(0, 3, 0);
    const std::string config = tree.addFunction(name(0, 3, 0), bytes);
    tree.addFunction(name(0, 4, 0), image(0, 4, 0));
    KernelBackend kernel(tree.path());
    fixture::BoundPorts bound(kernel);

    // at: the offset of the file's latest read so far (-1 before the first);
    // nth: how many times this call was made there before.
    using Fault = std::function<int(Call call, off_t at, int nth)>;
    struct Case {
        const char *what;
        Fault fault;
        unsigned firstAllOnes, endAllOnes;   // offsets that must read FF
        bool lost;                           // the backend says the function stopped answering
    };
    const Case cases[] = {
        {"one read fails with EIO: the retry of the same file reads it",
         [](Call call, off_t at, int nth) { return call == Call::Read && at == 0x80 && nth == 0 ? EIO : 0; }, 0, 0,
         false},
        {"the read and its retry fail",
         [](Call call, off_t at, int nth) { return call == Call::Read && at == 0x80 && nth < 2 ? EIO : 0; }, 0x80, 0x81,
         true},
        {"every read from there on fails with EIO",
         [](Call call, off_t at, int) { return call == Call::Read && at >= 0x80 ? EIO : 0; }, 0x80, 0x100, true},
        {"the open for the refresh fails once",
         [](Call call, off_t at, int nth) { return call == Call::Open && at == -1 && nth == 0 ? EMFILE : 0; }, 0, 1,
         false},
        {"a read fails and so does the reopen",
         [](Call call, off_t at, int nth) { return (call == Call::Read || call == Call::Open) && at == 0x80 && nth == 0 ? EIO : 0; },
         0x80, 0x81, true},
        {"the function is removed",
         [&](Call call, off_t at, int nth) {
             if (call == Call::Read && at == 0x80 && nth == 0)
                 tree.removeFunction(name(0, 3, 0));
             return 0;
         },
         0x80, 0x100, true},
        {"the function is removed and added again",
         [&](Call call, off_t at, int nth) {
             if (call == Call::Read && at == 0x80 && nth == 0) {
                 tree.removeFunction(name(0, 3, 0));
                 tree.addFunction(name(0, 3, 0), bytes);
             }
             return 0;
         },
         0, 0, true},
        {"the file shrinks to 0x90 bytes",
         [&](Call call, off_t at, int nth) {
             if (call == Call::Read && at == 0x80 && nth == 0)
                 std::filesystem::resize_file(config, 0x90);
             return 0;
         },
         0x90, 0x100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree.addFunction(name(0, 3, 0), bytes);
        refresh(0, 4, 0);   // the next refresh opens 00:03.0 afresh
        off_t at = -1;
        std::map<std::pair<Call, off_t>, int> made;
        int reads = 0;
        inject = [&](Call call, const std::string &path, off_t offset) {
            if (path != config && path != config + " (deleted)")
                return 0;
            if (call == Call::Read) {
                ++reads;
                at = offset;
            }
            return c.fault(call, at, made[{call, at}]++);
        };
        kernel.takeLostRead();
        refresh(0, 3, 0);
        inject = nullptr;
        const std::string lost = kernel.takeLostRead();
        EXPECT_EQ(!lost.empty(), c.lost) << lost;
        if (c.lost) {
            EXPECT_NE(lost.find("00:03.0 stopped answering at offset 0x"), std::string::npos) << lost;
        }
        EXPECT_GT(reads, 0x80);   // the injection did reach the backend's reads
        for (unsigned offset = 0; offset < 256; ++offset) {
            bool allOnes = offset >= c.firstAllOnes && offset < c.endAllOnes;
            EXPECT_EQ(cell(offset), allOnes ? "FF" : hex(uint8_t(bytes[offset]))) << std::hex << offset;
        }
        refresh(0, 4, 0);   // another function is not affected
        EXPECT_EQ(cell(0x80), hex(uint8_t(image(0, 4, 0)[0x80])));
    }
}

// Hot-plug or a driver rebind between two presses of FRESH: the function's
// file is removed and created again with other bytes, while the backend still
// holds the old one open, whose reads fail as sysfs's do. The next refresh
// shows the new bytes, all 256, and nothing of it was lost: it began afresh.
TEST_F(FaultTest, AFunctionRemovedAndAddedAgainReadsWholeOnTheNextRefresh)
{
    struct Case {
        const char *what;
        bool injected;   // ENODEV injected, as sysfs answers; else the tree's emptied file
    };
    for (const Case &c : {Case{"the removed file was emptied", false}, Case{"a removed sysfs node fails", true}}) {
        SCOPED_TRACE(c.what);
        fixture::SysfsTree sysfs;
        const std::string config = sysfs.addFunction(name(0, 3, 0), image(0, 3, 0));
        KernelBackend kernel(sysfs.path());
        fixture::BoundPorts bound(kernel);
        refresh(0, 3, 0);
        ASSERT_EQ(cell(0), hex(uint8_t(image(0, 3, 0)[0])));

        if (c.injected)
            std::filesystem::remove(config);
        else
            sysfs.removeFunction(name(0, 3, 0));
        const std::string replaced = image(7, 7, 7);
        sysfs.addFunction(name(0, 3, 0), replaced);
        if (c.injected)
            inject = [&](Call call, const std::string &path, off_t) {
                return call == Call::Read && path == config + " (deleted)" ? ENODEV : 0;
            };
        refresh(0, 3, 0);
        inject = nullptr;
        for (unsigned offset = 0; offset < 256; ++offset)
            EXPECT_EQ(cell(offset), hex(uint8_t(replaced[offset]))) << std::hex << offset;
        EXPECT_EQ(kernel.takeLostRead(), "");
    }
}

// The config file stays open between refreshes; a program started from here
// must not inherit it.
TEST_F(FaultTest, TheConfigFileIsClosedOnExec)
{
    const std::string config = tree.addFunction(name(0, 3, 0), image(0, 3, 0));
    KernelBackend kernel(tree.path());
    fixture::BoundPorts bound(kernel);
    refresh(0, 3, 0);
    int open = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        if (pathOf(fd) != config)
            continue;
        ++open;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_EQ(open, 1);
}

TEST_F(FaultTest, AReadErrorAtStartRefusesWithTheError)
{
    tree.addFunction(name(0, 0, 0), image(0, 0, 0));
    inject = [](Call call, const std::string &, off_t) { return call == Call::Read ? EIO : 0; };
    std::string why = refusal(tree.path());
    EXPECT_NE(why.find(std::strerror(EIO)), std::string::npos) << why;
}

TEST_F(FaultTest, HundredsOfFunctionsEachReadWholeWithoutLeakingFiles)
{
    std::map<portio::FunctionAddress, portio::ConfigImage> images;
    for (unsigned bus = 0; bus < 40; ++bus)
        for (unsigned dev = 0; dev < 32; dev += 3)
            for (unsigned fn : {0u, 5u}) {
                std::string bytes = image(bus, dev, fn);
                std::copy(bytes.begin(), bytes.end(), images[{uint8_t(bus), uint8_t(dev), uint8_t(fn)}].begin());
            }
    ASSERT_GE(images.size(), 800u);
    tree.addImages(images);
    auto openFiles = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    const auto filesBefore = openFiles();
    {
        KernelBackend kernel(tree.path());
        fixture::BoundPorts bound(kernel);
        for (const auto &[fn, bytes] : images) {
            SCOPED_TRACE(name(fn.bus, fn.device, fn.function));
            refresh(fn.bus, fn.device, fn.function);
            for (unsigned offset = 0; offset < 256; offset += 17)
                ASSERT_EQ(cell(offset), hex(bytes[offset])) << offset;
            ASSERT_EQ(cell(255), hex(bytes[255]));
        }
        EXPECT_LE(openFiles(), filesBefore + 1);   // the latched function's file only
        refresh(0, 1, 0);                          // between two listed ones
        EXPECT_EQ(cell(0), "FF");
    }
    EXPECT_EQ(openFiles(), filesBefore);
}

// Only DOMAIN:BB:DD.F names of domain 0 are functions mechanism #1 can reach;
// nothing else in the directory may decide the start or give a byte.
TEST_F(FaultTest, EntriesThatAreNoDomainZeroFunctionAreIgnored)
{
    const std::string clipped(64, '\x42');   // would refuse the start if it counted
    const char *others[] = {
        "0001:00:03.0", "ffff:00:00.0",          // other domains
        "0000:00:20.0", "0000:00:03.8",          // device or function out of range
        "0000: 0:03.0", "0000:+0:03.0",          // no two hex digits
        "0000:00:3.0",  "0000:00:03.0.bak",      // too short, too long
        "0000:00:03.0\n", "0000:00:03.00",
        "devices", "0000:00:1G.0",
    };
    for (const char *other : others)
        tree.addFunction(other, clipped);
    std::filesystem::create_directories(tree.path() + "/0000:00:05.0");   // no config file

    EXPECT_EQ(refusal(tree.path()), "");
    KernelBackend kernel(tree.path());
    fixture::BoundPorts bound(kernel);
    refresh(0, 3, 0);
    for (unsigned offset = 0; offset < 256; ++offset)
        ASSERT_EQ(cell(offset), "FF") << offset;
    refresh(0, 5, 0);
    EXPECT_EQ(cell(0), "FF");

    const std::string bytes = image(0, 3, 0);
    tree.addFunction(name(0, 3, 0), bytes);   // the real one, beside the others
    EXPECT_EQ(refusal(tree.path()), "");
    refresh(0, 3, 0);
    for (unsigned offset = 0; offset < 256; ++offset)
        ASSERT_EQ(cell(offset), hex(uint8_t(bytes[offset]))) << offset;
}

}  // namespace

// A bus scan opens only the config files of the functions there, each once:
// the 8,000 empty addresses are told from the folder's listing, with no open
// each. A function added after one scan is found by the next.
TEST_F(FaultTest, AScanOpensOnlyThePresentFunctionsOnce)
{
    const std::string first = tree.addFunction(name(0, 3, 0), image(0, 3, 0));
    const std::string second = tree.addFunction(name(2, 0x1f, 0), image(2, 0x1f, 0));
    KernelBackend kernel(tree.path());
    fixture::BoundPorts bound(kernel);
    std::map<std::string, int> opens;
    inject = [&](Call call, const std::string &path, off_t) {
        if (call == Call::Open)
            ++opens[path];
        return 0;
    };
    std::vector<viewer::PciFunction> found = viewer::scanBus();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.front().slot(), "00:03.0");
    EXPECT_EQ(opens, (std::map<std::string, int>{{first, 1}, {second, 1}}));

    const std::string added = tree.addFunction(name(0x80, 0, 0), image(0x80, 0, 0));   // hot-plugged
    opens.clear();
    found = viewer::scanBus();
    inject = nullptr;
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found.back().slot(), "80:00.0");
    EXPECT_EQ(opens, (std::map<std::string, int>{{first, 1}, {second, 1}, {added, 1}}));
}

// A slow scan renews its listing midway, after it has passed 80:00.0. That
// listing must not answer the next scan for 80:00.0 once it is plugged in.
TEST_F(FaultTest, AListingRenewedMidwayThroughAScanDoesNotHideAFunctionFromTheNext)
{
    tree.addFunction(name(0, 3, 0), image(0, 3, 0));
    KernelBackend kernel(tree.path());
    fixture::BoundPorts bound(kernel);
    refresh(0x80, 0, 0);
    EXPECT_EQ(cell(0), "FF");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    refresh(0xff, 0x1f, 7);   // the listing is renewed here

    const std::string bytes = image(0x80, 0, 0);
    tree.addFunction(name(0x80, 0, 0), bytes);
    refresh(0, 0, 0);   // the next scan
    refresh(0x80, 0, 0);
    EXPECT_EQ(cell(0), hex(uint8_t(bytes[0])));
}
