// What each configuration byte means, for the windows: the header and the
// capabilities as registers and fields, the tooltip's line and the register
// view's rows.
#pragma once

#include "walk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// One bit field of a register as read: its name, its mask within the
// register, and its value in lspci's words ("I/O+", "Speed 8GT/s", "Width x4").
struct DecodedField {
    std::string name;
    uint32_t mask = 0;
    std::string text;
};

// One register of a structure: its offset within the function's bytes, its
// width in bytes (1, 2 or 4; a wider register is several), name and value.
struct DecodedRegister {
    unsigned offset = 0;
    unsigned width = 0;
    std::string name;
    uint32_t value = 0;
    std::vector<DecodedField> fields;
};

// The header, one capability or one extended capability.
struct DecodedStructure {
    enum class Kind { Header, Capability, ExtendedCapability } kind = Kind::Header;
    unsigned offset = 0;     // 0 for the header; the capability's own offset otherwise
    unsigned id = 0;         // capability ID (header: the header type, bits 6..0)
    unsigned version = 0;    // extended capabilities (and PM, PCIe) carry one; 0 where none
    std::string name;        // "Type 0 header", "Power Management", "Advanced Error Reporting", "Capability 0x3a"
    std::vector<DecodedRegister> registers;   // in offset order
    // Where some of its registers lie outside the bytes given or outside the
    // space it may occupy: "registers from 100 lie outside the 256-byte space".
    std::string note;
};

// The decode of one function's bytes: the structures in the order the
// hardware links them, and where each chain's walk stopped when it did not
// end at a zero pointer ("pointer 0x1c at 0x34 points into the header").
struct DecodedFunction {
    size_t size = 0;   // how many bytes were given: 64, 128, 256 or 4096
    std::vector<DecodedStructure> structures;   // header first, then capabilities, then extended ones
    std::string capabilityStop, extendedStop;    // "" where the chain ended normally or was absent
    // The kind of each stop and the pointer it stopped at, for text that
    // follows lspci's words ("[40] <chain looped>").
    using Stop = ChainStop;
    Stop capabilityStopKind = Stop::None, extendedStopKind = Stop::None;
    unsigned capabilityStopAt = 0, extendedStopAt = 0;
};

// Decodes `size` bytes of a function's configuration space (offset 0 first).
// Reads nothing outside them; a walk that would is stopped and said so.
DecodedFunction decodeFunction(const uint8_t *bytes, size_t size);

// What is at `offset`: the structure and register holding that byte, or null
// pointers where no register covers it (free space, or past the bytes read).
struct RegisterAt {
    const DecodedStructure *structure = nullptr;
    const DecodedRegister *reg = nullptr;
};
RegisterAt registerAt(const DecodedFunction &decoded, unsigned offset);

// The one line that says what the byte at `offset` is, as a tooltip shows
// it: "04-05 Command = 0507: I/O+ Mem+ BusMaster+ ...", and for a capability
// register the capability first: "[50] MSI: 52-53 Message Control = 0081: Enable+ ...".
// "" where no register covers the offset.
std::string describeOffset(const DecodedFunction &decoded, unsigned offset);

// The rows of the register view, in order: each structure (depth 0), its
// registers (depth 1) and their fields (depth 2), with the offset and width
// of the bytes a row stands for (a field: its register's), then a row for
// each chain's stop, if any. Both windows show exactly these texts.
struct DetailRow {
    int depth = 0;
    std::string text;     // "[50] MSI", "52-53 Message Control = 0081", "Enable+"
    unsigned offset = 0;
    unsigned width = 0;   // 0 for a row that stands for no bytes (a stop)
};
std::vector<DetailRow> detailRows(const DecodedFunction &decoded);

// The register view's title: "寄存器说明 - BB:DD.F" for the function it
// shows, "寄存器说明" before any.
std::string registerViewTitle(const std::string &slot = {});
// Whether the function has extended space (offsets 100-FFF) to show: as for
// lspci and the kernel, only PCI Express and PCI-X functions do.
bool hasExtendedSpace(const DecodedFunction &decoded);

// The row a window shows where extended space would be, when the platform
// has no way to read it (the port library has no memory access).
extern const char *const ExtendedSpaceUnavailable;

}  // namespace viewer
