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

// The base address registers as lspci words them, with "Region N: " at -vv.
std::string barLines(const Bytes &b, unsigned count, int verbosity, bool live)
{
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        std::string text = regionText(b, i, count, live);
        if (!text.empty()) out += (verbosity > 1 ? format("\tRegion %u: ", i) : "\t") + text + "\n";
    }
    return out;
}

std::string romLine(const Bytes &b, unsigned off)
{
    std::string text = romText(b, off);
    return text.empty() ? text : "\t" + text + "\n";
}

// A CardBus bridge's windows, and its legacy ports where the bytes hold them.
std::string cardbusLines(const Bytes &b, uint16_t cmd, int verbosity)
{
    std::string out;
    uint16_t ctl = b.w(0x3E);
    for (unsigned i = 0; i < 2; ++i) {
        uint32_t base = b.d(0x1C + 8 * i), limit = b.d(0x20 + 8 * i) + 0xFFF;
        out += format("\tMemory window %u: %08x-%08x%s%s\n", i, base, limit, (ctl & (0x100u << i)) ? " (prefetchable)" : "",
                      (cmd & 2) ? "" : " [disabled]");
    }
    for (unsigned i = 0; i < 2; ++i) {
        uint32_t base = b.d(0x2C + 8 * i), limit = b.d(0x30 + 8 * i);
        if (base & 1) base &= ~3u;
        else base &= 0xFFFF, limit &= 0xFFFF;
        out += format("\tI/O window %u: %08x-%08x%s\n", i, base, limit | 3, (cmd & 1) ? "" : " [disabled]");
    }
    if (verbosity > 1)
        out += "\tBridgeCtl: " + flags(ctl, kCbBridgeControl) + "\n";
    if (!b.has(0x44, 4)) return out + "\t<access denied to the rest>\n";
    if (uint32_t legacy = b.d(0x44)) out += format("\t16-bit legacy interface ports at %04x\n", legacy);
    return out;
}

// -v's Flags line: the command and status bits lspci names, in its order.
std::string flagsLine(const Bytes &b, uint16_t cmd, uint16_t status, bool irqToo)
{
    std::string out = "\tFlags: ";
    if (cmd & 0x004) out += "bus master, ";
    if (cmd & 0x020) out += "VGA palette snoop, ";
    if (cmd & 0x080) out += "stepping, ";
    if (cmd & 0x200) out += "fast Back2Back, ";
    if (status & 0x20) out += "66MHz, ";
    if (status & 0x40) out += "user-definable features, ";
    out += std::string(kDevsel[(status >> 9) & 3]) + " devsel";
    if (cmd & 4) out += format(", latency %u", b.b(0x0D));
    if (irqToo && b.b(0x3C)) out += format(", IRQ %u", b.b(0x3C));
    return out + "\n";
}

std::string bistLine(const Bytes &b)
{
    unsigned bist = b.b(0x0F);
    if (!(bist & 0x80)) return {};
    return (bist & 0x40) ? "\tBIST is running\n" : format("\tBIST result: %02x\n", bist & 0x0F);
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

std::string bridgeWindows(const Bytes &b, int verbosity)
{
    return "\t" + bridgeWindowText(b, 0, verbosity) + "\n\t" + bridgeWindowText(b, 1, verbosity) + "\n\t" +
           bridgeWindowText(b, 2, verbosity) + "\n";
}

std::string bridgeControlLines(const Bytes &b)
{
    uint16_t ctl = b.w(0x3E);
    return "\tBridgeCtl: " + flags(ctl, kBridgeControl, kBridgeControl + 8) + "\n\t\t" +
           flags(ctl, kBridgeControl + 8, kBridgeControl + 12) + "\n";
}

}  // namespace

std::string verboseDetail(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity,
                          int numeric, bool live, const uint8_t *posted)
{
    if (!bytes) size = 0;
    Bytes b{bytes, size, posted};
    std::string out;
    unsigned layout = layoutOf(b);
    uint16_t cmd = b.w(4), status = b.w(6);
    unsigned irq = b.b(0x3C), pin = b.b(0x3D);

    // lspci says only this of a header layout it does not know (an all-ones
    // function's 7f among them), and at -vv the interrupt line's IRQ.
    if (size >= 0x40 && layout > 2) {
        out = format("\t!!! Unknown header type %02x\n", layout);
        if (verbosity > 1 && irq) out += format("\tInterrupt: pin ? routed to IRQ %u\n", irq);
        return out;
    }
    DecodedFunction d = decodeFunction(bytes, size, posted);
    const bool bridgeClass = fn.baseClass == 0x06;
    if (size >= 0x40 && ((layout == 0 && fn.classCode() == 0x0604) || (layout != 0 && !bridgeClass)))
        out += format("\t!!! Invalid class %04x for header type %02x\n", fn.classCode(), layout);
    // The subsystem: in the header for layouts 0 and 2, in a capability for a PCI bridge.
    unsigned subsystemAt = layout == 0 ? 0x2C : layout == 2 ? 0x40 : 0;
    for (const DecodedStructure &s : d.structures)
        if (layout == 1 && s.kind == DecodedStructure::Kind::Capability && s.id == 0x0D && !subsystemAt)
            subsystemAt = s.offset + 4;
    if (subsystemAt && b.has(subsystemAt, 4) && b.w(subsystemAt) && b.w(subsystemAt) != 0xFFFF)
        out += "\tSubsystem: " + subsystemPairName(ids, fn.vendorId, fn.deviceId, b.w(subsystemAt), b.w(subsystemAt + 2), numeric) + "\n";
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
        out += flagsLine(b, cmd, status, size >= 0x40);
    }
    out += bistLine(b);
    if (size >= 0x40 && layout == 0) {
        out += barLines(b, 6, verbosity, live);
        out += romLine(b, 0x30);
    }
    if (size >= 0x40 && layout == 1) {
        out += barLines(b, 2, verbosity, live);
        out += format("\tBus: primary=%02x, secondary=%02x, subordinate=%02x, sec-latency=%u\n", b.b(0x18), b.b(0x19),
                      b.b(0x1A), b.b(0x1B));
        out += bridgeWindows(b, verbosity);
        if (verbosity > 1) out += "\tSecondary status: " + flags(b.w(0x1E), kSecStatus) + "\n";
        out += romLine(b, 0x38);
        if (verbosity > 1) out += bridgeControlLines(b);
    }
    if (size >= 0x40 && layout == 2) {
        out += barLines(b, 1, verbosity, live);
        out += format("\tBus: primary=%02x, secondary=%02x, subordinate=%02x, sec-latency=%u\n", b.b(0x18), b.b(0x19),
                      b.b(0x1A), b.b(0x1B));
        out += cardbusLines(b, cmd, verbosity);
    }

    // lspci follows no pointer it cannot read, and none of zero.
    if (size <= 0x40) {
        if ((status & 0x10) && b.b(layout == 2 ? 0x14 : 0x34)) out += "\tCapabilities: <access denied>\n";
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
            std::string text = s.id == 0x0D ? "Subsystem: " + subsystemPairName(ids, fn.vendorId, fn.deviceId, b.w(s.offset + 4),
                                                                                b.w(s.offset + 6), numeric)
                                            : capabilityText(s, b, fn, ids, verbosity, below);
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

std::string verboseText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity,
                        bool live)
{
    return headingLine(fn, ids) + progIfText(fn, ids) + "\n" + verboseDetail(fn, bytes, size, ids, verbosity, 0, live) + "\n";
}


std::string registerViewCopyText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids)
{
    return verboseText(fn, bytes, size, ids, 2, true);
}

}  // namespace viewer
