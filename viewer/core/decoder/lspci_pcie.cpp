// lspci's words for the PCI Express capability: the line, and at -vv its
// registers, each shown only for the device/port types that have it.
#include "facts_pcie.h"
#include "lspciwords.h"

namespace viewer::lspci {

using namespace facts;

namespace {

enum Type : unsigned {
    Endpoint = 0, LegacyEndpoint = 1, RootPort = 4, Upstream = 5, Downstream = 6, PcieToPci = 7, PciToPcie = 8,
    Integrated = 9, EventCollector = 10,
};

// Ports whose link faces down the hierarchy: their link may run below what
// they can, so lspci calls nothing there downgraded.
bool facesDown(unsigned t) { return t == RootPort || t == Downstream || t == PciToPcie; }

const char *speedText(unsigned v) { return v < std::size(kSpeeds) ? kSpeeds[v] : "unknown"; }

// A power limit: value x scale, with the values above EF meaning 250W and up in steps of 25W.
std::string powerText(unsigned value, unsigned scale)
{
    if (scale == 0 && value == 0xFF) return ">600W";
    if (scale == 0 && value > 0xEF) return format("%uW", 250 + 25 * (value - 0xF0));
    static const double factor[] = {1.0, 0.1, 0.01, 0.001};
    return format("%gW", value * factor[scale]);
}

std::string devCap(uint32_t v, unsigned t)
{
    std::string out = format("\t\tDevCap:\tMaxPayload %u bytes, PhantFunc %u", 128u << (v & 7), (1u << ((v >> 3) & 3)) - 1);
    if (t == Endpoint || t == LegacyEndpoint)
        out += format(", Latency L0s %s, L1 %s", kL0sLatency[(v >> 6) & 7], kL1Latency[(v >> 9) & 7]);
    out += format("\n\t\t\tExtTag%c", pm(v, 0x20));
    if (t == Endpoint || t == LegacyEndpoint || t == Upstream || t == PcieToPci)
        out += format(" AttnBtn%c AttnInd%c PwrInd%c", pm(v, 0x1000), pm(v, 0x2000), pm(v, 0x4000));
    out += format(" RBE%c", pm(v, 0x8000));
    if (t == Endpoint || t == LegacyEndpoint || t == Integrated) out += format(" FLReset%c", pm(v, 0x10000000));
    if (t == Endpoint || t == Upstream || t == PcieToPci)
        out += " SlotPowerLimit " + powerText((v >> 18) & 0xFF, (v >> 26) & 3);
    return out + "\n";
}

std::string devCtl(uint16_t v, unsigned t, uint32_t devCap)
{
    std::string out = format("\t\tDevCtl:\tCorrErr%c NonFatalErr%c FatalErr%c UnsupReq%c\n", pm(v, 1), pm(v, 2),
                             pm(v, 4), pm(v, 8));
    out += format("\t\t\tRlxdOrd%c ExtTag%c PhantFunc%c AuxPwr%c NoSnoop%c", pm(v, 0x10), pm(v, 0x100), pm(v, 0x200),
                  pm(v, 0x400), pm(v, 0x800));
    if ((t == Endpoint || t == LegacyEndpoint || t == Integrated) && (devCap & 0x10000000))
        out += format(" FLReset%c", pm(v, 0x8000));
    if (t == PcieToPci) out += format(" BrConfRtry%c", pm(v, 0x8000));
    return out + format("\n\t\t\tMaxPayload %u bytes, MaxReadReq %u bytes\n", 128u << ((v >> 5) & 7),
                        128u << ((v >> 12) & 7));
}

std::string link(const Bytes &b, unsigned o, unsigned t)
{
    uint32_t cap = b.d(o + 0x0C);
    uint16_t ctl = b.w(o + 0x10), sta = b.w(o + 0x12);
    unsigned aspm = (cap >> 10) & 3;
    std::string out = format("\t\tLnkCap:\tPort #%u, Speed %s, Width x%u, ASPM %s", cap >> 24, speedText(cap & 0xF),
                             (cap >> 4) & 0x3F, kAspmSupport[aspm]);
    if (aspm) {
        out += ", Exit Latency ";
        if (aspm & 1) out += format("L0s %s", kL0sLatency[(cap >> 12) & 7]);
        if (aspm == 3) out += ", ";
        if (aspm & 2) out += format("L1 %s", kL1Latency[(cap >> 15) & 7]);
    }
    out += format("\n\t\t\tClockPM%c Surprise%c LLActRep%c BwNot%c ASPMOptComp%c\n", pm(cap, 0x40000),
                  pm(cap, 0x80000), pm(cap, 0x100000), pm(cap, 0x200000), pm(cap, 0x400000));
    out += format("\t\tLnkCtl:\tASPM %s; ", kAspmControl[ctl & 3]);
    if (t == Endpoint || t == LegacyEndpoint || t == RootPort || t == PcieToPci)
        out += format("RCB %s, ", kRcb[(ctl >> 3) & 1]);
    out += format("Disabled%c CommClk%c\n\t\t\tExtSynch%c ClockPM%c AutWidDis%c BWInt%c AutBWInt%c\n", pm(ctl, 0x10),
                  pm(ctl, 0x40), pm(ctl, 0x80), pm(ctl, 0x100), pm(ctl, 0x200), pm(ctl, 0x400), pm(ctl, 0x800));
    // Beside the speed and width it runs at, whether they are above or
    // below what the link can.
    auto against = [&](unsigned now, unsigned can) -> const char * {
        if (now > can) return " (overdriven)";
        if (now < can && !facesDown(t)) return " (downgraded)";
        return "";
    };
    unsigned speed = sta & 0xF, width = (sta >> 4) & 0x3F;
    out += format("\t\tLnkSta:\tSpeed %s%s, Width x%u%s\n", speedText(speed), against(speed, cap & 0xF), width,
                  against(width, (cap >> 4) & 0x3F));
    out += format("\t\t\tTrErr%c Train%c SlotClk%c DLActive%c BWMgmt%c ABWMgmt%c\n", pm(sta, 0x400), pm(sta, 0x800),
                  pm(sta, 0x1000), pm(sta, 0x2000), pm(sta, 0x4000), pm(sta, 0x8000));
    return out;
}

std::string slot(const Bytes &b, unsigned o)
{
    uint32_t cap = b.d(o + 0x14);
    uint16_t ctl = b.w(o + 0x18), sta = b.w(o + 0x1A);
    std::string out = format("\t\tSltCap:\tAttnBtn%c PwrCtrl%c MRL%c AttnInd%c PwrInd%c HotPlug%c Surprise%c\n",
                             pm(cap, 1), pm(cap, 2), pm(cap, 4), pm(cap, 8), pm(cap, 0x10), pm(cap, 0x40),
                             pm(cap, 0x20));
    out += format("\t\t\tSlot #%u, PowerLimit %s; Interlock%c NoCompl%c\n", cap >> 19,
                  powerText((cap >> 7) & 0xFF, (cap >> 15) & 3).c_str(), pm(cap, 0x20000), pm(cap, 0x40000));
    out += format("\t\tSltCtl:\tEnable: AttnBtn%c PwrFlt%c MRL%c PresDet%c CmdCplt%c HPIrq%c LinkChg%c\n", pm(ctl, 1),
                  pm(ctl, 2), pm(ctl, 4), pm(ctl, 8), pm(ctl, 0x10), pm(ctl, 0x20), pm(ctl, 0x1000));
    out += format("\t\t\tControl: AttnInd %s, PwrInd %s, Power%c Interlock%c\n", kIndicator[(ctl >> 6) & 3],
                  kIndicator[(ctl >> 8) & 3], pm(ctl, 0x400), pm(ctl, 0x800));
    out += format("\t\tSltSta:\tStatus: AttnBtn%c PowerFlt%c MRL%c CmdCplt%c PresDet%c Interlock%c\n", pm(sta, 1),
                  pm(sta, 2), pm(sta, 0x20), pm(sta, 0x10), pm(sta, 0x40), pm(sta, 0x80));
    out += format("\t\t\tChanged: MRL%c PresDet%c LinkState%c\n", pm(sta, 4), pm(sta, 8), pm(sta, 0x100));
    return out;
}

std::string root(const Bytes &b, unsigned o)
{
    uint16_t ctl = b.w(o + 0x1C), cap = b.w(o + 0x1E);
    uint32_t sta = b.d(o + 0x20);
    return format("\t\tRootCap: CRSVisible%c\n", pm(cap, 1)) +
           format("\t\tRootCtl: ErrCorrectable%c ErrNon-Fatal%c ErrFatal%c PMEIntEna%c CRSVisible%c\n", pm(ctl, 1),
                  pm(ctl, 2), pm(ctl, 4), pm(ctl, 8), pm(ctl, 0x10)) +
           format("\t\tRootSta: PME ReqID %04x, PMEStatus%c PMEPending%c\n", sta & 0xFFFF, pm(sta, 0x10000),
                  pm(sta, 0x20000));
}

// Whether a function has a memory BAR: lspci words the atomic operation
// completer sizes of anything but a root port only then.
bool hasMemoryBar(const Bytes &b)
{
    // A bridge's two BARs count as an endpoint's six do.
    unsigned type = b.b(0x0E) & 0x7F;
    if (type > 1) return false;
    unsigned end = type ? 0x18 : 0x28;
    for (unsigned off = 0x10; off < end; off += 4) {
        // A 64-bit BAR in the last slot has no upper half: no address at all.
        bool lastWide = off + 4 == end && (b.d(off) & 7) == 4;
        if (b.d(off) && !(b.d(off) & 1) && !lastWide) return true;
    }
    return false;
}

std::string device2(const Bytes &b, unsigned o, unsigned t)
{
    uint32_t cap = b.d(o + 0x24);
    uint16_t ctl = b.w(o + 0x28);
    std::string out = format("\t\tDevCap2: Completion Timeout: %s, TimeoutDis%c NROPrPrP%c LTR%c\n",
                             kTimeoutRanges[cap & 0xF], pm(cap, 0x10), pm(cap, 0x400), pm(cap, 0x800));
    out += format("\t\t\t 10BitTagComp%c 10BitTagReq%c OBFF %s, ExtFmt%c EETLPPrefix%c", pm(cap, 0x10000),
                  pm(cap, 0x20000), kObffSupport[(cap >> 18) & 3], pm(cap, 0x100000), pm(cap, 0x200000));
    if (cap & 0x200000) out += format(", MaxEETLPPrefixes %u", ((cap >> 22) & 3) ? (cap >> 22) & 3 : 4);
    out += format("\n\t\t\t EmergencyPowerReduction %s, EmergencyPowerReductionInit%c\n",
                  kEmergencyPower[(cap >> 24) & 3], pm(cap, 0x4000000));
    out += format("\t\t\t FRS%c", pm(cap, 0x80000000));
    if (t == RootPort || t == Endpoint) {
        out += " ";
        if (t == RootPort) out += format("LN System CLS %s, ", kLnCls[(cap >> 14) & 3]);
        // Extended TPH without TPH is no completer lspci words.
        if ((cap & 0x3000) != 0x2000) out += format("TPHComp%c ExtTPHComp%c", pm(cap, 0x1000), pm(cap, 0x2000));
    }
    if (t == RootPort || t == Downstream) out += format(" ARIFwd%c", pm(cap, 0x20));
    out += "\n";
    // Routing for a port; the completer sizes for a root port and for any
    // function with a memory BAR to be the completer behind.
    bool routing = t == RootPort || t == Upstream || t == Downstream;
    bool sizes = t == RootPort || hasMemoryBar(b);
    if (routing || sizes) {
        out += "\t\t\t AtomicOpsCap:";
        if (routing) out += format(" Routing%c", pm(cap, 0x40));
        if (sizes) out += format(" 32bit%c 64bit%c 128bitCAS%c", pm(cap, 0x80), pm(cap, 0x100), pm(cap, 0x200));
        out += "\n";
    }

    out += format("\t\tDevCtl2: Completion Timeout: %s, TimeoutDis%c LTR%c 10BitTagReq%c OBFF %s,",
                  kTimeoutValues[ctl & 0xF], pm(ctl, 0x10), pm(ctl, 0x400), pm(ctl, 0x1000),
                  kObffControl[(ctl >> 13) & 3]);
    if (t == RootPort || t == Downstream) out += format(" ARIFwd%c", pm(ctl, 0x20));
    out += "\n";
    if (t == Endpoint || t == LegacyEndpoint || t == Integrated)
        out += format("\t\t\t AtomicOpsCtl: ReqEn%c\n", pm(ctl, 0x40));
    if (t == RootPort) out += format("\t\t\t AtomicOpsCtl: ReqEn%c EgressBlck%c\n", pm(ctl, 0x40), pm(ctl, 0x80));
    if (t == Upstream || t == Downstream) out += format("\t\t\t AtomicOpsCtl: EgressBlck%c\n", pm(ctl, 0x80));
    return out;
}

// An endpoint's second link registers are worded for function 00.0 alone:
// lspci takes the others to share its link.
std::string link2(const Bytes &b, unsigned o, unsigned t, bool firstFunction)
{
    uint32_t cap = b.d(o + 0x2C);
    uint16_t ctl = b.w(o + 0x30), sta = b.w(o + 0x32);
    std::string out;
    bool own = firstFunction || (t != Endpoint && t != LegacyEndpoint);
    if (own && cap)
        out += format("\t\tLnkCap2: Supported Link Speeds: %s, Crosslink%c Retimer%c 2Retimers%c DRS%c\n",
                      supportedSpeeds(cap), pm(cap, 0x100), pm(cap, 0x800000), pm(cap, 0x1000000),
                      pm(cap, 0x80000000));
    if (own)
        out += format("\t\tLnkCtl2: Target Link Speed: %s, EnterCompliance%c SpeedDis%c",
                  kTargetSpeeds[ctl & 0xF], pm(ctl, 0x10), pm(ctl, 0x20)) +
               (t == Downstream ? format(", Selectable De-emphasis: %s", kDeemphasis[(ctl >> 6) & 1]) : "") + "\n" +
               format("\t\t\t Transmit Margin: %s, EnterModifiedCompliance%c ComplianceSOS%c\n",
                 kTransmitMargin[(ctl >> 7) & 7], pm(ctl, 0x400), pm(ctl, 0x800)) +
               format("\t\t\t Compliance Preset/De-emphasis: %s\n", kPresets[ctl >> 12]);
    out += format("\t\tLnkSta2: Current De-emphasis Level: %s, EqualizationComplete%c EqualizationPhase1%c\n",
                  kDeemphasis[sta & 1], pm(sta, 2), pm(sta, 4));
    out += format("\t\t\t EqualizationPhase2%c EqualizationPhase3%c LinkEqualizationRequest%c\n", pm(sta, 8),
                  pm(sta, 0x10), pm(sta, 0x20));
    out += format("\t\t\t Retimer%c 2Retimers%c CrosslinkRes: %s", pm(sta, 0x40), pm(sta, 0x80),
                  kCrosslink[(sta >> 8) & 3]);
    bool drs = (cap & 0x80000000) && facesDown(t);
    if (drs) out += format(", DRS%c", pm(sta, 0x8000));
    out += "\n";
    if (drs) out += format("\t\t\t DownstreamComp: %s\n", kDownstreamComp[(sta >> 12) & 7]);
    return out;
}

}  // namespace

std::string expressText(const DecodedStructure &s, const Bytes &b, const PciFunction &fn, int verbosity,
                        std::string &below)
{
    unsigned o = s.offset;
    uint16_t w = b.w(o + 2);
    unsigned type = (w >> 4) & 0xF, version = w & 0xF;
    std::string t = "Express ";
    if (verbosity > 1) t += format("(v%u) ", version);
    if (type == RootPort || type == Downstream || type == PciToPcie)
        t += format("%s (Slot%c)", kPcieType[type], pm(w, 0x100));
    else
        t += type < std::size(kPcieType) ? kPcieType[type] : format("Unknown type %u", type).c_str();
    t += format(", MSI %02x", (w >> 9) & 0x1F);
    if (verbosity < 2) return t;
    // lspci words the registers only where all of a set is there to read:
    // the first up to the root's, the slot's or the link's, the second up to
    // the slot's or the link's.
    bool slotted = hasSlot(type, w);
    if (!b.has(o, hasRoot(type) ? 0x24 : slotted ? 0x1C : 0x14)) return t;

    below = devCap(b.d(o + 4), type) + devCtl(b.w(o + 8), type, b.d(o + 4));
    uint16_t sta = b.w(o + 0x0A);
    below += format("\t\tDevSta:\tCorrErr%c NonFatalErr%c FatalErr%c UnsupReq%c AuxPwr%c TransPend%c\n", pm(sta, 1),
                    pm(sta, 2), pm(sta, 4), pm(sta, 8), pm(sta, 0x10), pm(sta, 0x20));
    bool hasLink = type != Integrated && type != EventCollector;
    if (hasLink) below += link(b, o, type);
    if (slotted) below += slot(b, o);
    if (hasRoot(type)) below += root(b, o);
    if (version >= 2 && b.has(o, slotted ? 0x3C : 0x34)) {
        below += device2(b, o, type);
        if (hasLink) below += link2(b, o, type, fn.device == 0 && fn.function == 0);
    }
    return t;
}

}  // namespace viewer::lspci
