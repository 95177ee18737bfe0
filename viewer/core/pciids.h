// Vendor, device and class names from the PCI ID database (pci.ids, the file lspci reads).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace viewer {

class PciIds {
public:
    // Where Debian's package pci.ids puts the database.
    static constexpr const char *SystemPath = "/usr/share/misc/pci.ids";

    PciIds() = default;   // no database: every lookup gives ""

    // Reads the database at `path`. A missing, unreadable, oversized or
    // malformed file leaves it empty or partial, never wrong: a line that is
    // cut off, not valid UTF-8, with a name longer than 1024 bytes or not of
    // the file's shape names nothing.
    // Never throws for the file's content.
    static PciIds load(const std::string &path);

    bool loaded() const { return loaded_; }
    // Why nothing was loaded, in words for the user: the system's reason the
    // file could not be read, or that it is no pci.ids. Empty once loaded.
    const std::string &problem() const { return problem_; }
    const std::string &path() const { return path_; }
    // The file's "# Version: ..." or "# Date: ..." line's value, "" where none.
    const std::string &version() const { return version_; }

    // UTF-8 names, or "" where the database has none.
    std::string vendorName(uint16_t vendor) const;
    std::string deviceName(uint16_t vendor, uint16_t device) const;
    // The name of subsystem subVendor:subDevice of vendor:device ("\t\tSSSS DDDD  name"
    // under the device), or "" where the database has none.
    std::string subsystemName(uint16_t vendor, uint16_t device, uint16_t subVendor, uint16_t subDevice) const;
    std::string className(uint8_t baseClass) const;
    std::string subClassName(uint8_t baseClass, uint8_t subClass) const;
    // A subclass's "\t\tPP  name" programming interface (lspci -v's heading).
    std::string progIfName(uint8_t baseClass, uint8_t subClass, uint8_t progIf) const;

private:
    // The name on the first block's own line, past `prefix` characters, or "".
    std::string ownName(const std::vector<size_t> *blocks, size_t prefix, int digits) const;
    // The name of the first entry of `digits` hex digits equal to `id` among
    // the indented lines of the blocks that start at `blocks`, or "".
    std::string childName(const std::vector<size_t> *blocks, uint32_t id, int digits) const;
    // The name on the line `key` (its text up to the two spaces) among the
    // doubly indented lines under child `id` of the blocks, or "".
    std::string grandchildName(const std::vector<size_t> *blocks, uint32_t id, int digits, const std::string &key) const;

    bool loaded_ = false;
    std::string path_, version_, problem_;
    // The file's whole lines; a lookup reads the one block it needs, so that
    // a load is one pass over the text, not 40,000 names stored.
    std::string text_;
    // Where each vendor's and each class's line starts (more than one block
    // where the file repeats an ID), in the file's order.
    std::unordered_map<uint32_t, std::vector<size_t>> vendors_, classes_;
    // Where each device's line starts, for the vendors looked up so far: a
    // vendor's block (Intel's has thousands of lines) is read once, not at
    // every lookup. Lookups are therefore not to be made from two threads at once.
    const std::vector<size_t> *deviceLines(uint16_t vendor, uint16_t device) const;
    mutable std::unordered_set<uint16_t> indexed_;
    mutable std::unordered_map<uint32_t, std::vector<size_t>> deviceLines_;
};

// lspci's names with its fallbacks, written once for every front (the
// heading, -v's and -k's Subsystem line, -m's fields, the register view).
// `numeric` counts -n: 0 names, 1 numbers alone, 2 names and numbers.

// A function's "Vendor Device": "Vendor Device dddd" where the device has no
// name, "Device vvvv:dddd" where the vendor has none (whatever names its
// devices), "vvvv:dddd" with -n; with -nn "[vvvv:dddd]" follows, and the
// fallbacks drop their numbers ("Vendor Device [vvvv:dddd]", "Device [vvvv:dddd]").
std::string vendorDeviceName(const PciIds &ids, uint16_t vendor, uint16_t device, int numeric = 0);
// The name of subsystem sv:sd of function vendor:device: its line under the
// device, else the device's own name where the subsystem is the device
// itself; "" where neither.
std::string subsystemDeviceName(const PciIds &ids, uint16_t vendor, uint16_t device, uint16_t sv, uint16_t sd);
// The Subsystem line's pair, with vendorDeviceName's fallbacks: an unnamed
// subsystem vendor gives "Device ssss:dddd" even where the device lists a name for it.
std::string subsystemPairName(const PciIds &ids, uint16_t vendor, uint16_t device, uint16_t sv, uint16_t sd,
                              int numeric = 0);
// -m's fields, each a name or its fallback: "Vendor vvvv", "Device dddd", and
// for the subsystem "Unknown vendor ssss", "Device dddd"; with -nn the
// number in brackets after either ("Vendor [vvvv]"); with -n the number alone.
enum class MachineField { Vendor, Device, SubsystemVendor, SubsystemDevice };
std::string machineFieldName(const PciIds &ids, MachineField field, uint16_t vendor, uint16_t device, uint16_t sv,
                             uint16_t sd, int numeric = 0);

}  // namespace viewer
