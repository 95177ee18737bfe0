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
    case 0x11: return format("HyperTransport: Revision ID: %x.%02x", (cmd >> 5) & 7, cmd & 0x1F);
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

}  // namespace

const char *const kVirtio[] = {"<unknown>", "CommonCfg", "Notify", "ISR", "DeviceCfg"};

// The text after "Capabilities: [OFF] " and the lines lspci prints under it
// at this verbosity where the decode gives them.
std::string capabilityText(const DecodedStructure &s, const Bytes &b, const PciFunction &fn, const PciIds &ids,
                           int verbosity, std::string &below)
{
    unsigned o = s.offset;
    uint16_t w = b.w(o + 2);
    switch (s.id) {
    case 0x01: return format("Power Management version %u", w & 7);
    case 0x02: return format("AGP version %x.%x", (w >> 4) & 0xF, w & 0xF);
    case 0x03: return "Vital Product Data";
    case 0x04: return format("Slot ID: %u slots, First%c, chassis %02x", w & 0x1F, pm(w, 0x20), (w >> 8) & 0xFF);
    case 0x05:
        if (verbosity > 1) {
            bool is64 = w & 0x80;
            if (is64)
                below += format("\t\tAddress: %08x%08x  Data: %04x\n", b.d(o + 8), b.d(o + 4), b.w(o + 12));
            else
                below += format("\t\tAddress: %08x  Data: %04x\n", b.d(o + 4), b.w(o + 8));
            if (w & 0x100) {
                unsigned m = is64 ? 0x10 : 0x0C;
                below += format("\t\tMasking: %08x  Pending: %08x\n", b.d(o + m), b.d(o + m + 4));
            }
        }
        return format("MSI: Enable%c Count=%u/%u Maskable%c 64bit%c", pm(w, 1), 1u << ((w >> 4) & 7),
                      1u << ((w >> 1) & 7), pm(w, 0x100), pm(w, 0x80));
    case 0x06: return "CompactPCI hot-swap <?>";
    case 0x07: return (fn.headerType & 0x7F) == 1 ? "PCI-X bridge device" : "PCI-X non-bridge device";
    case 0x08: return hyperTransport(b, o);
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
    case 0x0D: return "Subsystem: " + subsystemText(fn, b.w(o + 4), b.w(o + 6), ids);
    case 0x0E: return "AGP3 <?>";
    case 0x0F: return "Secure device <?>";
    case 0x10: return expressText(s, b, fn, verbosity, below);
    case 0x11: {
        if (verbosity > 1) {
            uint32_t t = b.d(o + 4), p = b.d(o + 8);
            below += format("\t\tVector table: BAR=%u offset=%08x\n", t & 7, t & ~7u);
            below += format("\t\tPBA: BAR=%u offset=%08x\n", p & 7, p & ~7u);
        }
        return format("MSI-X: Enable%c Count=%u Masked%c", pm(w, 0x8000), (w & 0x7FF) + 1, pm(w, 0x4000));
    }
    case 0x12: {
        std::string t = format("SATA HBA v%u.%u", (w >> 4) & 0xF, w & 0xF);
        if (verbosity < 2) return t;
        uint32_t bar = b.d(o + 4);
        unsigned loc = bar & 0xF;
        if (loc >= 4 && loc <= 9) return t + format(" BAR%u Offset=%08x", loc - 4, (bar >> 4) & 0xFFFFF);
        return t + (loc == 0xF ? std::string(" InCfgSpace") : format(" BAR??%u", loc));
    }
    case 0x13: return "PCI Advanced Features";
    case 0x14: return format("Enhanced Allocation (EA): NumEntries=%u", w & 0x3F);
    default: return format("Capability ID %#02x [%04x]", s.id, w);
    }
}

std::string powerManagementLines(const Bytes &b, unsigned o)
{
    uint16_t pmc = b.w(o + 2), csr = b.w(o + 4);
    std::string out = format("\t\tFlags: PMEClk%c DSI%c D1%c D2%c AuxCurrent=%s PME(D0%c,D1%c,D2%c,D3hot%c,D3cold%c)\n",
                             pm(pmc, 0x8), pm(pmc, 0x20), pm(pmc, 0x200), pm(pmc, 0x400), kAuxCurrent[(pmc >> 6) & 7],
                             pm(pmc, 0x800), pm(pmc, 0x1000), pm(pmc, 0x2000), pm(pmc, 0x4000), pm(pmc, 0x8000));
    out += format("\t\tStatus: D%u NoSoftRst%c PME-Enable%c DSel=%u DScale=%u PME%c\n", csr & 3, pm(csr, 0x8),
                  pm(csr, 0x100), (csr >> 9) & 0xF, (csr >> 13) & 3, pm(csr, 0x8000));
    uint8_t bridge = b.b(o + 6);
    if (bridge) out += format("\t\tBridge: PM%c B3%c\n", pm(bridge, 0x80), pm(~bridge, 0x40));
    return out;
}

}  // namespace viewer::lspci
