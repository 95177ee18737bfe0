// The note on a table of 00 read through the port library.
#include "portdrivernote.h"

#include <algorithm>

namespace viewer {

bool portDriverSilent(const ConfigBytes &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

const char *const PortDriverSilentText =
    "All 256 bytes read as 00, which no PCI function gives: the port driver behind dlportio.dll may not be "
    "running, and its library then answers 00 to every read. Check that the driver is installed and started; "
    "on 64-bit Windows it must be a signed 64-bit driver (DLPortIO's own runs on 32-bit Windows only), and "
    "Windows 11's memory integrity (Windows Security, Device security, Core isolation) refuses drivers on "
    "Microsoft's vulnerable-driver list.";

}  // namespace viewer
