// pcitable --json: one object per function, its keys in a fixed order.
#pragma once

#include "busscan.h"
#include "pciids.h"

#include <optional>
#include <string>
#include <string_view>

namespace pcitable {

// A JSON string: quotes, backslashes and control characters escaped, and
// each byte that is not part of valid UTF-8 as U+FFFD.
std::string jsonString(std::string_view text);

// {"slot": "00:03.0", "bus": 0, "device": 3, "function": 0, "vendor_id": "1af4",
//  "device_id": "1041", "class": "0200", "prog_if": "00", "revision": "01",
//  "header_type": "00", "vendor_name": ..., "device_name": ..., "class_name": ...,
//  "dump": null, "bytes": [244, 26, ...]}: IDs as lspci -n writes them, names
// null where the database has none, "dump" the file of -F, and 256 bytes, of
// which those past `shown` (what a dump did not hold) are null.
std::string jsonObject(const viewer::PciFunction &fn, const viewer::ConfigBytes &bytes, unsigned shown,
                       const viewer::PciIds &ids, const std::optional<std::string> &dump);

}  // namespace pcitable
