// lspci's words for the capabilities of the list at 0x34, but PCI Express.
#include "facts_caps.h"
#include "facts_pcie.h"
#include "lspciwords.h"

namespace viewer::lspci {

using namespace facts;

namespace {

std::string hyperTransport(const Bytes &b, unsigned where)
{
    uint16_t cmd = b.w(where + 2);
    if ((cmd & 0xE000) == 0x0000) return "HyperTransport: Slave or Primary Interface";
    if ((cmd & 0xE000) == 0x2000) return "HyperTransport: Host or Secondary Interface";
    switch ((cmd >> 11) & 0x1F) {
    case 0x08: return "HyperTransport: Switch";
    case 0x10: return "HyperTransport: Interrupt Discovery and Configuration";
    case 0x11: return format("HyperTransport: Revision ID: %u.%02u", (cmd >> 5) & 7, cmd & 0x1F);
    case 0x12: return "HyperTransport: UnitID Clumping";
    case 0x13: return "HyperTransport: Extended Configuration Space Access";
    case 0x14: return "HyperTransport: Address Mapping";
    case 0x15: return format("HyperTransport: MSI Mapping Enable%c Fixed%c", pm(cmd, 0x1), pm(cmd, 0x2));
    case 0x16: return "HyperTransport: DirectRoute";
    case 0x17: return "HyperTransport: VCSet";
    case 0x18: return "HyperTransport: Retry Mode";
    case 0x19: return "HyperTransport: X86 (reserved)";
    default: return format("HyperTransport: #%02x", (cmd >> 11) & 0x1F);
    }
}

// lspci's words for a link's frequency: its 13 reads as 12.
const char *const kHtFreqWords[] = {"200MHz", "300MHz", "400MHz", "500MHz", "600MHz", "800MHz", "1.0GHz", "1.2GHz",
                                    "1.4GHz", "1.6GHz", "[a]", "[b]", "[c]", "[c]", "[e]", "Vend"};

// A link's control and configuration; before revision 1.02 without the later bits.
std::string htLink(const Bytes &b, unsigned at, const char *suffix, bool full)
{
    uint16_t ctl = b.w(at), cfg = b.w(at + 2);
    std::string out = format("\t\tLink Control%s: ", suffix) +
                      flags(ctl, kHtLinkControl, kHtLinkControl + (full ? 12 : 8)) + "\n";
    auto width = [&](unsigned v) { return std::string(kHtWidth[v & 7]); };
    if (full)
        out += format("\t\tLink Config%s: ", suffix) + flags(cfg, kHtLinkConfig) + "\n";
    else
        out += format("\t\tLink Config%s: MLWI=%s MLWO=%s LWI=%s LWO=%s\n", suffix, width(cfg).c_str(),
                      width(cfg >> 4).c_str(), width(cfg >> 8).c_str(), width(cfg >> 12).c_str());
    return out;
}

// A link's frequency, errors and the frequencies it can run at; lspci reads
// the capability's low byte only, so 1.4GHz and up never show as set.
std::string htFrequency(const Bytes &b, unsigned at, unsigned capAt, const char *suffix)
{
    uint8_t fe = b.b(at);
    return format("\t\tLink Frequency%s: %s\n", suffix, kHtFreqWords[fe & 0xF]) +
           format("\t\tLink Error%s: ", suffix) + flags(fe, kHtFreqError + 1, kHtFreqError + 5) + "\n" +
           format("\t\tLink Frequency Capability%s: ", suffix) + flags(b.b(capAt), kHtFreqCap) + "\n";
}

std::string htRevision(uint8_t rev) { return format("\t\tRevision ID: %u.%02u\n", rev >> 5, rev & 0x1F); }

std::string htSlaveLines(const Bytes &b, unsigned o)
{
    uint8_t rev = b.b(o + 0x0C);
    bool full = rev >= 0x22;
    std::string out = rev > 0x11 && !full ? "\t\t!!! Possibly incomplete decoding\n" : "";
    out += "\t\tCommand: " + flags(b.w(o + 2), kHtSlaveCommand, kHtSlaveCommand + (full ? 5 : 4)) + "\n";
    out += htLink(b, o + 4, " 0", full) + htLink(b, o + 8, " 1", full) + htRevision(rev);
    if (!full) return out;
    out += htFrequency(b, o + 0x0D, o + 0x0E, " 0");
    out += "\t\tFeature Capability: " + flags(b.b(o + 0x10), kHtFeature, kHtFeature + 6) + "\n";
    out += htFrequency(b, o + 0x11, o + 0x12, " 1");
    out += "\t\tError Handling: " + flags(b.w(o + 0x16), kHtErrorHandling) + "\n";
    out += format("\t\tPrefetchable memory behind bridge Upper: %02x-%02x\n", b.b(o + 0x18), b.b(o + 0x19));
    return out + format("\t\tBus Number: %02x\n", b.b(o + 0x1A));
}

std::string htHostLines(const Bytes &b, unsigned o)
{
    uint8_t rev = b.b(o + 0x08);
    bool full = rev >= 0x22;
    std::string out = rev > 0x11 && !full ? "\t\t!!! Possibly incomplete decoding\n" : "";
    uint16_t cmd = b.w(o + 2);
    out += "\t\tCommand: " + (full ? flags(cmd, kHtHostCommand, kHtHostCommand + 8) : flags(cmd, kHtHostCommand, kHtHostCommand + 2)) + "\n";
    out += htLink(b, o + 4, "", full) + htRevision(rev);
    if (!full) return out;
    out += htFrequency(b, o + 0x09, o + 0x0A, "");
    uint16_t feature = b.w(o + 0x0C);
    out += "\t\tFeature Capability: " + flags(feature, kHtFeature) + "\n";
    // The error handling and the upper window exist only with the extended register set.
    if (feature & 0x100)
        out += "\t\tError Handling: " + flags(b.w(o + 0x12), kHtErrorHandling) + "\n" +
               format("\t\tPrefetchable memory behind bridge Upper: %02x-%02x\n", b.b(o + 0x14), b.b(o + 0x15));
    return out;
}

const char *const kEaBei[] = {"BAR 0", "BAR 1", "BAR 2", "BAR 3", "BAR 4", "BAR 5", "resource behind function",
                              "not indicated", "expansion ROM", "VF-BAR 0", "VF-BAR 1", "VF-BAR 2", "VF-BAR 3",
                              "VF-BAR 4", "VF-BAR 5", "reserved"};
const char *const kEaProperties[] = {
    "memory space, non-prefetchable", "memory space, prefetchable", "I/O space", "VF memory space, prefetchable",
    "VF memory space, non-prefetchable", "allocation behind bridge, non-prefetchable memory",
    "allocation behind bridge, prefetchable memory", "allocation behind bridge, I/O space"};

std::string eaProperties(unsigned v, bool secondary)
{
    if (v < 8) return kEaProperties[v];
    if (v == 0xFD) return "memory space resource unavailable for use";
    if (v == 0xFE) return "I/O space resource unavailable for use";
    if (v == 0xFF) return secondary ? "entry unavailable for use, PrimaryProperties should be used" : "entry unavailable for use";
    return format("[%02x]", v);
}

// The entries. lspci stops with an internal error at an entry too short for
// the 64-bit halves it announces; here such a value is left out.
std::string eaLines(const Bytes &b, unsigned o, bool bridge)
{
    std::string out;
    unsigned at = o + (bridge ? 8 : 4);
    unsigned n = b.w(o + 2) & 0x3F;
    for (unsigned i = 0; i < n; ++i) {
        uint32_t h = b.d(at);
        unsigned size = h & 7;
        out += format("\t\tEntry %u: Enable%c Writable%c EntrySize=%u\n", i, pm(h, 0x80000000), pm(h, 0x40000000), size);
        out += format("\t\t\t BAR Equivalent Indicator: %s\n", kEaBei[(h >> 4) & 0xF]);
        out += "\t\t\t PrimaryProperties: " + eaProperties((h >> 8) & 0xFF, false) + "\n";
        out += "\t\t\t SecondaryProperties: " + eaProperties((h >> 16) & 0xFF, true) + "\n";
        if (size >= 2) {
            uint32_t base = b.d(at + 4), max = b.d(at + 8);
            bool base64 = base & 2, max64 = max & 2;
            unsigned hi = base64 ? 16 : 12;
            if (!base64 || size >= 3)
                out += base64 ? format("\t\t\t Base: %x%08x\n", b.d(at + 12), base & ~3u)
                              : format("\t\t\t Base: %08x\n", base & ~3u);
            if (!max64 || size >= hi / 4)
                out += max64 ? format("\t\t\t MaxOffset: %x%08x\n", b.d(at + hi), max | 3u)
                             : format("\t\t\t MaxOffset: %08x\n", max | 3u);
        }
        at += 4 + 4 * size;
    }
    return out;
}

std::string agpRate(uint32_t v, bool agp3)
{
    std::string out;
    for (unsigned i = 0; i < 3; ++i)
        if (v & (1u << i)) out += (out.empty() ? "x" : ",x") + std::to_string((agp3 ? 4u : 1u) << i);
    return out.empty() ? "<none>" : out;
}

std::string agpLines(const Bytes &b, unsigned o)
{
    uint32_t st = b.d(o + 4), cmd = b.d(o + 8);
    // Rates read in AGP3's units only for a version 3 device in AGP3 mode.
    bool agp3 = (st & 0x8) && ((b.b(o + 2) >> 4) >= 3);
    return format("\t\tStatus: RQ=%u Iso%c ArqSz=%u Cal=%u SBA%c ITACoh%c GART64%c HTrans%c 64bit%c FW%c AGP3%c Rate=",
                  (st >> 24) + 1, pm(st, 0x10000), (st >> 13) & 7, (st >> 10) & 7, pm(st, 0x200), pm(st, 0x100),
                  pm(st, 0x80), pm(st, 0x40), pm(st, 0x20), pm(st, 0x10), pm(st, 0x8)) +
           agpRate(st & 7, agp3) +
           format("\n\t\tCommand: RQ=%u ArqSz=%u Cal=%u SBA%c AGP%c GART64%c 64bit%c FW%c Rate=", (cmd >> 24) + 1,
                  (cmd >> 13) & 7, (cmd >> 10) & 7, pm(cmd, 0x200), pm(cmd, 0x100), pm(cmd, 0x80), pm(cmd, 0x20),
                  pm(cmd, 0x10)) +
           agpRate(cmd & 7, agp3) + "\n";
}

std::string pcixLines(const Bytes &b, unsigned o, bool bridge)
{
    static const unsigned splits[] = {1, 2, 3, 4, 8, 12, 16, 32};
    if (!bridge) {
        uint16_t cmd = b.w(o + 2);
        uint32_t st = b.d(o + 4);
        return format("\t\tCommand: DPERE%c ERO%c RBC=%u OST=%u\n", pm(cmd, 1), pm(cmd, 2), 512u << ((cmd >> 2) & 3),
                      splits[(cmd >> 4) & 7]) +
               format("\t\tStatus: Dev=%02x:%02x.%u 64bit%c 133MHz%c SCD%c USC%c DC=%s DMMRBC=%u DMOST=%u DMCRS=%u "
                      "RSCEM%c 266MHz%c 533MHz%c\n",
                      (st >> 8) & 0xFF, (st >> 3) & 0x1F, st & 7, pm(st, 1u << 16), pm(st, 1u << 17), pm(st, 1u << 18),
                      pm(st, 1u << 19), (st & (1u << 20)) ? "bridge" : "simple", 512u << ((st >> 21) & 3),
                      splits[(st >> 23) & 7], 8u << ((st >> 26) & 7), pm(st, 1u << 29), pm(st, 1u << 30),
                      pm(st, 1u << 31));
    }
    uint16_t sec = b.w(o + 2);
    uint32_t st = b.d(o + 4), up = b.d(o + 8), down = b.d(o + 12);
    static const char *const freq[] = {"conv", "66MHz", "100MHz", "133MHz"};
    unsigned f = (sec >> 6) & 7;
    return format("\t\tSecondary Status: 64bit%c 133MHz%c SCD%c USC%c SCO%c SRD%c Freq=", pm(sec, 1), pm(sec, 2),
                  pm(sec, 4), pm(sec, 8), pm(sec, 0x10), pm(sec, 0x20)) +
           (f < 4 ? std::string(freq[f]) : format("?%u", f)) + "\n" +
           format("\t\tStatus: Dev=%02x:%02x.%u 64bit%c 133MHz%c SCD%c USC%c SCO%c SRD%c\n", (st >> 8) & 0xFF,
                  (st >> 3) & 0x1F, st & 7, pm(st, 1u << 16), pm(st, 1u << 17), pm(st, 1u << 18), pm(st, 1u << 19),
                  pm(st, 1u << 20), pm(st, 1u << 21)) +
           format("\t\tUpstream: Capacity=%u CommitmentLimit=%u\n", up & 0xFFFF, up >> 16) +
           format("\t\tDownstream: Capacity=%u CommitmentLimit=%u\n", down & 0xFFFF, down >> 16);
}

}  // namespace

const char *const kVirtio[] = {"<unknown>", "CommonCfg", "Notify", "ISR", "DeviceCfg"};

// The text after "Capabilities: [OFF] " and the lines lspci prints under it
// at this verbosity where the decode gives them.
std::string capabilityText(const DecodedStructure &s, const Bytes &b, const PciFunction &fn, const PciIds & /*ids*/,
                           int verbosity, std::string &below)
{
    unsigned o = s.offset;
    uint16_t w = b.w(o + 2);
    switch (s.id) {
    case 0x01: return format("Power Management version %u", w & 7);
    case 0x02:
        if (verbosity > 1 && b.has(o, 12)) below = agpLines(b, o);
        return format("AGP version %x.%x", (w >> 4) & 0xF, w & 0xF);
    case 0x03:
        // lspci -F has no VPD to read through the capability.
        if (verbosity > 1) below = "\t\tNot readable\n";
        return "Vital Product Data";
    case 0x04: return format("Slot ID: %u slots, First%c, chassis %02x", w & 0x1F, pm(w, 0x20), (w >> 8) & 0xFF);
    case 0x05:
        if (verbosity > 1) {
            // lspci words each part only where all its bytes are there to read.
            bool is64 = w & 0x80;
            unsigned m = is64 ? 0x10 : 0x0C;
            if (b.has(o + 4, m - 6)) {   // the address and the data word
                below += is64 ? format("\t\tAddress: %08x%08x  Data: %04x\n", b.d(o + 8), b.d(o + 4), b.w(o + 12))
                              : format("\t\tAddress: %08x  Data: %04x\n", b.d(o + 4), b.w(o + 8));
                if ((w & 0x100) && b.has(o + m, 8))
                    below += format("\t\tMasking: %08x  Pending: %08x\n", b.d(o + m), b.d(o + m + 4));
            }
        }
        return format("MSI: Enable%c Count=%u/%u Maskable%c 64bit%c", pm(w, 1), 1u << ((w >> 4) & 7),
                      1u << ((w >> 1) & 7), pm(w, 0x100), pm(w, 0x80));
    case 0x06: return "CompactPCI hot-swap <?>";
    case 0x07: {
        bool bridge = (fn.headerType & 0x7F) == 1;
        if (verbosity > 1 && b.has(o, bridge ? 16 : 8)) below = pcixLines(b, o, bridge);
        return bridge ? "PCI-X bridge device" : "PCI-X non-bridge device";
    }
    case 0x08:
        if (verbosity > 1) {
            // lspci words a link block only where all of it is there to read.
            if ((w & 0xE000) == 0x0000) below = b.has(o, 0x1C) ? htSlaveLines(b, o) : "";
            else if ((w & 0xE000) == 0x2000) below = b.has(o, 0x18) ? htHostLines(b, o) : "";
            else if ((w & 0xF802) == 0xA800)   // MSI mapping at an address of its own
                below = format("\t\tMapping Address Base: %016llx\n",
                               static_cast<unsigned long long>(uint64_t(b.d(o + 8)) << 32 | (b.d(o + 4) & 0xFFF00000u)));
        }
        return hyperTransport(b, o);
    case 0x09:
        if (fn.vendorId == 0x1AF4) {
            unsigned type = b.b(o + 3);
            if (verbosity > 1) {
                below += format("\t\tBAR=%u offset=%08x size=%08x", b.b(o + 4), b.d(o + 8), b.d(o + 12));
                if (type == 2) below += format(" multiplier=%08x", b.d(o + 16));
                below += "\n";
            }
            return std::string("Vendor Specific Information: VirtIO: ") + (type < 5 ? kVirtio[type] : kVirtio[0]);
        }
        return format("Vendor Specific Information: Len=%02x <?>", b.b(o + 2));
    case 0x0A: return format("Debug port: BAR=%u offset=%04x", w >> 13, w & 0x1FFF);
    case 0x0B: return "CompactPCI central resource control <?>";
    case 0x0C: return "Hot-plug capable";
    case 0x0E: return "AGP3 <?>";
    case 0x0F: return "Secure device <?>";
    case 0x10: return expressText(s, b, fn, verbosity, below);
    case 0x11: {
        if (verbosity > 1 && b.has(o, 12)) {
            uint32_t t = b.d(o + 4), p = b.d(o + 8);
            below += format("\t\tVector table: BAR=%u offset=%08x\n", t & 7, t & ~7u);
            below += format("\t\tPBA: BAR=%u offset=%08x\n", p & 7, p & ~7u);
        }
        return format("MSI-X: Enable%c Count=%u Masked%c", pm(w, 0x8000), (w & 0x7FF) + 1, pm(w, 0x4000));
    }
    case 0x12: {
        std::string t = format("SATA HBA v%u.%u", (w >> 4) & 0xF, w & 0xF);
        if (verbosity < 2 || !b.has(o + 4, 4)) return t;
        uint32_t bar = b.d(o + 4);
        unsigned loc = bar & 0xF;
        if (loc >= 4 && loc <= 9) return t + format(" BAR%u Offset=%08x", loc - 4, (bar >> 4) & 0xFFFFF);
        return t + (loc == 0xF ? std::string(" InCfgSpace") : format(" BAR??%u", loc));
    }
    case 0x13: {
        uint8_t cap = b.b(o + 3), ctl = b.b(o + 4), sta = b.b(o + 5);
        if (verbosity > 1 && b.has(o, 6))
            below = format("\t\tAFCap: TP%c FLR%c\n\t\tAFCtrl: FLR%c\n\t\tAFStatus: TP%c\n", pm(cap, 1), pm(cap, 2),
                           pm(ctl, 1), pm(sta, 1));
        return "PCI Advanced Features";
    }
    case 0x14: {
        bool bridge = (fn.headerType & 0x7F) == 1;
        if (verbosity > 1) below = eaLines(b, o, bridge);
        std::string t = format("Enhanced Allocation (EA): NumEntries=%u", w & 0x3F);
        if (bridge) t += format(", secondary=%u, subordinate=%u", b.b(o + 4), b.b(o + 5));
        return t;
    }
    case 0x00: return "Null";
    default: return format("Capability ID %#02x [%04x]", s.id, w);
    }
}

std::string powerManagementLines(const Bytes &b, unsigned o)
{
    uint16_t pmc = b.w(o + 2), csr = b.w(o + 4);
    std::string out = format("\t\tFlags: PMEClk%c DSI%c D1%c D2%c AuxCurrent=%s PME(D0%c,D1%c,D2%c,D3hot%c,D3cold%c)\n",
                             pm(pmc, 0x8), pm(pmc, 0x20), pm(pmc, 0x200), pm(pmc, 0x400), kAuxCurrent[(pmc >> 6) & 7],
                             pm(pmc, 0x800), pm(pmc, 0x1000), pm(pmc, 0x2000), pm(pmc, 0x4000), pm(pmc, 0x8000));
    // The status and bridge bytes only where they are there to read.
    if (!b.has(o + 4, 4)) return out;
    out += format("\t\tStatus: D%u NoSoftRst%c PME-Enable%c DSel=%u DScale=%u PME%c\n", csr & 3, pm(csr, 0x8),
                  pm(csr, 0x100), (csr >> 9) & 0xF, (csr >> 13) & 3, pm(csr, 0x8000));
    uint8_t bridge = b.b(o + 6);
    if (bridge) out += format("\t\tBridge: PM%c B3%c\n", pm(bridge, 0x80), pm(~bridge, 0x40));
    return out;
}

}  // namespace viewer::lspci
