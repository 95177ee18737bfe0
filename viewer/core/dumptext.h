// Names of a function and its bytes as text in the layout lspci prints and reads back (-xxx, -F).
#pragma once

#include "busscan.h"
#include "pciids.h"

#include <cstdint>
#include <string>

namespace viewer {

// `value` in lower-case hex, zero-padded to at least `digits` digits, as lspci writes numbers.
std::string lowerHex(unsigned value, int digits);

// The identity fields of a function taken from its 256 configuration bytes.
PciFunction functionFromBytes(uint8_t bus, uint8_t device, uint8_t function, const ConfigBytes &bytes);

// lspci's class name: the subclass's where the database has one, else the
// base class's with the number ("Network controller [0277]", with or without
// -nn), else "Class CCCC". With `withIds` (lspci -nn) the number follows in
// brackets: "Ethernet controller [0200]", "Class [2a01]".
std::string classText(const PciFunction &fn, const PciIds &ids, bool withIds = false);
// "Vendor Device", falling back as lspci does: "Vendor Device DDDD" for an
// unnamed device, "Device VVVV:DDDD" for an unnamed vendor. With `withIds`:
// "Vendor Device [VVVV:DDDD]", "Vendor Device [VVVV:DDDD]", "Device [VVVV:DDDD]".
std::string vendorDeviceText(const PciFunction &fn, const PciIds &ids, bool withIds = false);

// lspci's heading line without -nn: "BB:DD.F Class: Vendor Device" (with
// " (rev RR)" where the revision is not 0), no newline.
std::string headingLine(const PciFunction &fn, const PciIds &ids);
// What lspci -v adds to a heading for a programming interface:
// " (prog-if 01 [Name])", without the name where the database has none or
// `numeric` (-n), and "" for prog-if 00 without a name.
std::string progIfText(const PciFunction &fn, const PciIds &ids, bool numeric = false);

// lspci -nn's line: "BB:DD.F Class [CCCC]: Vendor Device [VVVV:DDDD]" (and the revision).
std::string listLine(const PciFunction &fn, const PciIds &ids);

// lspci -x's rows: `count` bytes from offset 0, 16 to a row ("00: f4 1a
// ...", lower case, three-digit offsets past ff, each row ending in '\n'),
// the last row shorter where `count` is no multiple of 16. Where `posted`
// flags bytes a dump skipped (0), a row shows only the bytes up to the
// first skipped one, and none where its first was skipped.
std::string hexRows(const uint8_t *bytes, size_t count, const uint8_t *posted = nullptr);
// The 16 rows of all 256 bytes, "00: ..." to "f0: ...".
std::string hexLines(const ConfigBytes &bytes);
// What lspci -xxx prints for one function: the heading line, the hex lines
// and a blank line; lspci -F reads it back.
std::string dumpText(const PciFunction &fn, const ConfigBytes &bytes, const PciIds &ids);

}  // namespace viewer
