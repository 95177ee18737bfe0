// lspci's words for the extended capabilities.
#include "facts_ext.h"
#include "lspciwords.h"

namespace viewer::lspci {

using namespace facts;

namespace {

// lspci names these by number: its -v lines do the same, so that the two agree.
bool lspciNamesExt(unsigned id) { return (id != 0x0C && id != 0x14 && id <= 0x29) || id == 0x2E; }

std::string aerLines(const Bytes &b, unsigned o, int pcieType)
{
    auto ue = [&](unsigned off) { return flags(b.d(o + off), kAerUe); };
    auto ce = [&](unsigned off) { return flags(b.d(o + off), kAerCe); };
    std::string out = "\t\tUESta:\t" + ue(0x04) + "\n\t\tUEMsk:\t" + ue(0x08) + "\n\t\tUESvrt:\t" + ue(0x0C) + "\n";
    out += "\t\tCESta:\t" + ce(0x10) + "\n\t\tCEMsk:\t" + ce(0x14) + "\n";
    uint32_t cap = b.d(o + 0x18);
    out += format("\t\tAERCap:\tFirst Error Pointer: %02x, ", cap & 0x1F) +
           flags(cap, kAerCap + 1, kAerCap + 5) + "\n\t\t\t" + flags(cap, kAerCap + 5, kAerCap + 9) + "\n";
    out += format("\t\tHeaderLog: %08x %08x %08x %08x\n", b.d(o + 0x1C), b.d(o + 0x20), b.d(o + 0x24), b.d(o + 0x28));
    if (pcieType == 4 || pcieType == 0xA) {
        uint32_t cmd = b.d(o + 0x2C), sta = b.d(o + 0x30), src = b.d(o + 0x34);
        out += "\t\tRootCmd: " + flags(cmd, kAerRootCmd) + "\n";
        out += "\t\tRootSta: " + flags(sta, kAerRootSta, kAerRootSta + 4) + "\n\t\t\t " +
               flags(sta, kAerRootSta + 4, kAerRootSta + 7) + format(" IntMsg %u\n", sta >> 27);
        out += format("\t\tErrorSrc: ERR_COR: %04x ERR_FATAL/NONFATAL: %04x\n", src & 0xFFFF, src >> 16);
    }
    return out;
}

std::string acsLines(const Bytes &b, unsigned o)
{
    return "\t\tACSCap:\t" + flags(b.w(o + 4), kAcsFlags) + "\n\t\tACSCtl:\t" + flags(b.w(o + 6), kAcsFlags) + "\n";
}

std::string l1ssLines(const Bytes &b, unsigned o)
{
    static const unsigned powerOnScale[] = {2, 10, 100};
    uint32_t cap = b.d(o + 4), ctl1 = b.d(o + 8), ctl2 = b.d(o + 12);
    auto powerOn = [&](unsigned scale, unsigned value) {
        return scale < 3 ? std::to_string(value * powerOnScale[scale]) + "us" : std::string("<error>");
    };
    bool l12 = cap & 0x5;
    std::string out = "\t\tL1SubCap: " + flags(cap, kL1ssCap, kL1ssCap + 5) + "\n";
    if (l12)
        out += format("\t\t\t  PortCommonModeRestoreTime=%uus PortTPowerOnTime=", (cap >> 8) & 0xFF) +
               powerOn((cap >> 16) & 3, (cap >> 19) & 0x1F) + "\n";
    out += "\t\tL1SubCtl1: " + flags(ctl1, kL1ssCtl1, kL1ssCtl1 + 4) + "\n";
    if (l12) {
        out += format("\t\t\t   T_CommonMode=%uus", (ctl1 >> 8) & 0xFF);
        if (cap & 0x4) {
            unsigned scale = ctl1 >> 29;
            out += " LTR1.2_Threshold=" + (scale > 5 ? std::string("<error>") : latencyNs((ctl1 >> 16) & 0x3FF, scale));
        }
        out += "\n";
    }
    out += "\t\tL1SubCtl2:";
    if (l12) out += " T_PwrOn=" + powerOn(ctl2 & 3, (ctl2 >> 3) & 0x1F);
    return out + "\n";
}

std::string ltrLines(const Bytes &b, unsigned o)
{
    uint16_t snoop = b.w(o + 4), noSnoop = b.w(o + 6);
    return "\t\tMax snoop latency: " + latencyNs(snoop & 0x3FF, (snoop >> 10) & 7) + "\n\t\tMax no snoop latency: " +
           latencyNs(noSnoop & 0x3FF, (noSnoop >> 10) & 7) + "\n";
}

std::string secondaryPcieLines(const Bytes &b, unsigned o)
{
    uint32_t ctl = b.d(o + 4), errors = b.d(o + 8);
    std::string out = format("\t\tLnkCtl3: LnkEquIntrruptEn%c PerformEqu%c\n\t\tLaneErrStat: ", pm(ctl, 2), pm(ctl, 1));
    if (!errors) return out + "0\n";
    out += "LaneErr at lane:";
    for (unsigned lane = 0; lane < 32; ++lane)
        if (errors >> lane & 1) out += format(" %u", lane);
    return out + "\n";
}

}  // namespace

std::string extendedText(const DecodedStructure &s, const Bytes &b)
{
    unsigned o = s.offset;
    switch (s.id) {
    case 0x03: {
        uint32_t lo = b.d(o + 4), hi = b.d(o + 8);
        return format("Device Serial Number %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x", hi >> 24, (hi >> 16) & 0xFF,
                      (hi >> 8) & 0xFF, hi & 0xFF, lo >> 24, (lo >> 16) & 0xFF, (lo >> 8) & 0xFF, lo & 0xFF);
    }
    case 0x0B: {
        uint32_t h = b.d(o + 4);
        return format("Vendor Specific Information: ID=%04x Rev=%u Len=%03x <?>", h & 0xFFFF, (h >> 16) & 0xF,
                      h >> 20);
    }
    case 0x23: {
        uint32_t h1 = b.d(o + 4), h2 = b.d(o + 8);
        return format("Designated Vendor-Specific: Vendor=%04x ID=%04x Rev=%u Len=%u <?>", h1 & 0xFFFF, h2 & 0xFFFF,
                      (h1 >> 16) & 0xF, h1 >> 20);
    }
    case 0x04: case 0x06: case 0x08: case 0x0A: case 0x11: case 0x16: case 0x1A: case 0x1C: case 0x20:
    case 0x21: case 0x22: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
        return s.name + " <?>";
    default:
        if (!lspciNamesExt(s.id)) return format("Extended Capability ID %#x", s.id);
        return s.name;
    }
}

std::string extendedLines(const DecodedStructure &s, const Bytes &b, int pcieType)
{
    switch (s.id) {
    case 0x01: return aerLines(b, s.offset, pcieType);
    case 0x0D: return acsLines(b, s.offset);
    case 0x1E: return l1ssLines(b, s.offset);
    case 0x18: return ltrLines(b, s.offset);
    case 0x19: return secondaryPcieLines(b, s.offset);
    default: return {};
    }
}

}  // namespace viewer::lspci
