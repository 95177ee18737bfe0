// pcitable --compare and --watch: what changed between two reads, printed
// as lines a person reads or as JSON a script reads.
#pragma once

#include "compare.h"
#include "options.h"
#include "pciids.h"
#include "records.h"

#include <functional>
#include <string>
#include <vector>

namespace pcitable {

viewer::FunctionRead readOf(const Listed &f);

// --compare's output: for each function that differs its heading, then one
// line per changed register; a function on one side only says which.
std::string compareText(const std::vector<viewer::ReadChange> &changes, const viewer::PciIds &ids, bool withDomain);
std::string compareJson(const std::vector<viewer::ReadChange> &changes, const viewer::PciIds &ids);

// Reads the selected functions into `now`; false where the reads failed
// (the helper ended), which the caller has said on stderr.
using ReadAll = std::function<bool(std::vector<viewer::FunctionRead> &now)>;

// --watch: reads every `seconds` and writes each change as it is seen, a
// line (or a JSON object) per change with the time, until SIGINT or SIGTERM.
// Returns true at such an end, false where a read failed.
bool watch(double seconds, const ReadAll &read, const viewer::PciIds &ids, bool json, bool withDomain,
           const std::function<bool(const std::string &)> &write);

}  // namespace pcitable
