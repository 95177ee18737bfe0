// lspci's words for the PCI Express capability.
#include "facts_pcie.h"
#include "lspciwords.h"

namespace viewer::lspci {

using namespace facts;

std::string expressText(const DecodedStructure &s, const Bytes &b, int verbosity)
{
    uint16_t w = b.w(s.offset + 2);
    unsigned type = (w >> 4) & 0xF;
    std::string t = "Express ";
    if (verbosity > 1) t += format("(v%u) ", w & 0xF);
    if (type == 4 || type == 6)
        t += format("%s (Slot%c)", kPcieType[type], pm(w, 0x100));
    else
        t += type < std::size(kPcieType) ? kPcieType[type] : format("Unknown type %u", type).c_str();
    return t + format(", MSI %02x", (w >> 9) & 0x1F);
}

}  // namespace viewer::lspci
