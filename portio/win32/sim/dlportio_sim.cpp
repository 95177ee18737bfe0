// A stand-in for the port I/O library, for the tests only.
//
// The two port operations are answered by the simulated host bridge, whose
// device images come from an lspci dump compiled into the DLL. It never
// touches a real port.
#include "dlportio.h"
#include "simulated.h"

extern const char simulatedLspciDump[];

namespace {

portio::SimulatedBridge &bridge()
{
    static portio::SimulatedBridge simulated(portio::parseLspciDump(simulatedLspciDump));
    return simulated;
}

}  // namespace

extern "C" {

DLPORTIO_API void __stdcall DlPortWritePortUlong(ULONG Port, ULONG Value)
{
    bridge().writePortUlong(Port, Value);
}

DLPORTIO_API UCHAR __stdcall DlPortReadPortUchar(ULONG Port)
{
    return bridge().readPortUchar(Port);
}

// For the tests: how many port accesses the program has made so far.
DLPORTIO_API ULONG __stdcall SimulatedPortAccesses()
{
    return ULONG(bridge().traffic().size());
}

}
