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
    // lspci words the registers up to the header log, then the root's, each
    // only where all of the set is there to read (a dump cut short).
    if (!b.has(o, 0x2C)) return {};
    auto ue = [&](unsigned off) { return flags(b.d(o + off), kAerUe); };
    auto ce = [&](unsigned off) { return flags(b.d(o + off), kAerCe); };
    std::string out = "\t\tUESta:\t" + ue(0x04) + "\n\t\tUEMsk:\t" + ue(0x08) + "\n\t\tUESvrt:\t" + ue(0x0C) + "\n";
    out += "\t\tCESta:\t" + ce(0x10) + "\n\t\tCEMsk:\t" + ce(0x14) + "\n";
    uint32_t cap = b.d(o + 0x18);
    out += format("\t\tAERCap:\tFirst Error Pointer: %02x, ", cap & 0x1F) +
           flags(cap, kAerCap + 1, kAerCap + 5) + "\n\t\t\t" + flags(cap, kAerCap + 5, kAerCap + 9) + "\n";
    out += format("\t\tHeaderLog: %08x %08x %08x %08x\n", b.d(o + 0x1C), b.d(o + 0x20), b.d(o + 0x24), b.d(o + 0x28));
    if ((pcieType == 4 || pcieType == 0xA) && b.has(o, 0x38)) {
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
    // lspci words the first 16 lanes only.
    uint32_t ctl = b.d(o + 4), errors = b.d(o + 8) & 0xFFFF;
    std::string out = format("\t\tLnkCtl3: LnkEquIntrruptEn%c PerformEqu%c\n\t\tLaneErrStat: ", pm(ctl, 2), pm(ctl, 1));
    if (!errors) return out + "0\n";
    out += "LaneErr at lane:";
    for (unsigned lane = 0; lane < 16; ++lane)
        if (errors >> lane & 1) out += format(" %u", lane);
    return out + "\n";
}

const char *const kVcArb[] = {"Fixed", "WRR32", "WRR64", "WRR128", "TWRR128", "WRR256"};

// "Fixed+ WRR32- ...": the first `named` bits always, the rest only where set.
std::string arbFlags(uint32_t v, unsigned named)
{
    std::string out;
    for (unsigned i = 0; i < 8; ++i) {
        if (i < named) out += format("%s%s%c", out.empty() ? "" : " ", kVcArb[i], pm(v, 1u << i));
        else if (v & (1u << i)) out += format(" ??%u+", i);
    }
    return out;
}

std::string arbSelect(unsigned v, unsigned named)
{
    return v < named ? std::string(kVcArb[v]) : format("??%u", v);
}

std::string vcLines(const Bytes &b, unsigned o)
{
    uint32_t cap1 = b.d(o + 4), cap2 = b.d(o + 8);
    uint16_t ctl = b.w(o + 12), sta = b.w(o + 14);
    unsigned refclk = (cap1 >> 8) & 3;
    std::string out = format("\t\tCaps:\tLPEVC=%u RefClk=%s PATEntryBits=%u\n", (cap1 >> 4) & 7,
                             refclk ? format("??%u", refclk).c_str() : "100ns", 1u << ((cap1 >> 10) & 3));
    out += "\t\tArb:\t" + arbFlags(cap2 & 0xFF, 4) + "\n";
    out += "\t\tCtrl:\tArbSelect=" + arbSelect((ctl >> 1) & 7, 4) + "\n";
    out += format("\t\tStatus:\tInProgress%c\n", pm(sta, 1));
    if (cap2 >> 24) out += format("\t\tPort Arbitration Table [%x] <?>\n", o + (cap2 >> 24) * 16);
    for (unsigned i = 0; i <= (cap1 & 7); ++i) {
        unsigned r = o + 0x10 + 12 * i;
        uint32_t rc = b.d(r), rctl = b.d(r + 4);
        uint16_t rsta = b.w(r + 10);
        out += format("\t\tVC%u:\tCaps:\tPATOffset=%02x MaxTimeSlots=%u RejSnoopTrans%c\n", i, rc >> 24,
                      ((rc >> 16) & 0x7F) + 1, pm(rc, 0x8000));
        out += "\t\t\tArb:\t" + arbFlags(rc & 0xFF, 6) + "\n";
        out += format("\t\t\tCtrl:\tEnable%c ID=%u ArbSelect=", pm(rctl, 0x80000000), (rctl >> 24) & 7) +
               arbSelect((rctl >> 17) & 7, 6) + format(" TC/VC=%02x\n", rctl & 0xFF);
        out += format("\t\t\tStatus:\tNegoPending%c InProgress%c\n", pm(rsta, 2), pm(rsta, 1));
        if (rc >> 24) out += "\t\t\tPort Arbitration Table <?>\n";
    }
    return out;
}

std::string sriovLines(const Bytes &b, unsigned o)
{
    uint32_t cap = b.d(o + 4);
    uint16_t ctl = b.w(o + 8), sta = b.w(o + 10);
    std::string out = format("\t\tIOVCap:\tMigration%c 10BitTagReq%c Interrupt Message Number: %03x\n", pm(cap, 1),
                             pm(cap, 4), cap >> 21);
    out += format("\t\tIOVCtl:\tEnable%c Migration%c Interrupt%c MSE%c ARIHierarchy%c 10BitTagReq%c\n", pm(ctl, 1),
                  pm(ctl, 2), pm(ctl, 4), pm(ctl, 8), pm(ctl, 0x10), pm(ctl, 0x20));
    out += format("\t\tIOVSta:\tMigration%c\n", pm(sta, 1));
    out += format("\t\tInitial VFs: %u, Total VFs: %u, Number of VFs: %u, Function Dependency Link: %02x\n",
                  b.w(o + 0x0C), b.w(o + 0x0E), b.w(o + 0x10), b.b(o + 0x12));
    out += format("\t\tVF offset: %u, stride: %u, Device ID: %04x\n", b.w(o + 0x14), b.w(o + 0x16), b.w(o + 0x1A));
    out += format("\t\tSupported Page Size: %08x, System Page Size: %08x\n", b.d(o + 0x1C), b.d(o + 0x20));
    for (unsigned i = 0; i < 6; ++i) {
        uint32_t lo = b.d(o + 0x24 + 4 * i);
        // lspci calls either 64-bit type "64-bit" but joins the next BAR only to type 2,
        // in 16 digits even below 4G; the upper half of the last BAR is read from the
        // register after it, as lspci reads it. A register of flags alone is a region at 0.
        bool wide = ((lo >> 1) & 3) == 2;
        uint32_t hi = wide ? b.d(o + 0x28 + 4 * i) : 0;
        uint64_t addr = uint64_t(hi) << 32 | (lo & ~0xFu);
        if (lo)
            out += format("\t\tRegion %u: Memory at %0*llx (%s, %sprefetchable)\n", i, wide ? 16 : 8,
                          static_cast<unsigned long long>(addr), (lo & 6) ? "64-bit" : "32-bit", (lo & 8) ? "" : "non-");
        if (wide) ++i;
    }
    uint32_t vfm = b.d(o + 0x3C);
    out += format("\t\tVF Migration: offset: %08x, BIR: %u\n", vfm & ~7u, vfm & 7);
    return out;
}

std::string rebarLines(const Bytes &b, unsigned o)
{
    unsigned n = (b.d(o + 8) >> 5) & 7;
    if (n == 0 || n > 6) return format("\t\t<error in resizable BAR: num_bars=%u, where 1 to 6 are defined>\n", n);
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        uint32_t cap = b.d(o + 4 + 8 * i), ctl = b.d(o + 8 + 8 * i);
        // lspci reads six bits of size, and past bit 31 of the capability the
        // control register's upper half (256TB up).
        unsigned size = (ctl >> 8) & 0x3F;
        out += format("\t\tBAR %u: current size: ", ctl & 7) +
               (size <= 43 ? sizeText(uint64_t(1) << (20 + size)) : std::string("<unknown>"));
        std::string sizes;
        for (unsigned bit = 4; bit < 32; ++bit)
            if (cap & (1u << bit)) sizes += " " + sizeText(uint64_t(1) << (bit + 16));
        for (unsigned bit = 16; bit < 32; ++bit)
            if (ctl & (1u << bit)) sizes += " " + sizeText(uint64_t(1) << ((bit + 32) & 63));
        if (!sizes.empty()) out += ", supported:" + sizes;
        out += "\n";
    }
    return out;
}

std::string multicastLines(const Bytes &b, unsigned o, int pcieType)
{
    uint16_t cap = b.w(o + 4), ctl = b.w(o + 6);
    bool port = pcieType == 4 || pcieType == 5 || pcieType == 6;
    // An endpoint (integrated too) has a window and no overlay; every other type
    // has the overlay, and only a port the ECRC bit.
    bool endpoint = pcieType == 0 || pcieType == 9;
    auto q = [&](unsigned off) {
        return static_cast<unsigned long long>(uint64_t(b.d(off + 4)) << 32 | b.d(off));
    };
    std::string out = format("\t\tMcastCap: MaxGroups %u", (cap & 0x3F) + 1);
    unsigned ws = (cap >> 8) & 0x3F;
    // lspci ends the line without a newline where it is not a port's.
    if (port) out += format(", ECRCRegen%c\n", pm(cap, 0x8000));
    if (endpoint) out += format(", WindowSz %u (%d bytes)", ws, int(1u << (ws & 31)));
    out += format("\t\tMcastCtl: NumGroups %u, Enable%c\n", (ctl & 0x3F) + 1, pm(ctl, 0x8000));
    unsigned long long bar = q(o + 8);
    out += format("\t\tMcastBAR: IndexPos %u, BaseAddr %016llx\n", unsigned(bar & 0x3F), bar & ~0xFFFull);
    out += format("\t\tMcastReceiveVec:      %016llx\n", q(o + 0x10));
    out += format("\t\tMcastBlockAllVec:     %016llx\n", q(o + 0x18));
    out += format("\t\tMcastBlockUntransVec: %016llx\n", q(o + 0x20));
    if (!endpoint) {
        unsigned long long ov = q(o + 0x28);
        unsigned size = unsigned(ov & 0x3F);
        out += format("\t\tMcastOverlayBAR: OverlaySize %u ", size) +
               (size >= 6 ? format("(%d bytes)", int(1u << (size & 31))) : std::string("(disabled)")) +
               format(", BaseAddr %016llx\n", ov & ~0x3Full);
    }
    return out;
}

std::string tphLines(const Bytes &b, unsigned o)
{
    uint32_t cap = b.d(o + 4);
    std::string out;
    if (cap & 2) out += "\t\tInterrupt vector mode supported\n";
    if (cap & 4) out += "\t\tDevice specific mode supported\n";
    if (cap & 0x100) out += "\t\tExtended requester support\n";
    switch ((cap >> 9) & 3) {
    case 0: out += "\t\tNo steering table available\n"; break;
    case 1: out += "\t\tSteering table in TPH capability structure\n"; break;
    case 2: out += "\t\tSteering table in MSI-X table\n"; break;
    default: out += "\t\tReserved steering table location\n"; break;
    }
    return out;
}

std::string rcecLines(const Bytes &b, unsigned o, int verbosity)
{
    uint32_t map = b.d(o + 4);
    std::string list;
    for (unsigned i = 0; i < 32; ++i) {
        if (!(map & (1u << i))) continue;
        unsigned j = i;
        while (j + 1 < 32 && (map & (1u << (j + 1)))) ++j;
        list += (list.empty() ? " " : ", ") + std::to_string(i);
        // lspci leaves a run that reaches device 31 without its end.
        if (j > i && j < 31) list += "-" + std::to_string(j);
        i = j;
    }
    // -vvv shows the register behind each [none].
    std::string out = list.empty() ? (verbosity > 2 ? format("\t\tRCiEPBitmap: %08x [none]\n", map) : "\t\tRCiEPBitmap: [none]\n")
                                   : "\t\tRCiEPBitmap: RCiEP at Device(s):" + list + "\n";
    if (((b.d(o) >> 16) & 0xF) < 2) return out;
    unsigned next = b.b(o + 9), last = b.b(o + 10);
    // Only ff-00, the value of no bus, reads as none; any other pair is shown even backwards.
    if (next == 0xFF && last == 0)
        return out + (verbosity > 2 ? "\t\tAssociatedBusNumbers: ff-00 [none]\n" : "\t\tAssociatedBusNumbers: [none]\n");
    return out + format("\t\tAssociatedBusNumbers: %02x-%02x\n", next, last);
}

std::string rcLinkLines(const Bytes &b, unsigned o)
{
    static const char *const elements[] = {"Config", "Egress", "Internal"};
    uint32_t self = b.d(o + 4);
    unsigned elt = self & 0xFF;   // lspci reads the reserved bits above the type with it
    std::string out = format("\t\tDesc:\tPortNumber=%02x ComponentID=%02x EltType=", self >> 24, (self >> 16) & 0xFF) +
                      (elt < 3 ? std::string(elements[elt]) : format("??%u", elt)) + "\n";
    unsigned links = (self >> 8) & 0xFF;
    for (unsigned i = 0; i < links; ++i) {
        unsigned at = o + 0x10 + 16 * i;
        // A count that runs past the extended space ends at the first link beyond it.
        if (at + 16 > 0x1000) return out + format("\t\tLink%u:\t<unreadable>\n", i);
        uint32_t desc = b.d(at), lo = b.d(at + 8), hi = b.d(at + 12);
        bool config = desc & 2;
        out += format("\t\tLink%u:\tDesc:\tTargetPort=%02x TargetComponent=%02x AssocRCRB%c LinkType=%s LinkValid%c\n", i,
                      desc >> 24, (desc >> 16) & 0xFF, pm(desc, 4), config ? "Config" : "MemMapped", pm(desc, 1));
        unsigned long long addr = uint64_t(hi) << 32 | lo;
        if (config) {
            // The low bits say how many bits of bus number the address carries (0: eight).
            unsigned n = lo & 7, busMask = n ? (1u << n) - 1 : 0xFF;
            out += format("\t\t\tAddr:\t%02x:%02x.%u  CfgSpace=%016llx\n", (lo >> 20) & busMask, (lo >> 15) & 0x1F,
                          (lo >> 12) & 7, addr);
        } else {
            out += format("\t\t\tAddr:\t%016llx\n", addr);
        }
    }
    return out;
}

// A CXL time: a base and a power of ten; lspci gives scales past 6 no unit
// and reads the reserved ones (8 up) as the base alone.
std::string cxlTime(uint16_t v)
{
    static const char *const units[] = {"us", "ms", "s"};
    unsigned base = v & 0xF, scale = (v >> 8) & 0xF;
    static const unsigned tens[] = {1, 10, 100};
    if (scale >= 8) return format("\t\tReserved time scale encoding %x\n", scale) + "\x01" + std::to_string(base) + "<?>";
    return "\x01" + std::to_string(base * tens[scale % 3]) + (scale < 7 ? units[scale / 3] : "<?>");
}

// "\t\tNAME: value\n", the value after any line cxlTime puts before it.
std::string cxlTimeLine(const char *name, uint16_t v)
{
    std::string t = cxlTime(v);
    size_t mark = t.find('\x01');
    return t.substr(0, mark) + "\t\t" + name + ": " + t.substr(mark + 1) + "\n";
}

// The CXL structures lspci words; others it gives no lines, or says it does not know.
std::string cxlLines(const Bytes &b, unsigned o)
{
    unsigned id = b.w(o + 8), rev = (b.d(o + 4) >> 16) & 0xF, len = b.d(o + 4) >> 20;
    // Too short for a word past the header, or past the end of the space: lspci says nothing.
    if (len < 0x10 || o + len > 0x1000) return {};
    switch (id) {
    case 0x02: {
        std::string out;
        // lspci reads each map's low half only.
        for (unsigned i = 0; i < 8; ++i) out += format("\t\tFuncMap %u: %08x\n", i, b.w(o + 0x0C + 4 * i));
        return out;
    }
    case 0x04: return cxlTimeLine("GPF Phase 1 Timeout", b.w(o + 0x0C)) + cxlTimeLine("GPF Phase 2 Timeout", b.w(o + 0x0E));
    case 0x05: return cxlTimeLine("GPF Phase 2 Duration", b.w(o + 0x0A)) + format("\t\tGPF Phase 2 Power: %umW\n", b.d(o + 0x0C));
    case 0x07: return rev == 0 ? "\t\tRevision 0 not supported\n" : "";
    case 0x08: {
        // The register blocks the length holds; an empty one (ID 0) is left out.
        static const char *const ids[] = {"", "component registers", "BAR virtualization", "CXL device registers",
                                          "CPMU registers"};
        std::string out;
        for (unsigned i = 0; 0x0C + 8 * (i + 1) <= len; ++i) {
            uint32_t lo = b.d(o + 0x0C + 8 * i), hi = b.d(o + 0x10 + 8 * i);
            unsigned block = (lo >> 8) & 0xFF;
            if (!block) continue;
            out += format("\t\tBlock%u: BIR: bar%u, ID: %s, offset: %016llx\n", i + 1, lo & 7,
                          block < 5 ? ids[block] : block == 0xFF ? "vendor-specific" : "<?>",
                          static_cast<unsigned long long>(uint64_t(hi) << 32 | (lo & 0xFFFF0000u)));
        }
        return out;
    }
    case 0x00: case 0x03: case 0x09: return {};   // not worded here yet
    default: return format("\t\tUnknown ID %04x\n", id);
    }
}

}  // namespace

// Extended capabilities whose lines under them at -vv are lspci's own, or
// that lspci gives none: the register lines are not printed for these.
bool extendedWorded(unsigned id)
{
    switch (id) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0B: case 0x0E: case 0x0F:
    case 0x10: case 0x12: case 0x13: case 0x15: case 0x17: case 0x1B: case 0x22: case 0x23: case 0x24: case 0x2E:
        return true;
    default: return false;
    }
}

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
        return format("Designated Vendor-Specific: Vendor=%04x ID=%04x Rev=%u Len=%u", h1 & 0xFFFF, h2 & 0xFFFF,
                      (h1 >> 16) & 0xF, h1 >> 20) +
               ((h1 & 0xFFFF) == 0x1E98 && (h1 >> 20) >= 0x10 ? ": CXL" : " <?>");
    }
    case 0x04: case 0x06: case 0x08: case 0x0A: case 0x11: case 0x16: case 0x1A: case 0x1C: case 0x20:
    case 0x21: case 0x22: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
        return s.name + " <?>";
    default:
        if (!lspciNamesExt(s.id)) return format("Extended Capability ID %#x", s.id);
        return s.name;
    }
}

std::string extendedLines(const DecodedStructure &s, const Bytes &b, int pcieType, int verbosity)
{
    switch (s.id) {
    case 0x01: return aerLines(b, s.offset, pcieType);
    case 0x0D: return acsLines(b, s.offset);
    case 0x1E: return l1ssLines(b, s.offset);
    case 0x18: return ltrLines(b, s.offset);
    case 0x19: return secondaryPcieLines(b, s.offset);
    case 0x02: case 0x09: return vcLines(b, s.offset);
    case 0x07: return rcecLines(b, s.offset, verbosity);
    case 0x05: return rcLinkLines(b, s.offset);
    case 0x10: return sriovLines(b, s.offset);
    case 0x12: return multicastLines(b, s.offset, pcieType);
    case 0x15: case 0x24: return rebarLines(b, s.offset);
    case 0x17: return tphLines(b, s.offset);
    case 0x23: return b.w(s.offset + 4) == 0x1E98 ? cxlLines(b, s.offset) : std::string();
    case 0x0E: {
        uint16_t cap = b.w(s.offset + 4), ctl = b.w(s.offset + 6);
        return format("\t\tARICap:\tMFVC%c ACS%c, Next Function: %u\n\t\tARICtl:\tMFVC%c ACS%c, Function Group: %u\n",
                      pm(cap, 1), pm(cap, 2), cap >> 8, pm(ctl, 1), pm(ctl, 2), (ctl >> 4) & 7);
    }
    case 0x0F: {
        uint16_t cap = b.w(s.offset + 4), ctl = b.w(s.offset + 6);
        return format("\t\tATSCap:\tInvalidate Queue Depth: %02x\n\t\tATSCtl:\tEnable%c, Smallest Translation Unit: %02x\n",
                      cap & 0x1F, pm(ctl, 0x8000), ctl & 0x1F);
    }
    case 0x13: {
        uint16_t ctl = b.w(s.offset + 4), sta = b.w(s.offset + 6);
        return format("\t\tPRICtl: Enable%c Reset%c\n\t\tPRISta: RF%c UPRGI%c Stopped%c\n", pm(ctl, 1), pm(ctl, 2),
                      pm(sta, 1), pm(sta, 2), pm(sta, 0x100)) +
               format("\t\tPage Request Capacity: %08x, Page Request Allocation: %08x\n", b.d(s.offset + 8),
                      b.d(s.offset + 12));
    }
    case 0x1B: {
        uint16_t cap = b.w(s.offset + 4), ctl = b.w(s.offset + 6);
        return format("\t\tPASIDCap: Exec%c Priv%c, Max PASID Width: %02x\n\t\tPASIDCtl: Enable%c Exec%c Priv%c\n",
                      pm(cap, 2), pm(cap, 4), (cap >> 8) & 0x1F, pm(ctl, 1), pm(ctl, 2), pm(ctl, 4));
    }
    case 0x2E: {
        uint32_t cap = b.d(s.offset + 4), ctl = b.d(s.offset + 8), sta = b.d(s.offset + 12);
        std::string out = format("\t\tDOECap: IntSup%c\n", pm(cap, 1));
        if (cap & 1) out += format("\t\t\tInterrupt Message Number %03x\n", (cap >> 1) & 0x7FF);
        return out + format("\t\tDOECtl: IntEn%c\n\t\tDOESta: Busy%c IntSta%c Error%c ObjectReady%c\n", pm(ctl, 2),
                            pm(sta, 1), pm(sta, 2), pm(sta, 3), pm(sta, 0x80000000));   // lspci reads Error from bits 0-1
    }
    case 0x1D: return dpcLines(b, s.offset);
    case 0x1F: return ptmLines(b, s.offset);
    default: return {};
    }
}

}  // namespace viewer::lspci
