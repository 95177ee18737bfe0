// The Linux backend: mechanism #1 answered from the kernel's sysfs config files.
#pragma once

#include "portio.h"

#include <bitset>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <string>
#include <sys/types.h>
#include <vector>

namespace portio {

// Start-up refused: the kernel interface is missing or this user may not read
// whole configuration spaces. The message says why and what to do.
class AccessRefused : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The entry of DEVICES that holds bus:device.function of domain 0: "0000:BB:DD.F";
// of another domain as the kernel names it: "10000:BB:DD.F".
std::string sysfsFunctionName(unsigned bus, unsigned device, unsigned function, uint32_t domain = 0);

// A function the kernel lists in DEVICES, in any domain.
struct SysfsFunction {
    uint32_t domain;
    uint8_t bus, device, function;
    bool operator<(const SysfsFunction &o) const
    {
        return std::tie(domain, bus, device, function) < std::tie(o.domain, o.bus, o.device, o.function);
    }
};

// The functions of domains other than 0000 that DEVICES lists, in lspci's
// order: entries named exactly as the kernel names them, nothing else.
std::vector<SysfsFunction> otherDomainFunctions(const std::string &devices);

// What the backend asks of a process that opens config files for it where
// this one may read only part of them: pciview-helper, through the
// connection that the programs' start makes (launch/helperclient.h).
class ConfigOpener {
public:
    virtual ~ConfigOpener() = default;
    // A read-only descriptor of the function's config file, or -errno
    // (ENOENT: no such function; EPIPE: the opener is gone or broken).
    virtual int openConfig(unsigned bus, unsigned device, unsigned function, uint32_t domain) = 0;
    // Whether it has ended or broken: every read since gave all ones.
    virtual bool gone() const = 0;
    // After EPIPE: why, in words for the user, with what to do.
    virtual std::string whyGone() = 0;
    // A warning it gave for the user (one line), or empty.
    virtual const std::string &warning() const = 0;
};

// Keeps the last address word written to 0xCF8 as the latch and answers the
// data ports from DEVICES/0000:BB:DD.F/config. It never issues a real I/O
// cycle: user-space writes to 0xCF8 would race the kernel's own locked
// configuration accesses.
class KernelBackend : public Backend {
public:
    static constexpr const char *DefaultDevices = "/sys/bus/pci/devices";
    // Starts a pciview-helper that serves the same devices folder (startHelper
    // serves the real one); throws AccessRefused when it cannot.
    using HelperStart = std::function<std::unique_ptr<ConfigOpener>()>;

    // Throws AccessRefused unless `devices` exists and a config file there can
    // be read whole: by this process's own open, or else through the helper
    // that `helper` starts. Without `helper` a clipped read refuses at once.
    explicit KernelBackend(std::string devices = DefaultDevices, const HelperStart &helper = nullptr);
    ~KernelBackend() override;
    KernelBackend(const KernelBackend &) = delete;
    KernelBackend &operator=(const KernelBackend &) = delete;

    // Empty while reads come from the kernel; once the helper this backend
    // reads through has ended or broken, why, in words for the user: the
    // all-ones bytes read since are not the hardware's.
    std::string helperFailure();

    // Empty while every read of a function that stood when it was opened has
    // given its bytes; otherwise which function stopped answering (removed,
    // or the kernel's read failed) and where, for the user: its bytes since
    // are all ones, and those before may be of another instance of it. The
    // record is cleared by the call, so that each read of a function can be
    // checked once, not each byte.
    std::string takeLostRead();

    void writePortUlong(uint32_t port, uint32_t value) override;
    uint8_t readPortUchar(uint32_t port) override;
    uint32_t readPortUlong(uint32_t port) override;
    // Served where the function's config file is 4096 bytes long.
    bool readEnhancedConfig(uint32_t ecamOffset, uint32_t &value) override;
    // One read of the config file: a function's extended space costs one
    // system call, not 960.
    bool readEnhancedBlock(uint32_t ecamOffset, uint8_t *bytes, size_t size) override;
    // With the helper's warning, where it gave one (the About box).
    std::string description() const override;
    // The helper's warning that it is confined by seccomp alone, or empty.
    std::string helperWarning() const { return helper_ ? helper_->warning() : std::string(); }

    // The configuration space of a function of any domain (mechanism #1 reaches
    // domain 0000 only) as its config file holds it: 4096 bytes, 256, or fewer
    // where the kernel cuts it short; read by this process or through the
    // helper, as the other reads. Empty where it cannot be read.
    std::vector<uint8_t> readConfigFile(const SysfsFunction &f);

private:
    // Opens the config file of `function` (latch bits 23..8 and the enable bit).
    void openFunction(uint32_t function);
    // `size` bytes of the latched function at `offset`; false where it is
    // missing or the read fails.
    bool readLatched(off_t offset, void *bytes, size_t size);
    // Whether `function` may exist: false only where the listing of DEVICES,
    // read at most ListingLife ago, lacks it.
    bool mayExist(uint32_t function);
    void closeFunction();
    // Keeps the first lost read since the last takeLostRead().
    void noteLost(uint32_t function, off_t offset, int err);

    std::string devices_;
    // Opens the config files when this process may read only part of them;
    // null when it reads them whole itself (root, sudo).
    std::unique_ptr<ConfigOpener> helper_;
    uint32_t latch_ = 0;
    // The config file of the function read last stays open across the reads
    // of a refresh; -1 when that function does not exist.
    uint32_t openFunction_ = 0;   // latch bits 23..8 of the open file, with the enable bit
    int fd_ = -1;
    bool absent_ = false;   // fd_ is -1 because the function does not exist
    off_t missingAt_ = 0;   // then: the offset of the read that found it so
    off_t lastOffset_ = 0;  // of the latest read of openFunction_
    off_t fileSize_ = 0;    // of the open file
    ino_t fileInode_ = 0;   // of the open file: the same function's file after a removal has another
    std::string lost_;      // see takeLostRead()

    // An absent function is told from the listing of DEVICES rather than by a
    // failed open each: a scan probes 8,000 empty addresses, and every system
    // call costs microseconds (a few on a virtual machine). Only absence is
    // taken from it: a listed function is opened and read as always. One
    // added since is seen at its next look, or once the listing is older
    // than this.
    static constexpr std::chrono::milliseconds ListingLife{10};
    std::bitset<65536> listing_;      // bus << 8 | device << 3 | function
    std::bitset<65536> toldAbsent_;   // the functions this listing has answered for
    std::chrono::steady_clock::time_point listedAt_;
    size_t lastLookedFor_ = 0;        // the index mayExist() was last asked for
    bool listingTaken_ = false;
    bool listingRead_ = false;   // false: the folder could not be listed; every function is looked for
};

}  // namespace portio
