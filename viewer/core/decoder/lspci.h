// What pcitable -v and -vv print for a function, in lspci's words; the
// register view's Ctrl+C copies the same text.
#pragma once

#include "busscan.h"
#include "kernelfacts.h"
#include "pciids.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

// The indented detail lines that pcitable -v (verbosity 1), -vv (2) or -vvv
// (3) prints under a function's heading line, each ending in '\n'. `bytes`
// holds `size` bytes as for decodeFunction; `numeric` counts -n as the
// names do (pciids.h). `live`: the bytes are this machine's, where lspci
// words a 64-bit region's upper half as no region; from a dump it words it
// as one without an address. `posted` as for decodeFunction. On a live
// machine `kernel` gives what lspci shows from sysfs: BAR and ROM addresses
// and sizes, the IRQ, the NUMA node and the IOMMU group.
std::string verboseDetail(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity,
                          int numeric = 0, bool live = false, const uint8_t *posted = nullptr,
                          const KernelFacts *kernel = nullptr);

// What pcitable -v or -vv prints for one function of domain 0: headingLine
// with progIfText, the detail lines and a blank line.
std::string verboseText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity,
                        bool live = false);

// What Ctrl+C in the register view copies: pcitable -vv's text of the
// function, with the kernel's facts where the window has them.
std::string registerViewCopyText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids,
                                 const KernelFacts *kernel = nullptr);

}  // namespace viewer
