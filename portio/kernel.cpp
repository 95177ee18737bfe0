// The Linux backend: reads through /sys/bus/pci/devices/*/config, never real ports.
#include "kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace portio {

namespace {

constexpr uint32_t FunctionBits = EnableBit | 0x00FFFF00u;   // bus, device, function

// The function an entry of DEVICES names, when it is a domain-0 function.
std::optional<ConfigAddress> domain0Function(const char *name)
{
    unsigned b, d, f;
    char end;
    if (std::sscanf(name, "0000:%2x:%2x.%1x%c", &b, &d, &f, &end) != 3 || d > 0x1F || f > 7)
        return std::nullopt;
    // sscanf also takes blanks, signs and upper case: only the one name the
    // reads would open may count, or some other entry could decide the start.
    if (name != sysfsFunctionName(b, d, f))
        return std::nullopt;
    return ConfigAddress{true, uint8_t(b), uint8_t(d), uint8_t(f), 0};
}

std::string sysError(int err) { return std::string(std::strerror(err)); }

// Reads the last of the 256 bytes, then closes `fd`: 1 when the file reads
// whole, 0 when the kernel cuts reads short, -errno when the read fails. The
// last byte alone tells, at the cost of one configuration cycle rather than 64.
int probeLastByte(int fd)
{
    unsigned char last;
    ssize_t got = pread(fd, &last, 1, 255);
    int err = errno;
    close(fd);
    return got < 0 ? -err : int(got);
}

// A function whose config file this process reads only in part.
struct Clipped {
    ConfigAddress function;
    std::string path;
};

// Refuses start-up unless some domain-0 function's config file reads whole,
// or tells which one reads clipped: without CAP_SYS_ADMIN the kernel cuts
// every read after 64 bytes, and the viewer would then show a table three
// quarters made up.
std::optional<Clipped> checkAccess(const std::string &devices)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(devices.c_str()), closedir);
    if (!dir)
        throw AccessRefused("cannot open " + devices + ": " + sysError(errno) +
                            ". This tool reads PCI configuration space through the Linux kernel's "
                            "sysfs interface; is sysfs mounted and does this system have a PCI bus?");
    while (dirent *entry = readdir(dir.get())) {
        std::optional<ConfigAddress> function = domain0Function(entry->d_name);
        if (!function)
            continue;
        std::string path = devices + "/" + entry->d_name + "/config";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            if (err == ENOENT)
                continue;   // removed while we looked; try the next one
            throw AccessRefused("cannot open " + path + ": " + sysError(err) +
                                ". Reading PCI configuration space needs root: run it with sudo.");
        }
        // A device removed while we look fails its reads (ENODEV), and an
        // emptied file holds nothing to judge by: try the next one.
        struct stat st;
        const bool empty = fstat(fd, &st) == 0 && st.st_size == 0;
        int got = probeLastByte(fd);
        if (got == 1)
            return std::nullopt;
        if (got == -ENODEV || (got == 0 && empty))
            continue;
        if (got < 0)
            throw AccessRefused("cannot read " + path + ": " + sysError(-got) + ".");
        return Clipped{*function, path};
    }
    // No domain-0 function at all: every address answers all ones, which is the truth.
    return std::nullopt;
}

// The same check through the helper: its descriptor must read whole.
void checkThroughHelper(ConfigOpener &helper, const Clipped &clipped)
{
    const ConfigAddress &f = clipped.function;
    int fd = helper.openConfig(f.bus, f.device, f.function, 0);
    if (fd == -EPIPE)
        throw AccessRefused(helper.whyGone());
    if (fd < 0)
        throw AccessRefused("pciview-helper cannot open " + clipped.path + ": " + sysError(-fd) + ".");
    int got = probeLastByte(fd);
    if (got < 0)
        throw AccessRefused("cannot read " + clipped.path + " through pciview-helper: " + sysError(-got) + ".");
    if (got != 1)
        throw AccessRefused("even through pciview-helper the kernel gives only part of the 256 configuration bytes "
                            "of " + clipped.path + ". Run the program as root with sudo.");
}

// The `size` bytes at `offset`. A removed device's sysfs file fails its
// reads (ENODEV), so a read that gives the bytes is proof enough that the
// function still stands: no other system call per byte.
bool readWhole(int fd, off_t offset, void *bytes, size_t size)
{
    const ssize_t got = pread(fd, bytes, size, offset);
    if (got >= 0 && got != ssize_t(size))
        errno = EIO;   // cut short: the file no longer holds the offset
    return got == ssize_t(size);
}

}  // namespace

std::string sysfsFunctionName(unsigned bus, unsigned device, unsigned function, uint32_t domain)
{
    char name[24];
    std::snprintf(name, sizeof name, "%04x:%02x:%02x.%x", domain, bus, device, function);
    return name;
}

std::vector<SysfsFunction> otherDomainFunctions(const std::string &devices)
{
    std::vector<SysfsFunction> found;
    if (DIR *dir = opendir(devices.c_str())) {
        while (const dirent *e = readdir(dir)) {
            unsigned domain, b, d, f;
            char end;
            if (std::sscanf(e->d_name, "%8x:%2x:%2x.%1x%c", &domain, &b, &d, &f, &end) != 4 || domain == 0 ||
                d > 0x1F || f > 7 || e->d_name != sysfsFunctionName(b, d, f, domain))
                continue;
            found.push_back({domain, uint8_t(b), uint8_t(d), uint8_t(f)});
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
}

KernelBackend::KernelBackend(std::string devices, const HelperStart &helper) : devices_(std::move(devices))
{
    std::optional<Clipped> clipped = checkAccess(devices_);
    if (!clipped)
        return;
    if (!helper)
        throw AccessRefused("the kernel lets this user read only part of the 256 configuration bytes of " +
                            clipped->path + " (the first 64 without root). Reading the whole configuration space "
                            "needs root (CAP_SYS_ADMIN): run it with sudo.");
    helper_ = helper();
    checkThroughHelper(*helper_, *clipped);
}

KernelBackend::~KernelBackend() { closeFunction(); }

std::string KernelBackend::description() const
{
    if (helper_)
        return "through pciview-helper, which opens the config files in " + devices_ + " as root" +
               (helper_->warning().empty() ? std::string() : ". " + helper_->warning());
    return "this process's own reads of the config files in " + devices_ + " (as root)";
}

void KernelBackend::closeFunction()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    absent_ = false;
}

void KernelBackend::writePortUlong(uint32_t port, uint32_t value)
{
    if (port == ConfigAddressPort)
        latch_ = value;
}

std::string KernelBackend::helperFailure()
{
    return helper_ && helper_->gone() ? helper_->whyGone() : std::string();
}

bool KernelBackend::mayExist(uint32_t function)
{
    const ConfigAddress a = decodeAddress(function);
    const size_t index = size_t(a.bus) << 8 | size_t(a.device) << 3 | a.function;
    const auto now = std::chrono::steady_clock::now();
    // A function looked for again (the next refresh, the next scan) is
    // looked for in a new listing: the listing answers each absence once.
    // A walk that starts over lists afresh too, for a listing renewed midway
    // through the last walk, after it passed a function, has not answered
    // for that function yet and would otherwise miss one added since.
    const bool walkStartsOver = index < lastLookedFor_;
    lastLookedFor_ = index;
    if (!listingTaken_ || now - listedAt_ > ListingLife || walkStartsOver || toldAbsent_.test(index)) {
        listingTaken_ = true;
        listedAt_ = now;
        listing_.reset();
        toldAbsent_.reset();
        std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(devices_.c_str()), closedir);
        listingRead_ = dir != nullptr;
        while (dir) {
            errno = 0;
            const dirent *entry = readdir(dir.get());
            if (!entry) {
                listingRead_ = errno == 0;   // a listing cut short tells no absence
                break;
            }
            if (std::optional<ConfigAddress> f = domain0Function(entry->d_name))
                listing_.set(size_t(f->bus) << 8 | size_t(f->device) << 3 | f->function);
        }
    }
    if (!listingRead_ || listing_.test(index))
        return true;
    toldAbsent_.set(index);
    return false;
}

void KernelBackend::openFunction(uint32_t function)
{
    closeFunction();
    openFunction_ = function;
    if (!mayExist(function)) {
        absent_ = true;
        return;
    }
    ConfigAddress a = decodeAddress(function);
    const std::string path = devices_ + "/" + sysfsFunctionName(a.bus, a.device, a.function) + "/config";
    if (helper_) {
        // Whether a function exists anyone may see: the helper is asked only
        // for one that does, so that a bus scan's 8,000 absent functions
        // cost no round trip each.
        if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
            absent_ = true;
            return;
        }
        // One round trip per function, none per byte; any refusal or a
        // helper gone reads as the function missing.
        const int fd = helper_->openConfig(a.bus, a.device, a.function, 0);
        fd_ = std::max(fd, -1);
        absent_ = fd == -ENOENT;
    } else {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        absent_ = fd_ < 0 && errno == ENOENT;
    }
    // The kernel shows 4096 bytes where it reaches the function's extended
    // space, and 256 where the function or its bus has none: asked once per
    // open, not per read.
    struct stat st;
    const bool known = fd_ >= 0 && fstat(fd_, &st) == 0;
    fileSize_ = known ? st.st_size : 0;
    fileInode_ = known ? st.st_ino : 0;
}

bool KernelBackend::readLatched(off_t offset, void *bytes, size_t size)
{
    // A function that does not exist (ENOENT) is looked for again when a
    // read goes back to an offset at or before the one that found it so: the
    // next refresh or probe, not each byte of this one (a bus scan would open
    // every absent function's file twice, through the helper a round trip
    // each). Any other failure is tried again at the next read.
    const uint32_t function = latch_ & FunctionBits;
    // A read at or before the last one begins another pass over the function.
    const bool newPass = function != openFunction_ || offset <= lastOffset_;
    if (function != openFunction_ || (fd_ < 0 && (!absent_ || offset <= missingAt_)))
        openFunction(function);
    lastOffset_ = offset;
    if (fd_ < 0) {
        missingAt_ = offset;
        return false;   // no such function: master abort, all ones
    }
    if (readWhole(fd_, offset, bytes, size))
        return true;
    // The file kept open since the last refresh may belong to a function that
    // has since been removed and added again: open it afresh and try once more
    // before the read counts as missing.
    const int err = errno;
    const ino_t failed = fileInode_;
    openFunction(function);
    lastOffset_ = offset;
    if (fd_ >= 0 && readWhole(fd_, offset, bytes, size)) {
        // Another file within a pass: the bytes before came from the
        // function's earlier instance (sysfs gives a device added again a
        // new inode). The same file failed once and read again.
        if (!newPass && fileInode_ != failed)
            noteLost(function, offset, ENOENT);
        return true;
    }
    // Still failing: drop the file so the next read looks again, and answer
    // as a missing function does; the function stood when it was opened.
    noteLost(function, offset, fd_ < 0 && absent_ ? ENOENT : err);
    if (fd_ < 0 && absent_)
        missingAt_ = offset;
    else
        closeFunction();
    return false;
}

void KernelBackend::noteLost(uint32_t function, off_t offset, int err)
{
    if (!lost_.empty())
        return;   // the first failure says what happened
    const ConfigAddress a = decodeAddress(function);
    char where[64];
    std::snprintf(where, sizeof where, "%02x:%02x.%x stopped answering at offset 0x%02lx", a.bus, a.device,
                  a.function, long(offset));
    lost_ = std::string(where) + ": " +
            (err == ENOENT || err == ENODEV ? std::string("it was removed") : "the kernel's read failed (" + sysError(err) + ")");
}

std::string KernelBackend::takeLostRead()
{
    std::string lost;
    lost.swap(lost_);
    return lost;
}

uint8_t KernelBackend::readPortUchar(uint32_t port)
{
    if (port < ConfigDataPort || port > ConfigDataPort + 3 || !(latch_ & EnableBit))
        return 0xFF;
    uint8_t byte;
    return readLatched(off_t((latch_ & 0xFC) + (port - ConfigDataPort)), &byte, 1) ? byte : 0xFF;
}

uint32_t KernelBackend::readPortUlong(uint32_t port)
{
    if (port != ConfigDataPort || !(latch_ & EnableBit))
        return 0xFFFFFFFFu;
    // One 4-byte read of the file at the register: the kernel makes it one
    // dword configuration cycle.
    uint8_t bytes[4];
    if (!readLatched(off_t(latch_ & 0xFC), bytes, 4))
        return 0xFFFFFFFFu;
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

std::vector<uint8_t> KernelBackend::readConfigFile(const SysfsFunction &f)
{
    const std::string name = sysfsFunctionName(f.bus, f.device, f.function, f.domain);
    const int fd = helper_ ? helper_->openConfig(f.bus, f.device, f.function, f.domain)
                           : open((devices_ + "/" + name + "/config").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> bytes(4096);
    size_t got = 0;
    while (fd >= 0 && got < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    if (fd >= 0)
        close(fd);
    bytes.resize(got);
    return bytes;
}

bool KernelBackend::readEnhancedConfig(uint32_t ecamOffset, uint32_t &value)
{
    uint8_t bytes[4];
    if (!readEnhancedBlock(ecamOffset & ~3u, bytes, 4))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool KernelBackend::readEnhancedBlock(uint32_t ecamOffset, uint8_t *bytes, size_t size)
{
    const uint32_t function = EnableBit | (ecamOffset >> 20 & 0xFF) << 16 | (ecamOffset >> 15 & 0x1F) << 11 |
                              (ecamOffset >> 12 & 7) << 8;
    const off_t offset = off_t(ecamOffset & 0xFFF);
    if (function != openFunction_ || fd_ < 0)
        openFunction(function);
    if (fd_ < 0 || fileSize_ < 4096 || offset + off_t(size) > 4096)
        return false;
    if (!readWhole(fd_, offset, bytes, size)) {
        noteLost(function, offset, errno);   // it showed its extended space when opened
        return false;
    }
    return true;
}

}  // namespace portio
