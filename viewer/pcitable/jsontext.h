// pcitable --json: one object per function, its keys in a fixed order.
#pragma once

#include "pciids.h"
#include "records.h"

#include <optional>
#include <string>
#include <string_view>

namespace pcitable {

// A JSON string: quotes, backslashes and control characters escaped, and
// each byte that is not part of valid UTF-8 as U+FFFD.
std::string jsonString(std::string_view text);

// {"slot": "00:03.0", "domain": 0, "bus": 0, "device": 3, "function": 0,
//  "vendor_id": "1af4", "device_id": "1041", "class": "0200", "prog_if": "00",
//  "revision": "01", "header_type": "00", "vendor_name": ..., "device_name": ...,
//  "class_name": ..., "dump": null, "bytes": [244, 26, ...],
//  "capabilities": [{"offset": 64, "id": 9, "name": "Vendor Specific", "version": 0,
//  "extended": false}, ...], "extended_bytes": null}: the slot as lspci -mm
// writes it (the domain where it is not 0000), IDs as lspci -n writes them,
// names null where the database has none, "dump" the file of -F; 256 bytes,
// null past what a dump holds; the capabilities in the order the chains link
// them; "extended_bytes" the 3840 bytes of offsets 100-fff where they were
// read, else null. With `registers` (--json -v), "structures" after
// "capabilities": every structure as the register view lists it, {"kind":
// "header" | "capability" | "extended_capability", "offset", "id",
// "version", "name", "note", "registers": [{"offset", "width", "name",
// "value", "fields": [{"name", "mask", "value", "text"}]}]}.
std::string jsonObject(const Listed &f, const viewer::PciIds &ids, const std::optional<std::string> &dump,
                       bool registers = false);

}  // namespace pcitable
