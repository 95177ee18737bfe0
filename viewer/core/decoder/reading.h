// Reading a function's bytes for the decoder: every read is checked against
// the count given, and a field's value read out of its register.
#pragma once

#include "decode.h"
#include "facts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

struct Bytes {
    const uint8_t *p;
    size_t size;
    bool has(unsigned off, unsigned width) const { return size_t(off) + width <= size; }
    uint32_t get(unsigned off, unsigned width) const
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            if (size_t(off) + i < size) v |= uint32_t(p[off + i]) << (8 * i);
        return v;
    }
    uint8_t b(unsigned off) const { return uint8_t(get(off, 1)); }
    uint16_t w(unsigned off) const { return uint16_t(get(off, 2)); }
    uint32_t d(unsigned off) const { return get(off, 4); }
};

// Upper-case hex by default, as the register view writes values.
std::string hex(uint32_t v, int digits, bool upper = true);
// An offset as the register view writes it: two digits, three past FF.
inline std::string at(unsigned off) { return hex(off, off > 0xFF ? 3 : 2); }

// The header's layout number, bits 6..0 of byte 0E.
inline unsigned layoutOf(const Bytes &b) { return b.b(0x0E) & 0x7F; }

// One field of a register value, named and worded as the register view shows it.
DecodedField decodeField(const facts::FieldDef &f, uint32_t regValue);

}  // namespace viewer
