// The decoder: placeholders until the register tables land.
#include "decode.h"

#include "dumptext.h"

namespace viewer {

DecodedFunction decodeFunction(const uint8_t *, size_t size)
{
    DecodedFunction decoded;
    decoded.size = size;
    return decoded;
}

RegisterAt registerAt(const DecodedFunction &, unsigned) { return {}; }

std::vector<DetailRow> detailRows(const DecodedFunction &) { return {}; }

const char *const ExtendedSpaceUnavailable =
    "Extended configuration space (100-FFF): not available, the port I/O library has no memory access";

std::string describeOffset(const DecodedFunction &, unsigned) { return {}; }

std::string verboseDetail(const PciFunction &, const uint8_t *, size_t, const PciIds &, int) { return {}; }

std::string verboseText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity)
{
    return headingLine(fn, ids) + "\n" + verboseDetail(fn, bytes, size, ids, verbosity) + "\n";
}

}  // namespace viewer
