// pcitable's -v and -vv text of a function, in lspci's words: the header's
// lines, then each capability's.
#include "lspci.h"

#include "dumptext.h"
#include "facts_header.h"
#include "lspciwords.h"

namespace viewer {

using namespace facts;
using namespace lspci;

namespace {

std::string barLines(const Bytes &b, unsigned count, int verbosity)
{
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        unsigned off = 0x10 + 4 * i;
        uint32_t v = b.d(off);
        if (v == 0 || v == 0xFFFFFFFF) continue;
        std::string head = verbosity > 1 ? format("\tRegion %u: ", i) : "\t";
        if (v & 1) {
            out += head + format("I/O ports at %04x\n", v & ~3u);
            continue;
        }
        unsigned type = (v >> 1) & 3;
        uint64_t addr = v & ~0xFu;
        if (type == 2 && i + 1 < count) {
            addr |= uint64_t(b.d(off + 4)) << 32;
            ++i;
        }
        out += head + format("Memory at %0*llx (%s, %sprefetchable)\n", addr >> 32 ? 1 : 8,
                             static_cast<unsigned long long>(addr), type == 2 ? "64-bit" : type == 1 ? "low-1M" : "32-bit",
                             (v & 8) ? "" : "non-");
    }
    return out;
}

// The line lspci gives where the capability list stops, or ours where it has
// none: it follows a pointer into the header, which this walk refuses.
std::string capabilityStopLine(const DecodedFunction &d)
{
    switch (d.capabilityStopKind) {
    case DecodedFunction::Stop::None: return {};
    case DecodedFunction::Stop::Loop: return format("\tCapabilities: [%02x] <chain looped>\n", d.capabilityStopAt);
    case DecodedFunction::Stop::PastEnd: return "\tCapabilities: <access denied>\n";
    default: return "\tCapabilities: <" + d.capabilityStop + ">\n";
    }
}

// A bridge's window as lspci gives it: "NAME: 0000-0fff [size=4K] [16-bit]".
std::string windowLine(const char *name, uint64_t base, uint64_t limit, int bits, int digits)
{
    if (base > limit) return format("\t%s: [disabled] [%d-bit]\n", name, bits);
    uint64_t size = limit - base + 1;
    const char *unit = "";
    for (const char *u : {"K", "M", "G", "T"}) {
        if (size % 1024) break;
        size /= 1024, unit = u;
    }
    // lspci gives the count of units in 32 bits; past 4G units it wraps, and so does this.
    return format("\t%s: %0*llx-%0*llx [size=%u%s] [%d-bit]\n", name, digits, static_cast<unsigned long long>(base),
                  digits, static_cast<unsigned long long>(limit), static_cast<unsigned>(size), unit, bits);
}

std::string bridgeWindows(const Bytes &b)
{
    std::string out;
    unsigned ioBase = b.b(0x1C), ioLimit = b.b(0x1D);
    if ((ioBase & 0xF) != (ioLimit & 0xF) || (ioBase & 0xF) > 1) {
        out += format("\t!!! Unknown I/O range types %x/%x\n", ioBase, ioLimit);
    } else {
        uint64_t base = (ioBase & 0xF0) << 8, limit = (ioLimit & 0xF0) << 8 | 0xFFF;
        bool wide = ioBase & 1;
        if (wide) base |= uint64_t(b.w(0x30)) << 16, limit |= uint64_t(b.w(0x32)) << 16;
        out += windowLine("I/O behind bridge", base, limit, wide ? 32 : 16, wide ? 8 : 4);
    }
    unsigned memBase = b.w(0x20), memLimit = b.w(0x22);
    if ((memBase & 0xF) || (memLimit & 0xF))
        out += format("\t!!! Unknown memory range types %x/%x\n", memBase, memLimit);
    else
        out += windowLine("Memory behind bridge", uint64_t(memBase & 0xFFF0) << 16,
                          uint64_t(memLimit & 0xFFF0) << 16 | 0xFFFFF, 32, 8);
    unsigned prefBase = b.w(0x24), prefLimit = b.w(0x26);
    if ((prefBase & 0xF) != (prefLimit & 0xF) || (prefBase & 0xF) > 1) {
        out += format("\t!!! Unknown prefetchable memory range types %x/%x\n", prefBase, prefLimit);
    } else {
        uint64_t base = uint64_t(prefBase & 0xFFF0) << 16, limit = uint64_t(prefLimit & 0xFFF0) << 16 | 0xFFFFF;
        bool wide = prefBase & 1;
        if (wide) base |= uint64_t(b.d(0x28)) << 32, limit |= uint64_t(b.d(0x2C)) << 32;
        out += windowLine("Prefetchable memory behind bridge", base, limit, wide ? 64 : 32, wide ? 16 : 8);
    }
    return out;
}

std::string bridgeControlLines(const Bytes &b)
{
    uint16_t sec = b.w(0x1E), ctl = b.w(0x3E);
    return "\tSecondary status: " + flags(sec, kSecStatus) + "\n\tBridgeCtl: " +
           flags(ctl, kBridgeControl, kBridgeControl + 8) + "\n\t\t" +
           flags(ctl, kBridgeControl + 8, kBridgeControl + 12) + "\n";
}

}  // namespace

std::string verboseDetail(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity)
{
    if (!bytes) size = 0;
    Bytes b{bytes, size};
    DecodedFunction d = decodeFunction(bytes, size);
    std::string out;
    unsigned layout = layoutOf(b);
    uint16_t cmd = b.w(4), status = b.w(6);

    // lspci says only this of a header layout it does not know.
    if (size >= 0x40 && layout > 2) return format("\t!!! Unknown header type %02x\n", layout);
    if (size >= 0x40) {
        if (layout == 0 && b.w(0x2C)) out += "\tSubsystem: " + subsystemText(fn, b.w(0x2C), b.w(0x2E), ids) + "\n";
        if (layout == 2 && b.w(0x40)) out += "\tSubsystem: " + subsystemText(fn, b.w(0x40), b.w(0x42), ids) + "\n";
    }
    unsigned irq = b.b(0x3C), pin = b.b(0x3D);
    if (verbosity > 1) {
        out += format("\tControl: I/O%c Mem%c BusMaster%c SpecCycle%c MemWINV%c VGASnoop%c ParErr%c Stepping%c "
                      "SERR%c FastB2B%c DisINTx%c\n",
                      pm(cmd, 1), pm(cmd, 2), pm(cmd, 4), pm(cmd, 8), pm(cmd, 0x10), pm(cmd, 0x20), pm(cmd, 0x40),
                      pm(cmd, 0x80), pm(cmd, 0x100), pm(cmd, 0x200), pm(cmd, 0x400));
        out += format("\tStatus: Cap%c 66MHz%c UDF%c FastB2B%c ParErr%c DEVSEL=%s >TAbort%c <TAbort%c <MAbort%c "
                      ">SERR%c <PERR%c INTx%c\n",
                      pm(status, 0x10), pm(status, 0x20), pm(status, 0x40), pm(status, 0x80), pm(status, 0x100),
                      kDevsel[(status >> 9) & 3], pm(status, 0x800), pm(status, 0x1000), pm(status, 0x2000),
                      pm(status, 0x4000), pm(status, 0x8000), pm(status, 0x8));
        if (size >= 0x40 && (cmd & 4)) {
            out += format("\tLatency: %u", b.b(0x0D));
            unsigned minGnt = b.b(0x3E), maxLat = b.b(0x3F);
            if (layout == 0 && (minGnt || maxLat)) {
                out += " (";
                if (minGnt) out += format("%uns min", minGnt * 250);
                if (minGnt && maxLat) out += ", ";
                if (maxLat) out += format("%uns max", maxLat * 250);
                out += ")";
            }
            if (b.b(0x0C)) out += format(", Cache Line Size: %u bytes", b.b(0x0C) * 4);
            out += "\n";
        }
        if (size >= 0x40 && (pin || irq))
            out += format("\tInterrupt: pin %c routed to IRQ %u\n", pin ? char('A' + pin - 1) : '?', irq);
    } else {
        out += "\tFlags: ";
        if (cmd & 4) out += "bus master, ";
        if (status & 0x20) out += "66MHz, ";
        if (status & 0x40) out += "user-definable features, ";
        if (status & 0x80) out += "fast Back2Back, ";
        out += std::string(kDevsel[(status >> 9) & 3]) + " devsel";
        if (cmd & 4) out += format(", latency %u", b.b(0x0D));
        if (size >= 0x40 && irq) out += format(", IRQ %u", irq);
        out += "\n";
    }
    if (size >= 0x40 && layout == 0) out += barLines(b, 6, verbosity);
    if (size >= 0x40 && layout == 1) {
        out += barLines(b, 2, verbosity);
        out += format("\tBus: primary=%02x, secondary=%02x, subordinate=%02x, sec-latency=%u\n", b.b(0x18), b.b(0x19),
                      b.b(0x1A), b.b(0x1B));
        out += bridgeWindows(b);
        if (verbosity > 1) out += bridgeControlLines(b);
    }

    if (size <= 0x40) {
        if (status & 0x10) out += "\tCapabilities: <access denied>\n";
        return out;
    }
    const bool extended = hasExtendedSpace(d);
    using Stop = DecodedFunction::Stop;
    int pcieType = -1;
    for (const DecodedStructure &s : d.structures)
        if (s.kind == DecodedStructure::Kind::Capability && s.id == 0x10 && pcieType < 0)
            pcieType = (b.w(s.offset + 2) >> 4) & 0xF;
    for (const DecodedStructure &s : d.structures) {
        if (s.kind == DecodedStructure::Kind::Header) continue;
        if (s.kind == DecodedStructure::Kind::ExtendedCapability && !extended) break;
        if (s.kind == DecodedStructure::Kind::ExtendedCapability && d.capabilityStopKind != Stop::None) {
            out += capabilityStopLine(d);
            d.capabilityStopKind = Stop::None;
        }
        std::string below;
        if (s.kind == DecodedStructure::Kind::Capability) {
            std::string text = capabilityText(s, b, fn, ids, verbosity, below);
            out += format("\tCapabilities: [%02x] ", s.offset) + text + "\n";
            if (verbosity > 1 && s.id == 0x01 && s.note.empty()) below = powerManagementLines(b, s.offset);
            if (verbosity > 1 && below.empty() && s.id != 0x09 && s.id != 0x12) below = registerLines(s);
        } else {
            out += format("\tCapabilities: [%03x", s.offset);
            if (verbosity > 1) out += format(" v%u", s.version);
            out += "] " + extendedText(s, b) + "\n";
            // lspci's own words where all the registers are there to word.
            if (verbosity > 1 && s.note.empty()) below = extendedLines(s, b, pcieType);
            if (verbosity > 1 && below.empty() && s.id != 0x03 && s.id != 0x0B) below = registerLines(s);
        }
        out += below;
    }
    out += capabilityStopLine(d);
    if (!extended) return out;
    // lspci ends the extended list without a word at a zero or all-ones
    // header, a pointer below 100 or past the bytes.
    if (d.extendedStopKind == Stop::Loop) {
        out += format("\tCapabilities: [%03x", d.extendedStopAt);
        if (verbosity > 1) out += format(" v%u", (b.d(d.extendedStopAt) >> 16) & 0xF);
        out += "] <chain looped>\n";
    }
    if (d.extendedStopKind == Stop::TooMany) out += "\tCapabilities: <" + d.extendedStop + ">\n";
    return out;
}

std::string verboseText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity)
{
    return headingLine(fn, ids) + progIfText(fn, ids) + "\n" + verboseDetail(fn, bytes, size, ids, verbosity) + "\n";
}


std::string registerViewCopyText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids)
{
    return verboseText(fn, bytes, size, ids, 2);
}

}  // namespace viewer
