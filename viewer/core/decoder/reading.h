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
    // Where a dump skipped bytes: 0 for each byte not read (it holds FF, as
    // an unanswered read). Null where every byte was read.
    const uint8_t *posted = nullptr;
    bool has(unsigned off, unsigned width) const
    {
        if (size_t(off) + width > size) return false;
        if (posted)
            for (unsigned i = 0; i < width; ++i)
                if (!posted[off + i]) return false;
        return true;
    }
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

// printf's formatting into a string; every text of the decoder is short.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Upper-case hex by default, as the register view writes values.
std::string hex(uint32_t v, int digits, bool upper = true);
// An offset as the register view writes it: two digits, three past FF.
inline std::string at(unsigned off) { return hex(off, off > 0xFF ? 3 : 2); }

// The header's layout number, bits 6..0 of byte 0E.
inline unsigned layoutOf(const Bytes &b) { return b.b(0x0E) & 0x7F; }

// A power-of-two size as lspci writes it: "512MB", "8GB".
std::string sizeText(uint64_t bytes);

// One field of a register value, named and worded as the register view shows it.
DecodedField decodeField(const facts::FieldDef &f, uint32_t regValue);

// decodeFunction's structures, chain stops and notes, without registers but
// for those of the structure at index `registersOf` (-1: none): what
// lspci's wording walks, which needs a structure's registers only where it
// has no words of its own for them.
DecodedFunction decodeStructures(const uint8_t *bytes, size_t size, const uint8_t *posted, int registersOf = -1);

// lspci's words for the header's address registers, shared by the register
// view's rows and pcitable -v: base address register `index` of `count`
// ("Memory at fe000000 (64-bit, prefetchable)", "I/O ports at e000
// [disabled]"), "" where lspci says nothing of it. `live`: the bytes are the
// hardware's, where the upper half of a 64-bit register is no region; in a
// dump lspci words it as one without an address.
std::string regionText(const Bytes &b, unsigned index, unsigned count, bool live);
// "Expansion ROM at fd000000 [disabled]" for the register at `off`, "" where it is 0.
std::string romText(const Bytes &b, unsigned off);
// A PCI bridge's window ("Memory behind bridge: 00000000-000fffff [size=1M]
// [32-bit]"): 0 I/O, 1 memory, 2 prefetchable memory. -vvv (`verbosity` 3)
// gives a disabled window's range too.
std::string bridgeWindowText(const Bytes &b, unsigned which, int verbosity = 2);

}  // namespace viewer
