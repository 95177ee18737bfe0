// lspci's selectors: -s [[DDDD:]BB:]DD[.F] by slot and -d [VVVV]:[DDDD][:CCCC[:PP]] by IDs.
#pragma once

#include "busscan.h"

#include <stdexcept>
#include <string_view>

namespace pcitable {

// A selector's text that cannot be read; what() says which part and why.
class SelectorError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each field is -1 where the text leaves it out or gives "*": any value.
struct SlotSelector {
    int domain = -1, bus = -1, device = -1, function = -1;

    // lspci's reading: "0:" is every device of bus 0, "3" every function of
    // device 3 on any bus and domain, ".4" function 4 of every device,
    // "0001:00:00.0" one function of domain 0001. Hex digits only, either case.
    static SlotSelector parse(std::string_view text);
    bool matches(const viewer::PciFunction &fn, uint32_t fnDomain = 0) const;
    // Bus, device and function all given: one function to probe, no scan.
    bool single() const { return bus >= 0 && device >= 0 && function >= 0; }
};

struct IdSelector {
    int vendor = -1, device = -1, classCode = -1, progIf = -1;

    // "VVVV:DDDD", "VVVV:", ":DDDD:CCCC", "::CCCC:PP"...; the class is the
    // 16-bit base class and subclass, as lspci -n shows it.
    static IdSelector parse(std::string_view text);
    bool matches(const viewer::PciFunction &fn) const;
};

}  // namespace pcitable
