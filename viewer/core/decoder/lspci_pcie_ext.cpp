// lspci's words for the extended capabilities of PCI Express's link and
// port that it words: Downstream Port Containment and Precision Time
// Measurement. It gives none under the physical layer, Data Link Feature
// and Lane Margining capabilities.
#include "facts_pcie_ext.h"
#include "lspciwords.h"

namespace viewer::lspci {

using namespace facts;

std::string dpcLines(const Bytes &b, unsigned o)
{
    uint16_t cap = b.w(o + 4), ctl = b.w(o + 6), sta = b.w(o + 8);
    return "\t\tDpcCap:\t" + flags(cap, kDpcCap, kDpcCap + 1) + ", " + flags(cap, kDpcCap + 1, kDpcCap + 5) + ", " +
           flags(cap, kDpcCap + 5, kDpcCap + 6) + "\n\t\tDpcCtl:\t" + flags(ctl, kDpcCtl) + "\n\t\tDpcSta:\t" +
           flags(sta, kDpcSta) + format("\n\t\tSource:\t%04x\n", b.w(o + 10));
}

std::string ptmLines(const Bytes &b, unsigned o)
{
    uint32_t cap = b.d(o + 4), ctl = b.d(o + 8);
    return "\t\tPTMCap: " + flags(cap, kPtmCap, kPtmCap + 3) + "\n\t\t" + flags(cap, kPtmCap + 3, kPtmCap + 4) +
           "\n\t\tPTMControl: " + flags(ctl, kPtmCtl, kPtmCtl + 2) + "\n\t\t" + flags(ctl, kPtmCtl + 2, kPtmCtl + 3) +
           "\n";
}

}  // namespace viewer::lspci
