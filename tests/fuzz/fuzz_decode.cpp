// The decoder over any bytes: it ends, reads nothing outside the bytes it is
// given (the input, in a heap buffer of its exact length, up to 4096 bytes),
// and what it reports lies inside them: every register, every row of the
// register view, every capability where its list may put one. The lookup
// finds, for each offset tried, a register that covers it or none, and the tooltip
// line is empty exactly where there is none. The lspci-shaped text is built
// at both verbosities.
#include "check.h"

#include "decode.h"
#include "lspci.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size = std::min<size_t>(size, 4096);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);

    const viewer::DecodedFunction d = viewer::decodeFunction(bytes.get(), size);
    FUZZ_CHECK(d.size == size, "size %zu reported as %zu", size, d.size);
    FUZZ_CHECK(!d.structures.empty() && d.structures[0].kind == viewer::DecodedStructure::Kind::Header,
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
    // Every offset of the first 256 and past the end; beyond, each register's
    // first and last byte, the byte after it, and a spread of others.
    std::set<unsigned> offsets;
    for (unsigned off = 0; off < 256; ++off) offsets.insert(off);
    for (unsigned off = unsigned(size); off < size + 8; ++off) offsets.insert(off);
    for (unsigned off = 256; off < size; off += 37) offsets.insert(off);
    for (const viewer::DecodedStructure &s : d.structures)
        for (const viewer::DecodedRegister &r : s.registers)
            offsets.insert({r.offset, r.offset + r.width - 1, r.offset + r.width});
    for (unsigned off : offsets) {
        const viewer::RegisterAt at = viewer::registerAt(d, off);
        const std::string line = viewer::describeOffset(d, off);
        FUZZ_CHECK(!at.reg == line.empty(), "offset %x: register %p, line '%s'", off, static_cast<const void *>(at.reg),
                   line.c_str());
        if (at.reg)
            FUZZ_CHECK(off >= at.reg->offset && off < at.reg->offset + at.reg->width, "offset %x in %s at %x", off,
                       at.reg->name.c_str(), at.reg->offset);
    }
    viewer::PciFunction fn;
    if (size >= 4) fn.vendorId = uint16_t(bytes[0] | bytes[1] << 8);
    const viewer::PciIds ids;
    for (int verbosity : {1, 2}) (void)viewer::verboseText(fn, bytes.get(), size, ids, verbosity);
    return 0;
}
