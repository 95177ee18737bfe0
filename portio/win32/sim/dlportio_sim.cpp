// A stand-in for the port I/O library, for the tests only.
//
// The port operations are answered by the simulated host bridge, whose
// device images come from an lspci dump compiled into the DLL. It never
// touches a real port.
#include "dlportio_dll.h"
#include "simulated.h"

#include <windows.h>

extern const char simulatedLspciDump[];

namespace {

portio::SimulatedBridge &bridge()
{
    static portio::SimulatedBridge simulated(portio::parseLspciDump(simulatedLspciDump));
    return simulated;
}

// A library whose kernel driver is not running: its calls reach nothing, and
// every read answers 0.
bool driverStopped = false;

// Milliseconds each address of a bus's device 0, register 0 costs: a slow bus for the scan's progress.
ULONG busDelayMs = 0;

}  // namespace

extern "C" {

DLPORTIO_API void __stdcall DlPortWritePortUlong(ULONG Port, ULONG Value)
{
    if (driverStopped)
        return;
    if (busDelayMs && Port == 0xCF8 && (Value & 0xFFFC) == 0)
        Sleep(busDelayMs);
    bridge().writePortUlong(Port, Value);
}

DLPORTIO_API UCHAR __stdcall DlPortReadPortUchar(ULONG Port)
{
    return driverStopped ? 0 : bridge().readPortUchar(Port);
}

DLPORTIO_API ULONG __stdcall DlPortReadPortUlong(ULONG Port)
{
    return driverStopped ? 0 : bridge().readPortUlong(Port);
}

// For the tests: how many port accesses the program has made so far.
DLPORTIO_API ULONG __stdcall SimulatedPortAccesses()
{
    return ULONG(bridge().traffic().size());
}

// For the tests: a register that changes, a function that comes or goes
// (present false: it reads as all ones), as hardware does between two reads.
DLPORTIO_API void __stdcall SimulatedSetByte(ULONG bus, ULONG device, ULONG function, ULONG offset, UCHAR value)
{
    const portio::FunctionAddress at{UCHAR(bus), UCHAR(device), UCHAR(function)};
    auto &images = bridge().images();
    if (images.count(at) == 0) {
        images[at].fill(0xFF);
    }
    images[at][offset & 0xFF] = value;
}

DLPORTIO_API void __stdcall SimulatedRemoveFunction(ULONG bus, ULONG device, ULONG function)
{
    bridge().images().erase({UCHAR(bus), UCHAR(device), UCHAR(function)});
}

// For the tests: the port driver behind the library stopped (non-zero) or running again.
DLPORTIO_API void __stdcall SimulatedDriverStopped(ULONG stopped)
{
    driverStopped = stopped != 0;
}

// For the tests: a slow bus, so that a scan takes long enough to be watched.
DLPORTIO_API void __stdcall SimulatedBusDelay(ULONG ms)
{
    busDelayMs = ms;
}

}
