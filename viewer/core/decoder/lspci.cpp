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

// "[size=512K]": bytes in the largest unit that divides them.
std::string sizeText(uint64_t size)
{
    const char *unit = "";
    for (const char *u : {"K", "M", "G", "T"}) {
        if (size % 1024) break;
        size /= 1024, unit = u;
    }
    return format(" [size=%llu%s]", static_cast<unsigned long long>(size), unit);
}

// The kernel's IORESOURCE_ bits that lspci reads a live BAR's kind from.
constexpr uint64_t ResourceIo = 0x100, ResourceEnabledRom = 0x1, ResourcePrefetch = 0x2000, ResourceMem64 = 0x100000;

uint64_t resourceSize(const KernelResource &r) { return r.end > r.start ? r.end - r.start + 1 : 0; }

// A live machine's BAR: where the kernel placed it and its size, from sysfs;
// the kind from the kernel's flags, as lspci shows it.
std::string liveBarLine(const Bytes &b, unsigned i, const KernelResource &r, int verbosity)
{
    uint32_t v = b.d(0x10 + 4 * i);
    if (v == 0xFFFFFFFF) v = 0;
    const uint64_t size = resourceSize(r);
    const uint16_t cmd = b.w(4);
    std::string out = verbosity > 1 ? format("\tRegion %u: ", i) : "\t";
    if (r.flags & ResourceIo) {
        out += format("I/O ports at %04llx", static_cast<unsigned long long>(r.start));
        if (!(cmd & 1)) out += " [disabled]";
    } else {
        out += "Memory at ";
        if (r.start) out += format("%0*llx", r.start >> 32 ? 1 : 8, static_cast<unsigned long long>(r.start));
        else out += v ? "<ignored>" : "<unassigned>";
        out += format(" (%s, %sprefetchable)", (r.flags & ResourceMem64) ? "64-bit" : "32-bit",
                      (r.flags & ResourcePrefetch) ? "" : "non-");
        // A BAR the kernel knows of but the configuration space does not show.
        if (!v && r.start) out += " [virtual]";
        if (!(cmd & 2)) out += " [disabled]";
    }
    if (size) out += sizeText(size);
    return out + "\n";
}

// The base address registers as lspci words them, with "Region N: " at -vv;
// on a live machine where the kernel placed them, from sysfs.
std::string barLines(const Bytes &b, unsigned count, int verbosity, bool live, const std::vector<KernelResource> *resources)
{
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        if (resources) {
            const KernelResource &r = (*resources)[i];
            if (!r.start && !resourceSize(r)) continue;
            out += liveBarLine(b, i, r, verbosity);
            if (r.flags & ResourceMem64) ++i;
            continue;
        }
        std::string text = regionText(b, i, count, live);
        if (!text.empty()) out += (verbosity > 1 ? format("\tRegion %u: ", i) : "\t") + text + "\n";
    }
    return out;
}

// A live machine's expansion ROM line: where the kernel placed it, from sysfs.
std::string liveRomLine(const Bytes &b, unsigned offset, const KernelResource &r)
{
    uint32_t v = b.d(offset);
    if (v == 0xFFFFFFFF) v = 0;
    const uint64_t size = resourceSize(r);
    if (!v && !r.start && !size) return {};
    std::string out = "\tExpansion ROM at ";
    if (r.start) out += format("%08llx", static_cast<unsigned long long>(r.start));
    else out += v ? "<ignored>" : "<unassigned>";
    const bool isVirtual = !v && r.start;
    if (isVirtual) out += " [virtual]";
    const bool enabled = isVirtual ? (r.flags & ResourceEnabledRom) : (v & 1);
    if (!enabled) out += " [disabled]";
    else if (!(b.w(4) & 2)) out += " [disabled by cmd]";
    if (size) out += sizeText(size);
    return out + "\n";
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
        // A window that ends below its start is shown from -vvv only.
        if (base > limit && verbosity < 3) continue;
        out += format("\tMemory window %u: %08x-%08x%s%s\n", i, base, limit, (cmd & 2) ? "" : " [disabled]",
                      (ctl & (0x100u << i)) ? " (prefetchable)" : "");
    }
    for (unsigned i = 0; i < 2; ++i) {
        uint32_t base = b.d(0x2C + 8 * i), limit = b.d(0x30 + 8 * i);
        if (!(base & 1)) base &= 0xFFFF, limit &= 0xFFFF;
        base &= ~3u;
        if (base > (limit | 3) && verbosity < 3) continue;
        out += format("\tI/O window %u: %08x-%08x%s\n", i, base, limit | 3, (cmd & 1) ? "" : " [disabled]");
    }
    // Of the secondary status, lspci words only a system error.
    if (b.w(0x16) & 0x4000) out += "\tSecondary status: SERR\n";
    if (verbosity > 1)
        out += "\tBridgeCtl: " + flags(ctl, kCbBridgeControl) + "\n";
    if (!b.has(0x44, 4)) return out + "\t<access denied to the rest>\n";
    if (uint16_t legacy = b.w(0x44)) out += format("\t16-bit legacy interface ports at %04x\n", legacy);
    return out;
}

// -v's Flags line: the command and status bits lspci names, in its order.
std::string flagsLine(const Bytes &b, uint16_t cmd, uint16_t status, unsigned irq, const std::string &place)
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
    if (irq) out += format(", IRQ %u", irq);
    return out + place + "\n";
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
                          int numeric, bool live, const uint8_t *posted, const KernelFacts *kernel)
{
    if (!bytes) size = 0;
    Bytes b{bytes, size, posted};
    std::string out;
    unsigned layout = layoutOf(b);
    uint16_t cmd = b.w(4), status = b.w(6);
    unsigned irq = kernel && kernel->irq >= 0 ? unsigned(kernel->irq) : b.b(0x3C), pin = b.b(0x3D);

    // lspci says only this of a header layout it does not know (an all-ones
    // function's 7f among them), and at -vv the interrupt line's IRQ.
    if (size >= 0x40 && layout > 2) {
        out = format("\t!!! Unknown header type %02x\n", layout);
        if (verbosity > 1 && irq) out += format("\tInterrupt: pin ? routed to IRQ %u\n", irq);
        return out;
    }
    DecodedFunction d = decodeStructures(bytes, size, posted);
    // A structure with its registers, for the one that needs them.
    auto registersOf = [&](const DecodedStructure &s) {
        const size_t index = size_t(&s - d.structures.data());
        return std::move(decodeStructures(bytes, size, posted, int(index)).structures[index]);
    };
    // The subsystem: in the header for layouts 0 and 2, in a capability for a PCI bridge.
    unsigned subsystemAt = layout == 0 ? 0x2C : layout == 2 ? 0x40 : 0;
    for (const DecodedStructure &s : d.structures)
        if (layout == 1 && s.kind == DecodedStructure::Kind::Capability && s.id == 0x0D && !subsystemAt)
            subsystemAt = s.offset + 4;
    // The firmware's name of the function and its slot, from sysfs, around the Subsystem line.
    if (kernel && !kernel->label.empty()) out += "\tDeviceName: " + kernel->label + "\n";
    if (subsystemAt && b.has(subsystemAt, 4) && b.w(subsystemAt) && b.w(subsystemAt) != 0xFFFF)
        out += "\tSubsystem: " + subsystemPairName(ids, fn.vendorId, fn.deviceId, b.w(subsystemAt), b.w(subsystemAt + 2), numeric) + "\n";
    if (kernel && !kernel->physicalSlot.empty()) out += "\tPhysical Slot: " + kernel->physicalSlot + "\n";
    const bool bridgeClass = fn.baseClass == 0x06;
    if (size >= 0x40 && ((layout == 0 && fn.classCode() == 0x0604) || (layout != 0 && !bridgeClass)))
        out += format("\t!!! Invalid class %04x for header type %02x\n", fn.classCode(), layout);
    // Where the kernel placed the function: lspci's words at -v and -vv.
    std::string placeFlags, placeLines;
    if (kernel && kernel->numaNode >= 0) {
        placeFlags += format(", NUMA node %d", kernel->numaNode);
        placeLines += format("\tNUMA node: %d\n", kernel->numaNode);
    }
    if (kernel && !kernel->iommuGroup.empty()) {
        placeFlags += ", IOMMU group " + kernel->iommuGroup;
        placeLines += "\tIOMMU group: " + kernel->iommuGroup + "\n";
    }
    const std::vector<KernelResource> *resources =
        kernel && kernel->resources.size() >= 7 ? &kernel->resources : nullptr;
    // The expansion ROM: from the bytes, or on a live machine where the kernel placed it.
    auto rom = [&](unsigned offset) { return resources ? liveRomLine(b, offset, (*resources)[6]) : romLine(b, offset); };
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
            // A pin past D is lspci's letter arithmetic too, a NUL byte among them.
            out += std::string("\tInterrupt: pin ") + (pin ? char('A' + pin - 1) : '?') + format(" routed to IRQ %u\n", irq);
        out += placeLines;
    } else {
        out += flagsLine(b, cmd, status, size >= 0x40 ? irq : 0, placeFlags);
    }
    out += bistLine(b);
    if (size >= 0x40 && layout == 0) {
        out += barLines(b, 6, verbosity, live, resources);
        out += rom(0x30);
    }
    if (size >= 0x40 && layout == 1) {
        out += barLines(b, 2, verbosity, live, resources);
        out += format("\tBus: primary=%02x, secondary=%02x, subordinate=%02x, sec-latency=%u\n", b.b(0x18), b.b(0x19),
                      b.b(0x1A), b.b(0x1B));
        out += bridgeWindows(b, verbosity);
        if (verbosity > 1) out += "\tSecondary status: " + flags(b.w(0x1E), kSecStatus) + "\n";
        out += rom(0x38);
        if (verbosity > 1) out += bridgeControlLines(b);
    }
    if (size >= 0x40 && layout == 2) {
        out += barLines(b, 1, verbosity, live, nullptr);
        out += format("\tBus: primary=%02x, secondary=%02x, subordinate=%02x, sec-latency=%u\n", b.b(0x18), b.b(0x19),
                      b.b(0x1A), b.b(0x1B));
        out += cardbusLines(b, cmd, verbosity);
    }

    // lspci follows no pointer it cannot read, and none of zero.
    if (size <= 0x40) {
        if ((status & 0x10) && b.b(layout == 2 ? 0x14 : 0x34)) out += "\tCapabilities: <access denied>\n";
        return out;
    }
    using Stop = DecodedFunction::Stop;
    // lspci reads an ID of ff as a read that failed: the list is broken
    // there, and what follows it is not seen, PCI Express included.
    bool extended = false, broken = false;
    int pcieType = -1;
    for (const DecodedStructure &s : d.structures) {
        if (s.kind != DecodedStructure::Kind::Capability) continue;
        if (s.id == 0xFF) break;
        if (s.id == 0x10 && pcieType < 0) pcieType = (b.w(s.offset + 2) >> 4) & 0xF;
        extended = extended || s.id == 0x10 || s.id == 0x07;
    }
    for (const DecodedStructure &s : d.structures) {
        if (s.kind == DecodedStructure::Kind::Header) continue;
        if (s.kind == DecodedStructure::Kind::Capability && broken) continue;
        if (s.kind == DecodedStructure::Kind::Capability && s.id == 0xFF) {
            out += format("\tCapabilities: [%02x] <chain broken>\n", s.offset);
            broken = true;
            d.capabilityStopKind = Stop::None;
            continue;
        }
        if (s.kind == DecodedStructure::Kind::ExtendedCapability && !extended) break;
        if (s.kind == DecodedStructure::Kind::ExtendedCapability && d.capabilityStopKind != Stop::None) {
            out += capabilityStopLine(d);
            d.capabilityStopKind = Stop::None;
        }
        std::string below;
        if (s.kind == DecodedStructure::Kind::Capability) {
            std::string text = s.id != 0x0D ? capabilityText(s, b, fn, ids, verbosity, below)
                               : !b.has(s.offset + 4, 4) ? ""   // lspci's line ends there, its IDs out of reach
                               : "Subsystem: " + subsystemPairName(ids, fn.vendorId, fn.deviceId, b.w(s.offset + 4),
                                                                   b.w(s.offset + 6), numeric);
            out += format("\tCapabilities: [%02x] ", s.offset) + text + "\n";
            if (verbosity > 1 && s.id == 0x01) below = powerManagementLines(b, s.offset);
        } else {
            out += format("\tCapabilities: [%03x", s.offset);
            if (verbosity > 1) out += format(" v%u", s.version);
            std::string text = extendedText(s, b);
            out += "] " + text + "\n";
            // lspci's own words where all the registers are there to word;
            // none under a capability it names by number or marks <?>.
            bool unworded = text.size() >= 3 && text.compare(text.size() - 3, 3, "<?>") == 0;
            unworded = unworded || text.rfind("Extended Capability ID ", 0) == 0;
            // AER's lines see for themselves what a dump cut short leaves to read.
            if (verbosity > 1 && (s.note.empty() || s.id == 0x01)) below = extendedLines(s, b, pcieType, verbosity);
            // Nor any under one the bytes cut short: lspci words none of a set it cannot read whole.
            if (verbosity > 1 && below.empty() && !extendedWorded(s.id) && !unworded && s.note.empty())
                below = registerLines(registersOf(s));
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


std::string kernelLines(const KernelFacts &facts)
{
    std::string out;
    if (!facts.driver.empty()) out += "\tKernel driver in use: " + facts.driver + "\n";
    for (size_t i = 0; i < facts.modules.size(); ++i)
        out += (i ? ", " : "\tKernel modules: ") + facts.modules[i] + (i + 1 == facts.modules.size() ? "\n" : "");
    return out;
}

std::string registerViewCopyText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids,
                                 const KernelFacts *kernel)
{
    if (!kernel) return verboseText(fn, bytes, size, ids, 2, true);
    return headingLine(fn, ids) + progIfText(fn, ids) + "\n" + verboseDetail(fn, bytes, size, ids, 2, 0, true, nullptr, kernel) +
           kernelLines(*kernel) + "\n";
}

}  // namespace viewer
