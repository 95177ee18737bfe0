// The chain walks. Walking a capability chain is where decoders crash or
// hang: each walk is bounded by a count and by the bytes given, ignores a
// pointer's low two bits, refuses a pointer into the header and remembers
// where it has been, so that it reports a loop instead of following it.
#include "walk.h"

#include "reading.h"

#include <bitset>

namespace viewer {

namespace {

unsigned headerEnd(unsigned layout) { return layout == 2 ? 0x48 : 0x40; }

}  // namespace

ChainWalk walkCapabilities(const Bytes &b)
{
    ChainWalk out;
    const size_t size = b.size;
    const unsigned layout = layoutOf(b);
    auto stop = [&](ChainStop kind, unsigned ptr, std::string why) {
        out.stop = kind;
        out.stopAt = ptr;
        out.why = std::move(why);
    };
    if (size <= 0x40) {
        stop(ChainStop::PastEnd, 0, "only " + std::to_string(size) + " bytes were read: the capabilities cannot be read");
        return out;
    }
    if (layout > 2) {
        stop(ChainStop::NotWalked, 0, "header type " + hex(layout, 2) + " is not known: the capability list is not walked");
        return out;
    }
    if (!(b.w(0x06) & 0x10)) return out;
    unsigned from = layout == 2 ? 0x14 : 0x34;
    std::bitset<256> seen;
    // At most one capability per dword after the header can be real.
    const unsigned maxEntries = (256 - 0x40) / 4;
    unsigned ptr = b.b(from) & 0xFC;
    while (ptr) {
        std::string where = "pointer " + hex(ptr, 2) + " at " + hex(from, 2);
        if (ptr < headerEnd(layout)) {
            stop(ChainStop::IntoHeader, ptr, where + " points into the header");
            break;
        }
        if (!b.has(ptr, 2)) {
            stop(ChainStop::PastEnd, ptr, where + " points past the " + std::to_string(size) + " bytes read");
            break;
        }
        if (seen[ptr]) {
            stop(ChainStop::Loop, ptr, where + " loops back to the capability at " + hex(ptr, 2));
            break;
        }
        if (out.entries.size() >= maxEntries) {
            stop(ChainStop::TooMany, ptr,
                 "more than " + std::to_string(maxEntries) + " capabilities: more than the space can hold");
            break;
        }
        seen[ptr] = true;
        out.entries.push_back({ptr, b.b(ptr)});
        from = ptr + 1;
        ptr = b.b(from) & 0xFC;
    }
    return out;
}

ChainWalk walkExtended(const Bytes &b)
{
    ChainWalk out;
    const size_t size = b.size;
    if (size <= 256 || !b.has(0x100, 4)) return out;
    std::bitset<1024> seen;
    const unsigned maxEntries = unsigned((size - 256) / 4);
    unsigned off = 0x100;
    std::string where = "at 100";
    auto stop = [&](ChainStop kind, unsigned ptr, std::string why) {
        out.stop = kind;
        out.stopAt = ptr;
        out.why = std::move(why);
    };
    for (;;) {
        uint32_t h = b.d(off);
        if (h == 0) {
            if (off != 0x100) stop(ChainStop::Zero, off, "extended header " + where + " is zero");
            break;
        }
        if (h == 0xFFFFFFFF) {
            stop(ChainStop::AllOnes, off, "extended header " + where + " is all ones");
            break;
        }
        seen[off / 4] = true;
        out.entries.push_back({off, h});
        unsigned next = (h >> 20) & 0xFFC;
        if (!next) break;
        where = "at " + at(next) + " (from " + at(off) + ")";
        std::string ptr = "pointer " + at(next) + " at " + at(off);
        if (next < 0x100) {
            stop(ChainStop::BelowExtended, next, ptr + " points below 100, into the first 256 bytes");
            break;
        }
        if (!b.has(next, 4)) {
            stop(ChainStop::PastEnd, next, ptr + " points past the " + std::to_string(size) + " bytes read");
            break;
        }
        if (seen[next / 4]) {
            stop(ChainStop::Loop, next, ptr + " loops back to the capability at " + at(next));
            break;
        }
        if (out.entries.size() >= maxEntries) {
            stop(ChainStop::TooMany, next,
                 "more than " + std::to_string(maxEntries) + " extended capabilities: more than the space can hold");
            break;
        }
        off = next;
    }
    return out;
}

}  // namespace viewer
