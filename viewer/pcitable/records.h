// What pcitable prints of each function in lspci's forms: headings, -k, -mm, -vmm, hex rows and the tree.
#pragma once

#include "busscan.h"
#include "kernelfacts.h"
#include "options.h"
#include "pciids.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pcitable {

// One function as read: its domain, identity and configuration bytes (256
// from the hardware, 4096 where extended space was read, what a dump holds:
// maybe fewer), and what sysfs says of it (empty with -F).
struct Listed {
    uint32_t domain = 0;
    viewer::PciFunction fn;
    std::vector<uint8_t> bytes;
    std::optional<viewer::KernelFacts> kernel;   // what sysfs says of it (-k, -v, -vmm): a live function's
    bool dumped = false;       // the bytes come from a dump (-F), not this machine
    std::vector<uint8_t> posted;   // a dump's: 0 for each byte it skipped; empty where none
};

// How a slot is written: "BB:DD.F", or with the domain "DDDD:BB:DD.F".
std::string slotText(const Listed &f, bool withDomain);

// The subsystem IDs lspci shows (header type 0 at 2c, a CardBus bridge at
// 40, a PCI bridge in its Subsystem ID capability), or false where there is
// none: not in the bytes read, or 0000/ffff.
bool subsystemOf(const Listed &f, uint16_t &subVendor, uint16_t &subDevice);

// Everything lspci prints of one function in the display the options ask
// for: the heading (and its (prog-if) with -v), -v's detail or -k's
// Subsystem, the kernel lines, -m's line or -vmm's block, the hex rows and
// the blank line after them.
std::string recordText(const Listed &f, const Options &o, const viewer::PciIds &ids, bool withDomain);


// lspci -t's drawing of `all` (sorted by domain, bus, device, function):
// bridges from their bus numbers, buses from bus 0000:00 on. With -s or -d
// only the branches that lead to a function `shown` says yes to are drawn,
// in the shape of the whole tree, as lspci draws them.
std::string treeText(const std::vector<Listed> &all, const std::vector<bool> &shown, const Options &o,
                     const viewer::PciIds &ids);

}  // namespace pcitable
