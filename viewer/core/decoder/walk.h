// The walks of the two capability chains: the entries each holds, in the
// order the hardware links them, and where and why a walk stopped short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

struct Bytes;

enum class ChainStop { None, IntoHeader, PastEnd, Loop, TooMany, AllOnes, Zero, BelowExtended, NotWalked };

struct ChainEntry {
    unsigned offset;
    uint32_t header;   // the capability's ID byte, or the extended capability's whole header dword
};

struct ChainWalk {
    std::vector<ChainEntry> entries;
    ChainStop stop = ChainStop::None;
    unsigned stopAt = 0;    // the pointer the walk stopped at
    std::string why;        // "pointer 1c at 34 points into the header"; "" where it ended normally
};

// The list at 0x34 (0x14 for CardBus), where Status bit 4 says there is one.
ChainWalk walkCapabilities(const Bytes &b);
// The extended list from 0x100, where more than 256 bytes were given.
ChainWalk walkExtended(const Bytes &b);

}  // namespace viewer
