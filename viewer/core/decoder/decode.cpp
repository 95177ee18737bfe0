// The decode the windows show: each structure's registers read out of the
// bytes through the tables, field by field, and the texts made of them.
#include "decode.h"

#include "facts_caps.h"
#include "dumptext.h"
#include "facts_header.h"
#include "facts_pcie.h"
#include "reading.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace viewer {

using namespace facts;

std::string format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

std::string hex(uint32_t v, int digits, bool upper)
{
    // Every row and tooltip writes several: no format string to parse each time.
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 1;
    while (n < 8 && (v >> (4 * n))) ++n;
    n = std::max(n, std::min(digits, 8));
    std::string out(size_t(n), '0');
    for (int i = n - 1; i >= 0; --i, v >>= 4) out[size_t(i)] = set[v & 0xF];
    return out;
}

namespace {

unsigned shiftOf(uint32_t mask)
{
    unsigned s = 0;
    while (s < 32 && !(mask >> s & 1)) ++s;
    return s;
}

unsigned bitsOf(uint32_t mask)
{
    unsigned n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

}  // namespace

// A size in bytes as lspci writes a power of two: "512MB", "8GB".
std::string sizeText(uint64_t bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    unsigned u = 0;
    while (bytes >= 1024 && !(bytes % 1024) && u + 1 < std::size(units)) bytes /= 1024, ++u;
    return std::to_string(bytes) + units[u];
}

DecodedField decodeField(const FieldDef &f, uint32_t regValue)
{
    uint32_t v = (regValue & f.mask) >> shiftOf(f.mask);
    DecodedField out;
    out.name = cleanName(f.name);
    out.mask = f.mask;
    // Built in place: a decode makes thousands of these.
    std::string &t = out.text;
    const size_t nameLength = std::strlen(f.name);
    t.reserve(nameLength + 24);
    t.append(f.name, nameLength);
    switch (f.fmt) {
    case Fmt::Flag: t += v ? '+' : '-'; break;
    case Fmt::Hex: t += hex(v, int((bitsOf(f.mask) + 3) / 4), false); break;
    case Fmt::Dec: t += std::to_string(v); break;
    case Fmt::Enum:
        if (v < f.count) t += f.names[v];
        else t += "?" + std::to_string(v);
        break;
    case Fmt::Speed: t += v < std::size(kSpeeds) ? kSpeeds[v] : "unknown"; break;
    case Fmt::Width: t += "x" + std::to_string(v); break;
    case Fmt::LinkSpeeds: t += supportedSpeeds(regValue & f.mask); break;
    case Fmt::Plus1: t += std::to_string(uint64_t(v) + 1); break;
    case Fmt::Pow2: t += std::to_string(uint64_t(1) << (v & 63)); break;
    case Fmt::Masked: t += hex(regValue & f.mask, 8, false); break;
    case Fmt::SizeMB: t += sizeText(uint64_t(1) << (20 + (v & 31))); break;
    case Fmt::Granularity:
        if (v == 0 && f.count) t += f.names[0];
        else if (v == 255) t += "Greater than 254ns";
        else t += std::to_string(v) + "ns";
        break;
    }
    return out;
}

namespace {


}  // namespace

std::string regionText(const Bytes &b, unsigned index, unsigned count, bool live)
{
    // Whether this dword is the upper half of a 64-bit register before it.
    bool upper = false;
    for (unsigned i = 0; i < index; ++i) {
        uint32_t v = b.d(0x10 + 4 * i);
        upper = !upper && !(v & 1) && ((v >> 1) & 3) == 2 && v != 0xFFFFFFFF;
    }
    if (upper && live) return {};
    uint32_t v = b.d(0x10 + 4 * index);
    if (v == 0 || v == 0xFFFFFFFF) return {};
    uint16_t cmd = b.w(0x04);
    if (v & 1) {
        uint32_t addr = upper ? 0 : v & ~3u;
        return "I/O ports at " + (addr || (cmd & 1) ? format("%04x", addr) : std::string("<unassigned>")) +
               ((cmd & 1) ? "" : " [disabled]");
    }
    unsigned type = (v >> 1) & 3;
    uint64_t addr = upper ? 0 : v & ~0xFu;
    if (type == 2 && !upper)   // the next dword is its upper half; the last register has none
        addr = index + 1 < count ? addr | uint64_t(b.d(0x14 + 4 * index)) << 32 : 0;
    static const char *const kinds[] = {"32-bit", "low-1M", "64-bit", "type 3"};
    return "Memory at " +
           (addr ? format("%0*llx", addr >> 32 ? 1 : 8, static_cast<unsigned long long>(addr)) : "<unassigned>") +
           format(" (%s, %sprefetchable)", kinds[type], (v & 8) ? "" : "non-") + ((cmd & 2) ? "" : " [disabled]");
}

std::string romText(const Bytes &b, unsigned off)
{
    uint32_t v = b.d(off);
    if (v == 0) return {};
    if (v == 0xFFFFFFFF) return "Expansion ROM at <ignored>";
    uint32_t addr = v & ~0x7FFu;
    return "Expansion ROM at " + (addr ? format("%08x", addr) : std::string("<unassigned>")) +
           (!(v & 1) ? " [disabled]" : !(b.w(0x04) & 2) ? " [disabled by cmd]" : "");
}

namespace {

// A bridge's window as lspci gives it: "NAME: 0000-0fff [size=4K] [16-bit]".
std::string windowText(const char *name, uint64_t base, uint64_t limit, int bits, int digits, int verbosity)
{
    if (base > limit && verbosity > 2)
        return format("%s: %0*llx-%0*llx [disabled] [%d-bit]", name, digits, static_cast<unsigned long long>(base),
                         digits, static_cast<unsigned long long>(limit), bits);
    if (base > limit) return format("%s: [disabled] [%d-bit]", name, bits);
    uint64_t size = limit - base + 1;
    const char *unit = "";
    for (const char *u : {"K", "M", "G", "T"}) {
        if (size % 1024) break;
        size /= 1024, unit = u;
    }
    // lspci gives the count of units in 32 bits; past 4G units it wraps, and so does this.
    return format("%s: %0*llx-%0*llx [size=%u%s] [%d-bit]", name, digits, static_cast<unsigned long long>(base),
                     digits, static_cast<unsigned long long>(limit), static_cast<unsigned>(size), unit, bits);
}

}  // namespace

std::string bridgeWindowText(const Bytes &b, unsigned which, int verbosity)
{
    if (which == 0) {
        unsigned ioBase = b.b(0x1C), ioLimit = b.b(0x1D);
        if ((ioBase & 0xF) != (ioLimit & 0xF) || (ioBase & 0xF) > 1)
            return format("!!! Unknown I/O range types %x/%x", ioBase, ioLimit);
        uint64_t base = (ioBase & 0xF0) << 8, limit = (ioLimit & 0xF0) << 8 | 0xFFF;
        bool wide = ioBase & 1;
        if (wide) base |= uint64_t(b.w(0x30)) << 16, limit |= uint64_t(b.w(0x32)) << 16;
        return windowText("I/O behind bridge", base, limit, wide ? 32 : 16, wide ? 8 : 4, verbosity);
    }
    if (which == 1) {
        unsigned memBase = b.w(0x20), memLimit = b.w(0x22);
        if ((memBase & 0xF) || (memLimit & 0xF)) return format("!!! Unknown memory range types %x/%x", memBase, memLimit);
        return windowText("Memory behind bridge", uint64_t(memBase & 0xFFF0) << 16,
                          uint64_t(memLimit & 0xFFF0) << 16 | 0xFFFFF, 32, 8, verbosity);
    }
    unsigned prefBase = b.w(0x24), prefLimit = b.w(0x26);
    if ((prefBase & 0xF) != (prefLimit & 0xF) || (prefBase & 0xF) > 1)
        return format("!!! Unknown prefetchable memory range types %x/%x", prefBase, prefLimit);
    uint64_t base = uint64_t(prefBase & 0xFFF0) << 16, limit = uint64_t(prefLimit & 0xFFF0) << 16 | 0xFFFFF;
    bool wide = prefBase & 1;
    if (wide) base |= uint64_t(b.d(0x28)) << 32, limit |= uint64_t(b.d(0x2C)) << 32;
    return windowText("Prefetchable memory behind bridge", base, limit, wide ? 64 : 32, wide ? 16 : 8, verbosity);
}

namespace {

// What the register conditions look at.
struct Context {
    Bytes bytes;
    bool registers = true;   // false: the structures and their notes alone
    int pcieType = -1;   // the PCI Express capability's device/port type, -1 where none
    unsigned lanes = 0;  // its link's maximum width
    unsigned linkWidth = 0;   // its link's maximum width, in lanes
};

bool present(const RegDef &r, const Context &ctx, unsigned base)
{
    const Bytes &b = ctx.bytes;
    switch (r.cond) {
    case Cond::Always: return true;
    case Cond::Msi32: return !(b.w(base + 2) & 0x80);
    case Cond::Msi64: return (b.w(base + 2) & 0x80) != 0;
    case Cond::Msi32Mask: return (b.w(base + 2) & 0x180) == 0x100;
    case Cond::Msi64Mask: return (b.w(base + 2) & 0x180) == 0x180;
    case Cond::PcieV2: return (b.w(base + 2) & 0xF) >= 2;
    case Cond::PcieLink: return hasLink((b.w(base + 2) >> 4) & 0xF);
    case Cond::PcieSlot: return hasSlot((b.w(base + 2) >> 4) & 0xF, b.w(base + 2));
    case Cond::PcieRoot: return hasRoot((b.w(base + 2) >> 4) & 0xF);
    case Cond::PcieV2Link: return (b.w(base + 2) & 0xF) >= 2 && hasLink((b.w(base + 2) >> 4) & 0xF);
    case Cond::PcieV2Slot: return (b.w(base + 2) & 0xF) >= 2 && hasSlot((b.w(base + 2) >> 4) & 0xF, b.w(base + 2));
    case Cond::AerRoot: return ctx.pcieType == 4 || ctx.pcieType == 0xA;
    case Cond::DpcRp: return (b.w(base + 4) & 0x20) && r.arg <= ((b.w(base + 4) >> 8) & 0xF);
    case Cond::PcieLane: return r.arg < ctx.lanes;
    case Cond::RebarEntry: {
        unsigned n = (b.d(base + 8) >> 5) & 7;
        return r.arg < (n ? n : 1);
    }
    case Cond::VirtIo: return b.w(0) == 0x1AF4;
    case Cond::VirtIoNotify: return b.w(0) == 0x1AF4 && b.b(base + 3) == 2;
    case Cond::VcEntry: return r.arg <= (b.d(base + 4) & 7);
    case Cond::LinkEntry: return r.arg < ((b.d(base + 4) >> 8) & 0xFF);
    case Cond::LaneEntry: return r.arg < ctx.linkWidth;
    case Cond::TphEntry: {
        uint32_t cap = b.d(base + 4);
        return ((cap >> 9) & 3) == 1 && r.arg <= ((cap >> 16) & 0x7FF);
    }
    case Cond::Cxl: return b.w(base + 4) == 0x1E98 && b.w(base + 8) == r.arg;
    }
    return true;
}

// Fills `s` with the registers of `regs` at `base`, then raw dwords up to
// `rawEnd`. Nothing at or past `limit` (the end of the space the structure
// may occupy, and of the bytes given) is decoded; the note says so.
void fillRegisters(DecodedStructure &s, const RegDef *regs, size_t n, const Context &ctx, unsigned base,
                   unsigned rawFrom, unsigned rawEnd, unsigned limit)
{
    unsigned firstOutside = 0;
    auto add = [&](unsigned off, unsigned width, std::string name, const FieldDef *fields, size_t nf) {
        if (off + width > limit) {
            if (!firstOutside) firstOutside = off;
            return;
        }
        if (!ctx.registers) return;
        DecodedRegister r;
        r.offset = off;
        r.width = width;
        r.name = std::move(name);
        r.value = ctx.bytes.get(off, width);
        r.fields.reserve(nf);
        for (size_t i = 0; i < nf; ++i) r.fields.push_back(decodeField(fields[i], r.value));
        s.registers.push_back(std::move(r));
    };
    unsigned end = base;
    if (ctx.registers)
        s.registers.reserve(s.registers.size() + n + (rawEnd > base + rawFrom ? (rawEnd - base - rawFrom) / 4 : 0));
    for (size_t i = 0; i < n; ++i) {
        if (!present(regs[i], ctx, base)) continue;
        add(base + regs[i].offset, regs[i].width, regs[i].name, regs[i].fields, regs[i].nfields);
        end = std::max(end, base + regs[i].offset + regs[i].width);
    }
    unsigned from = std::max(base + rawFrom, (end + 3) & ~3u);
    for (unsigned off = from, i = (from - base) / 4; off < rawEnd; off += 4, ++i)
        add(off, 4, "Dword " + std::to_string(i), nullptr, 0);
    if (firstOutside) {
        s.note = "registers from " + hex(firstOutside, firstOutside > 0xFF ? 3 : 2) + " lie outside the " +
                 std::to_string(std::min<size_t>(limit, ctx.bytes.size)) + " bytes that hold it";
        if (limit < ctx.bytes.size) s.note = "registers from " + hex(firstOutside, firstOutside > 0xFF ? 3 : 2) +
                                             " lie outside the 256-byte space";
    }
    std::stable_sort(s.registers.begin(), s.registers.end(),
                     [](const DecodedRegister &a, const DecodedRegister &b) { return a.offset < b.offset; });
}

// Enhanced Allocation's entries, each as long as its header says: a bridge's
// bus numbers first, then each entry's header, base and maximum offset, and
// their upper halves where they are 64-bit. Returns where they end.
unsigned addEaEntries(DecodedStructure &s, const Bytes &b, unsigned base, bool bridge, unsigned limit)
{
    auto add = [&](unsigned off, std::string name, const FieldDef *fields, size_t nf) {
        if (off + 4 > limit) return false;
        DecodedRegister r;
        r.offset = off, r.width = 4, r.name = std::move(name), r.value = b.d(off);
        for (size_t i = 0; i < nf; ++i) r.fields.push_back(decodeField(fields[i], r.value));
        s.registers.push_back(std::move(r));
        return true;
    };
    unsigned at = base + 4;
    if (bridge && add(at, "Fixed Bus Numbers", FIELDS(kEaBus))) at += 4;
    unsigned n = b.w(base + 2) & 0x3F;
    for (unsigned i = 0; i < n && at < limit; ++i) {
        std::string e = "Entry " + std::to_string(i) + " ";
        unsigned size = b.d(at) & 7;
        if (!add(at, e + "Header", FIELDS(kEaEntryHeader))) break;
        // The dwords an entry counts, in order; past the fourth they are the entry's own.
        bool base64 = b.d(at + 4) & 2, max64 = b.d(at + 8) & 2;
        std::vector<std::pair<std::string, bool>> words = {{"Base", true}, {"MaxOffset", true}};
        if (base64) words.push_back({"Base Upper", false});
        if (max64) words.push_back({"MaxOffset Upper", false});
        for (unsigned k = 0; k < size; ++k) {
            unsigned off = at + 4 + 4 * k;
            if (k < words.size()) {
                bool low = words[k].second;
                const FieldDef *f = low ? (k == 0 ? kEaBase : kEaMaxOffset) : nullptr;
                add(off, e + words[k].first, f, low ? 2 : 0);
            } else {
                add(off, e + "Dword " + std::to_string(k + 1), nullptr, 0);
            }
        }
        at += 4 + 4 * size;
    }
    return at;
}

}  // namespace

namespace {

// lspci's words for the header's registers, as one more field of each: the
// register view shows them under the register and the tooltip after its bits.
void wordHeader(DecodedStructure &header, const Bytes &b, unsigned layout, const PciIds *ids)
{
    auto word = [&](DecodedRegister &r, std::string text) {
        if (!text.empty()) r.fields.push_back({"", 0, std::move(text)});
    };
    const unsigned bars = layout == 0 ? 6 : layout == 1 ? 2 : 0;
    PciFunction fn;
    fn.vendorId = b.w(0), fn.deviceId = b.w(2), fn.progIf = b.b(9), fn.subClass = b.b(0x0A), fn.baseClass = b.b(0x0B);
    const unsigned subsystemAt = layout == 0 ? 0x2C : layout == 2 ? 0x40 : 0;
    for (DecodedRegister &r : header.registers) {
        const unsigned o = r.offset;
        if (o >= 0x10 && o < 0x10 + 4 * bars) word(r, regionText(b, (o - 0x10) / 4, bars, true));
        if ((layout == 0 && o == 0x30) || (layout == 1 && o == 0x38)) word(r, romText(b, o));
        if (layout == 1 && (o == 0x1C || o == 0x20 || o == 0x24))
            word(r, bridgeWindowText(b, o == 0x1C ? 0 : o == 0x20 ? 1 : 2));
        if (!ids) continue;
        if (o == 0x00) word(r, machineFieldName(*ids, MachineField::Vendor, fn.vendorId, fn.deviceId, 0, 0));
        if (o == 0x02) word(r, machineFieldName(*ids, MachineField::Device, fn.vendorId, fn.deviceId, 0, 0));
        if (o == 0x0B) word(r, classText(fn, *ids));
        if (o == 0x09) {
            std::string name = ids->progIfName(fn.baseClass, fn.subClass, fn.progIf);
            word(r, name);
        }
        if (subsystemAt && o == subsystemAt + 2 && b.w(subsystemAt) && b.w(subsystemAt) != 0xFFFF)
            word(r, "Subsystem: " + subsystemPairName(*ids, fn.vendorId, fn.deviceId, b.w(subsystemAt), uint16_t(r.value)));
    }
}

}  // namespace

namespace {

// Every structure's registers, for decode()'s `registersOf`.
constexpr int EveryStructure = std::numeric_limits<int>::max();

// `registersOf`: the index of the one structure whose registers are decoded,
// EveryStructure, or -1 for none.
DecodedFunction decode(const uint8_t *bytes, size_t size, const uint8_t *posted, const PciIds *ids, int registersOf)
{
    DecodedFunction out;
    out.size = size;
    if (!bytes) size = 0;
    Context ctx{Bytes{bytes, size, posted}};
    auto registersOfNext = [&] {
        return registersOf == EveryStructure || (registersOf >= 0 && size_t(registersOf) == out.structures.size());
    };
    ctx.registers = registersOfNext();
    const Bytes &b = ctx.bytes;
    if (b.has(0, 2) && b.has(0x0E, 1) && b.w(0) == 0xFFFF && b.b(0x0E) == 0xFF) {
        out.noFunction = "!!! Unknown header type 7f: no function answered, every register reads all ones";
        return out;
    }

    // The header.
    DecodedStructure header;
    unsigned layout = layoutOf(b);
    header.id = layout;
    switch (layout) {
    case 0: header.name = "Type 0 header"; break;
    case 1: header.name = "Type 1 header (PCI-to-PCI bridge)"; break;
    case 2: header.name = "Type 2 header (CardBus bridge)"; break;
    default: header.name = "Header type " + hex(layout, 2) + " (layout not known)"; break;
    }
    RegTable hregs = headerRegisters(layout);
    fillRegisters(header, hregs.regs, hregs.count, ctx, 0, 0, 0, unsigned(std::min<size_t>(size, 256)));
    if (ctx.registers) wordHeader(header, b, layout, ids);
    if (!header.note.empty()) header.note = "only " + std::to_string(size) + " bytes were read";
    out.structures.push_back(std::move(header));

    ChainWalk caps = walkCapabilities(b);
    out.capabilityStop = caps.why;
    out.capabilityStopKind = caps.stop;
    out.capabilityStopAt = caps.stopAt;
    // The PCI Express type decides whether AER has its root port registers.
    for (const ChainEntry &c : caps.entries)
        if (c.header == 0x10) {
            ctx.pcieType = (b.w(c.offset + 2) >> 4) & 0xF;
            if (hasLink(unsigned(ctx.pcieType))) ctx.lanes = (b.d(c.offset + 0x0C) >> 4) & 0x3F;
            ctx.linkWidth = (b.d(c.offset + 0x0C) >> 4) & 0x3F;
            break;
        }
    ChainWalk ext = walkExtended(b);
    out.extendedStop = ext.why;
    out.extendedStopKind = ext.stop;
    out.extendedStopAt = ext.stopAt;

    // Where each structure's raw dwords end: at the next structure above it.
    std::vector<unsigned> starts;
    for (const ChainEntry &c : caps.entries) starts.push_back(c.offset);
    for (const ChainEntry &e : ext.entries) starts.push_back(e.offset);
    auto nextStart = [&](unsigned off, unsigned limit) {
        unsigned n = limit;
        for (unsigned s : starts)
            if (s > off && s < n) n = s;
        return std::min(n, off + 0x40);
    };

    unsigned capLimit = unsigned(std::min<size_t>(size, 256));
    for (const ChainEntry &c : caps.entries) {
        DecodedStructure s;
        s.kind = DecodedStructure::Kind::Capability;
        s.offset = c.offset;
        s.id = c.header;
        const CapDef *def = findCapability(s.id);
        s.name = def ? def->name : "Capability " + hex(s.id, 2, false).insert(0, "0x");
        if (s.id == 0x01) s.version = b.w(c.offset + 2) & 7;
        if (s.id == 0x10) s.version = b.w(c.offset + 2) & 0xF;
        Raw raw = def ? def->raw : Raw::ToNext;
        unsigned rawEnd = 0, rawFrom = 2;
        if (raw == Raw::ToNext) rawEnd = nextStart(c.offset, capLimit);
        if (raw == Raw::Length8) rawEnd = c.offset + b.b(c.offset + 2), rawFrom = 4;
        const RegDef *regs = def ? def->regs : kCapHeaderOnly;
        size_t n = def ? def->nregs : std::size(kCapHeaderOnly);
        ctx.registers = registersOfNext();
        // A bridge's PCI-X registers are others than an endpoint's.
        if (s.id == 0x07 && layout == 1) regs = kPcixBridge, n = std::size(kPcixBridge);
        // HyperTransport's command says which block it is.
        if (s.id == 0x08) {
            uint16_t cmd = b.w(c.offset + 2);
            if ((cmd & 0xE000) == 0x0000) regs = kHtSlave, n = std::size(kHtSlave);
            else if ((cmd & 0xE000) == 0x2000) regs = kHtHost, n = std::size(kHtHost);
            else if ((cmd & 0xF800) == 0xA800) regs = kHtMsiMap, n = std::size(kHtMsiMap);
        }
        if (s.id == 0x14) {
            fillRegisters(s, regs, n, ctx, c.offset, rawFrom, 0, capLimit);
            if (ctx.registers) {
                unsigned end = addEaEntries(s, b, c.offset, layout == 1, capLimit);
                for (unsigned off = end; off + 4 <= std::min(rawEnd, capLimit); off += 4)
                    s.registers.push_back({off, 4, "Dword " + std::to_string((off - c.offset) / 4), b.d(off), {}});
            }
        } else {
            fillRegisters(s, regs, n, ctx, c.offset, rawFrom, std::min(rawEnd, capLimit + 4), capLimit);
        }
        out.structures.push_back(std::move(s));
    }
    for (const ChainEntry &e : ext.entries) {
        DecodedStructure s;
        s.kind = DecodedStructure::Kind::ExtendedCapability;
        s.offset = e.offset;
        s.id = e.header & 0xFFFF;
        s.version = (e.header >> 16) & 0xF;
        const CapDef *def = findExtendedCapability(s.id);
        s.name = def ? def->name : "Extended capability " + hex(s.id, 4, false).insert(0, "0x");
        Raw raw = def ? def->raw : Raw::ToNext;
        unsigned rawEnd = 0, rawFrom = 4;
        if (raw == Raw::ToNext) rawEnd = nextStart(e.offset, unsigned(size));
        if (raw == Raw::Length12) rawEnd = e.offset + (b.d(e.offset + 4) >> 20), rawFrom = 8;
        const RegDef *regs = def ? def->regs : kExtHeaderOnly;
        size_t n = def ? def->nregs : std::size(kExtHeaderOnly);
        ctx.registers = registersOfNext();
        fillRegisters(s, regs, n, ctx, e.offset, rawFrom, std::min<unsigned>(rawEnd, unsigned(size) + 4),
                      unsigned(size));
        out.structures.push_back(std::move(s));
    }
    return out;
}

}  // namespace

DecodedFunction decodeFunction(const uint8_t *bytes, size_t size, const uint8_t *posted, const PciIds *ids)
{
    return decode(bytes, size, posted, ids, EveryStructure);
}

DecodedFunction decodeStructures(const uint8_t *bytes, size_t size, const uint8_t *posted, int registersOf)
{
    return decode(bytes, size, posted, nullptr, registersOf);
}

RegisterAt registerAt(const DecodedFunction &decoded, unsigned offset)
{
    // A structure's registers are in offset order and do not overlap: the
    // first that ends past the offset is the only one that may hold it.
    for (const DecodedStructure &s : decoded.structures) {
        if (s.registers.empty() || offset < s.registers.front().offset ||
            offset >= s.registers.back().offset + s.registers.back().width)
            continue;
        auto r = std::partition_point(s.registers.begin(), s.registers.end(),
                                      [&](const DecodedRegister &x) { return x.offset + x.width <= offset; });
        if (r != s.registers.end() && offset >= r->offset) return {&s, &*r};
    }
    return {};
}

namespace {

std::string rangeText(const DecodedRegister &r)
{
    std::string t = at(r.offset);
    if (r.width > 1) t += "-" + at(r.offset + r.width - 1);
    return t;
}

std::string registerLine(const DecodedRegister &r)
{
    return rangeText(r) + " " + r.name + " = " + hex(r.value, int(r.width * 2));
}

std::string structureTitle(const DecodedStructure &s)
{
    if (s.kind == DecodedStructure::Kind::Header) return s.name;
    return "[" + at(s.offset) + "] " + s.name;
}

}  // namespace

std::vector<DetailRow> detailRows(const DecodedFunction &decoded)
{
    std::vector<DetailRow> rows;
    size_t count = 3;
    for (const DecodedStructure &s : decoded.structures) {
        count += 2 + s.registers.size();
        for (const DecodedRegister &r : s.registers) count += r.fields.size();
    }
    rows.reserve(count);
    if (!decoded.noFunction.empty()) rows.push_back({0, decoded.noFunction, 0, 0});
    for (const DecodedStructure &s : decoded.structures) {
        unsigned width = 0;
        if (!s.registers.empty()) width = s.registers.back().offset + s.registers.back().width - s.offset;
        rows.push_back({0, structureTitle(s), s.offset, width});
        for (const DecodedRegister &r : s.registers) {
            rows.push_back({1, registerLine(r), r.offset, r.width});
            for (const DecodedField &f : r.fields) rows.push_back({2, f.text, r.offset, r.width});
        }
        if (!s.note.empty()) rows.push_back({1, s.note, s.offset, 0});
    }
    if (!decoded.capabilityStop.empty())
        rows.push_back({0, "Capability list stopped: " + decoded.capabilityStop, 0, 0});
    if (!decoded.extendedStop.empty())
        rows.push_back({0, "Extended capability list stopped: " + decoded.extendedStop, 0, 0});
    return rows;
}

std::string registerViewTitle(const std::string &slot)
{
    return slot.empty() ? "寄存器说明" : "寄存器说明 - " + slot;
}

bool hasExtendedSpace(const DecodedFunction &decoded)
{
    // As lspci (and the kernel, which gives others 256 bytes), extended space
    // belongs to PCI Express and PCI-X functions only.
    for (const DecodedStructure &s : decoded.structures)
        if (s.kind == DecodedStructure::Kind::Capability && (s.id == 0x10 || s.id == 0x07))
            return true;
    return false;
}

const char *const ExtendedSpaceUnavailable =
    "Extended configuration space (100-FFF): not available, the port I/O library has no memory access";

std::string describeOffset(const DecodedFunction &decoded, unsigned offset)
{
    if (!decoded.noFunction.empty()) return offset < decoded.size ? decoded.noFunction : std::string();
    RegisterAt found = registerAt(decoded, offset);
    if (!found.reg) return {};
    std::string line;
    if (found.structure->kind != DecodedStructure::Kind::Header) line = structureTitle(*found.structure) + ": ";
    line += registerLine(*found.reg);
    if (!found.reg->fields.empty()) {
        line += ":";
        for (const DecodedField &f : found.reg->fields) line += " " + f.text;
    }
    return line;
}

}  // namespace viewer
