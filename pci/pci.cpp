// Module PCI: the configuration-space reader.
#include "pci.h"

// The port operations as this platform's port layer declares them;
// CMakeLists.txt names the header: dlportio_bound.h, bound to a backend at
// start-up (Linux), or dlportio_dll.h, dlportio.dll's own exports (Windows).
#include PORTIO_OPERATIONS_HEADER

uint8_t ReadConfigByte(uint8_t bus, uint8_t device, uint8_t function, int offset)
{
    // The address port is written before every byte, even within one dword:
    // some other user of 0xCF8 may have moved the latch in between.
    DlPortWritePortUlong(0xCF8, configAddressWord(bus, device, function, offset));
    return DlPortReadPortUchar(configDataPort(offset));
}

uint32_t ReadConfigDword(uint8_t bus, uint8_t device, uint8_t function, int offset)
{
    // Rewritten per dword for the same reason as per byte above.
    DlPortWritePortUlong(0xCF8, configAddressWord(bus, device, function, offset));
    return DlPortReadPortUlong(0xCFC);
}
