// The register facts: the types every table is written in, and the lookups
// over the tables of all structures. Each table can be checked line by line
// against the standard; none of them holds a word of any program's output
// beyond the field names and value names that the register view shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace viewer::facts {

// A field's name carries the separator its value needs ("DEVSEL=", "Speed ");
// a flag's name is followed by + or -. Some read as lspci counts them: the
// value plus one (Plus1), two to its power (Pow2), the register masked but not
// shifted, as an address (Masked), a size from 1MB up (SizeMB: "8GB").
// LinkSpeeds: a vector of supported link speeds, worded as a range.
// Granularity: nanoseconds, with names[0] for 0 and 255 for anything above 254.
enum class Fmt : uint8_t { Flag, Hex, Dec, Enum, Speed, Width, LinkSpeeds, Plus1, Pow2, Masked, SizeMB, Granularity };

struct FieldDef {
    uint32_t mask;
    const char *name;
    Fmt fmt = Fmt::Flag;
    const char *const *names = nullptr;
    uint8_t count = 0;
};

// When a register exists: most always; some only in one layout of their
// structure (MSI's 64-bit and masking forms, PCI Express version 2, the root
// port part of AER, the n-th Resizable BAR entry), or for some PCI Express
// device/port types (a link for all but the root complex's own functions,
// a slot for ports that implement one, root registers for root ports and
// event collectors; RP PIO registers for root ports with RP Extensions for
// Downstream Port Containment, the n-th of them where the log holds n dwords;
// a lane's registers for the lanes of the link's maximum width). VirtIO's
// vendor capability has a layout of its own; Virtual Channel and Root
// Complex Link have as many entries as they say; a CXL designated
// vendor-specific structure (Cxl, its DVSEC ID in arg) has its own;
// Secondary PCI Express has a register per lane of the link, TPH a steering
// tag entry per entry its table counts where the table is in the capability.
enum class Cond : uint8_t {
    Always, Msi32, Msi64, Msi32Mask, Msi64Mask, PcieV2, AerRoot, RebarEntry,
    PcieLink, PcieSlot, PcieRoot, PcieV2Link, PcieV2Slot, DpcRp, PcieLane, VirtIo, VirtIoNotify, VcEntry, LinkEntry,
    Cxl, LaneEntry, TphEntry,
};

struct RegDef {
    uint16_t offset;
    uint8_t width;
    const char *name;
    const FieldDef *fields = nullptr;
    uint8_t nfields = 0;
    Cond cond = Cond::Always;
    uint8_t arg = 0;
};

#define FIELDS(a) a, uint8_t(std::size(a))
#define NAMES(a) a, uint8_t(std::size(a))

// Link speeds as the Speed fields encode them.
inline constexpr const char *kSpeeds[] = {"unknown", "2.5GT/s", "5GT/s", "8GT/s", "16GT/s", "32GT/s", "64GT/s"};

// Every capability starts with its ID and next pointer, every extended one
// with a dword header.
#define CAP_HEADER {0x00, 1, "Capability ID"}, {0x01, 1, "Next Pointer"}
inline constexpr FieldDef kExtHeader[] = {
    {0x0000FFFF, "ID=", Fmt::Hex}, {0x000F0000, "Version=", Fmt::Dec}, {0xFFF00000, "Next=", Fmt::Hex},
};
#define EXT_HEADER {0x00, 4, "Extended Capability Header", FIELDS(kExtHeader)}
inline constexpr RegDef kCapHeaderOnly[] = {CAP_HEADER};
inline constexpr RegDef kExtHeaderOnly[] = {EXT_HEADER};

// How far past the registers a structure's raw dwords go: not at all, up to
// the length it states (Vendor Specific), or up to the next structure.
enum class Raw : uint8_t { None, Length8, Length12, ToNext };

struct CapDef {
    unsigned id;
    const char *name;
    const RegDef *regs;
    size_t nregs;
    Raw raw;
};

// The capability of that ID, or null where the ID is not assigned.
const CapDef *findCapability(unsigned id);
const CapDef *findExtendedCapability(unsigned id);

// The header's registers for a layout (0, 1, 2), or the 16 bytes all
// layouts share for any other.
struct RegTable {
    const RegDef *regs;
    size_t count;
};
RegTable headerRegisters(unsigned layout);

// The tables looked up by name, for checking their numbers against the
// standard's. `structure` is "Type 0 header", "Type 1 header", "Type 2
// header" or a capability's name ("MSI", "Advanced Error Reporting");
// offsets are relative to the structure's start.
// The register's offset, or -1 where the table has no such register.
int tableOffset(const std::string &structure, const std::string &reg);
// The mask of a field of that register (its name without the value's
// separator: "DEVSEL", "MaxPayload", "Speed"), or 0 where none.
uint32_t tableMask(const std::string &structure, const std::string &reg, const std::string &field);
// The ID of a capability or an extended capability by its name, or -1.
int capabilityId(const std::string &name);
int extendedCapabilityId(const std::string &name);

// A field's name without the separator its value needs.
std::string cleanName(const char *name);

}  // namespace viewer::facts
