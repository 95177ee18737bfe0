// Helpers shared by the files that word a function as lspci does; only
// those files include this.
#pragma once

#include "decode.h"
#include "facts.h"
#include "busscan.h"
#include "pciids.h"
#include "reading.h"

#include <cstdint>
#include <string>

namespace viewer::lspci {

using viewer::format;
inline char pm(uint32_t v, uint32_t mask) { return (v & mask) ? '+' : '-'; }

// The fields [first, last) of a table, worded as the register view words
// them ("DLP+ SDES-"): lspci's flags carry the same names.
std::string flags(uint32_t v, const facts::FieldDef *first, const facts::FieldDef *last);
template <size_t N>
std::string flags(uint32_t v, const facts::FieldDef (&all)[N])
{
    return flags(v, all, all + N);
}

// value x 32^scale ns, as lspci gives a latency.
std::string latencyNs(unsigned value, unsigned scale);

// The register lines under a capability in -vv where lspci's own lines are
// not given: each register after the structure's header, with its fields.
std::string registerLines(const DecodedStructure &s);

// The text after "Capabilities: [OFF] " and, in `below`, the lines lspci
// prints under it at this verbosity where the decode gives them.
std::string capabilityText(const DecodedStructure &s, const Bytes &b, const PciFunction &fn, const PciIds &ids,
                           int verbosity, std::string &below);
// Whether lspci's lines under the extended capability are all given (or it gives none).
bool extendedWorded(unsigned id);
std::string powerManagementLines(const Bytes &b, unsigned o);
// The PCI Express capability's line, and in `below` its registers' lines at -vv.
std::string expressText(const DecodedStructure &s, const Bytes &b, const PciFunction &fn, int verbosity,
                        std::string &below);
// An extended capability's line, and the lines lspci prints under it at -vv
// ("" where it words none of its registers itself).
std::string extendedText(const DecodedStructure &s, const Bytes &b);
std::string extendedLines(const DecodedStructure &s, const Bytes &b, int pcieType, int verbosity);
// The lines under Downstream Port Containment and Precision Time Measurement at -vv.
std::string dpcLines(const Bytes &b, unsigned o);
std::string ptmLines(const Bytes &b, unsigned o);

}  // namespace viewer::lspci
