// The decoder over any bytes: it ends, reads nothing outside the bytes it is
// given (the input, in a heap buffer of its exact length, up to 4096 bytes),
// and what it reports lies inside them: every register, every row of the
// register view, every capability where its list may put one. The lookup
// finds, for each offset tried, the register that covers it or none, and the
// tooltip line is empty exactly where there is none. The lspci-shaped text
// is built at -vv, and at -v for inputs shorter than the whole space, so that
// an input costs about one decode's worth, not five.
#include "check.h"

#include "decode.h"
#include "lspci.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size = std::min<size_t>(size, 4096);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);

    const viewer::DecodedFunction d = viewer::decodeFunction(bytes.get(), size);
    FUZZ_CHECK(d.size == size, "size %zu reported as %zu", size, d.size);
    // Where no function answered nothing is decoded, and every byte says so.
    FUZZ_CHECK(d.noFunction.empty() ? !d.structures.empty() && d.structures[0].kind == viewer::DecodedStructure::Kind::Header
                                    : d.structures.empty() && viewer::describeOffset(d, 0) == d.noFunction,
               "no header first");
    std::set<unsigned> caps, ext;
    for (const viewer::DecodedStructure &s : d.structures) {
        if (s.kind == viewer::DecodedStructure::Kind::Capability) {
            FUZZ_CHECK(s.offset >= 0x40 && s.offset < 256 && s.offset % 4 == 0, "capability at %x", s.offset);
            FUZZ_CHECK(caps.insert(s.offset).second, "capability at %x twice", s.offset);
        }
        if (s.kind == viewer::DecodedStructure::Kind::ExtendedCapability) {
            FUZZ_CHECK(s.offset >= 0x100 && s.offset + 4 <= size && s.offset % 4 == 0, "extended capability at %x",
                       s.offset);
            FUZZ_CHECK(ext.insert(s.offset).second, "extended capability at %x twice", s.offset);
        }
        for (const viewer::DecodedRegister &r : s.registers) {
            FUZZ_CHECK(r.offset + r.width <= size, "%s at %x+%u past %zu bytes", r.name.c_str(), r.offset, r.width, size);
            FUZZ_CHECK(r.width == 1 || r.width == 2 || r.width == 4, "%s %u bytes wide", r.name.c_str(), r.width);
            if (s.kind == viewer::DecodedStructure::Kind::Capability)
                FUZZ_CHECK(r.offset + r.width <= 256, "capability register %s at %x", r.name.c_str(), r.offset);
        }
    }
    for (const viewer::DetailRow &row : viewer::detailRows(d))
        FUZZ_CHECK(row.offset + row.width <= std::max<size_t>(size, 1), "row '%s' at %x+%u", row.text.c_str(),
                   row.offset, row.width);
    // The register each byte belongs to, as the lookup must find it: the first
    // structure's, in order, with a register over it. The lookup relies on a
    // structure's registers lying in offset order without overlap.
    std::vector<const viewer::DecodedRegister *> owner(size + 8, nullptr);
    // Offsets looked up: the first 256 and past the end, a spread of others,
    // and each register's first and last byte and the byte after it.
    std::vector<bool> offsets(size + 8 + 256, false);
    // Where the tooltip's line is made, which depends on the register the
    // lookup finds alone: at the first and last register of each structure
    // and wherever no register is.
    std::vector<bool> lines(offsets.size(), false);
    for (unsigned off = 0; off < 256; ++off) offsets[off] = true;
    for (unsigned off = unsigned(size); off < size + 8; ++off) offsets[off] = true;
    for (unsigned off = 256; off < size; off += 37) offsets[off] = true;
    for (const viewer::DecodedStructure &s : d.structures) {
        unsigned end = 0;
        for (const viewer::DecodedRegister &r : s.registers) {
            FUZZ_CHECK(r.offset >= end, "%s at %x overlaps the register before it", r.name.c_str(), r.offset);
            end = r.offset + r.width;
            for (unsigned off = r.offset; off < end && off < owner.size(); ++off)
                if (!owner[off]) owner[off] = &r;
            for (unsigned off : {r.offset, end - 1, end})
                if (off < offsets.size()) offsets[off] = true;
        }
        if (!s.registers.empty()) lines[s.registers.front().offset] = lines[s.registers.back().offset] = true;
    }
    for (unsigned off = 0; off < offsets.size(); ++off) {
        if (!offsets[off]) continue;
        const viewer::RegisterAt at = viewer::registerAt(d, off);
        const viewer::DecodedRegister *expected = off < owner.size() ? owner[off] : nullptr;
        FUZZ_CHECK(at.reg == expected, "offset %x: register %p where %p", off, static_cast<const void *>(at.reg),
                   static_cast<const void *>(expected));
        if (at.reg && !lines[off]) continue;
        const std::string line = viewer::describeOffset(d, off);
        if (!d.noFunction.empty()) {
            FUZZ_CHECK(line == (off < size ? d.noFunction : ""), "offset %x of no function: '%s'", off, line.c_str());
            continue;
        }
        FUZZ_CHECK(!at.reg == line.empty(), "offset %x: register %p, line '%s'", off, static_cast<const void *>(at.reg),
                   line.c_str());
    }
    viewer::PciFunction fn;
    if (size >= 4) fn.vendorId = uint16_t(bytes[0] | bytes[1] << 8);
    const viewer::PciIds ids;
    (void)viewer::verboseText(fn, bytes.get(), size, ids, 2);
    if (size < 4096) (void)viewer::verboseText(fn, bytes.get(), size, ids, 1);
    return 0;
}
