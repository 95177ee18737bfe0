// What the kernel says of a function of this machine beside its configuration
// bytes: where it placed the BARs, the driver bound, the modules that could
// bind. A dump holds none of it; lspci prints it on a live machine.
#pragma once

#include "busscan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

// One line of a function's sysfs `resource` file: the kernel's address range
// and flags (its IORESOURCE_ bits). Sizes come from here, never from writing
// all ones to a BAR: nothing of ours writes to the hardware.
struct KernelResource {
    uint64_t start = 0, end = 0, flags = 0;
};

struct KernelFacts {
    // BARs 0-5, then the expansion ROM; empty where the file could not be read.
    std::vector<KernelResource> resources;
    std::string driver;                  // the driver in use, "" where none is bound
    std::vector<std::string> modules;    // the modules whose aliases match its modalias
    std::string label;                   // the firmware's name of it (DeviceName)
    std::string physicalSlot;            // the slot the kernel lists it in (Physical Slot)
    int irq = -1;                        // the kernel's IRQ, which lspci shows over the Interrupt Line byte
    int numaNode = -1;
    std::string iommuGroup;
};

// lspci's kernel lines of a function at -k and -v: "Kernel driver in use" and
// "Kernel modules".
std::string kernelLines(const KernelFacts &facts);

// The modules that would bind a modalias, from the module index and
// modprobe's configuration (libkmod). Loaded once and kept for every lookup.
class ModuleLookup {
public:
    // The running kernel's modules and the system's configuration, or those
    // under `modulesDir` with the configuration files of `configPaths`.
    ModuleLookup();
    ModuleLookup(const std::string &modulesDir, const std::vector<std::string> &configPaths);
    ~ModuleLookup();
    ModuleLookup(const ModuleLookup &) = delete;
    ModuleLookup &operator=(const ModuleLookup &) = delete;

    // Empty where the index was loaded; else why not (this machine may have no
    // /lib/modules), and every lookup finds nothing, as lspci's does.
    const std::string &failure() const { return failure_; }
    std::vector<std::string> modulesFor(const std::string &modalias) const;

private:
    struct Context;
    std::unique_ptr<Context> context_;
    std::string failure_;
};

// What the kernel's sysfs folder `entry` (".../devices/DDDD:BB:DD.F") says of
// its function. Everything there that this reads is readable by any user.
// Modules are looked up where `modules` is given.
KernelFacts readKernelFacts(const std::string &entry, const ModuleLookup *modules);

// A function of a domain other than 0000, which mechanism #1 does not reach.
struct DomainFunction {
    uint32_t domain = 0;
    PciFunction fn;
};

// The functions of the other domains that `devices` (the kernel's
// /sys/bus/pci/devices) lists, in lspci's order, with the identity sysfs's
// vendor, device, class and revision files give anyone; the window lists
// them, though it cannot open them.
std::vector<DomainFunction> otherDomainsListed(const std::string &devices);

}  // namespace viewer
