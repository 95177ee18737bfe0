// Module PCI: the enhanced access method, where the bound backend serves it.
#include "pci.h"

#include "portio.h"

bool ReadConfigExtendedDword(uint8_t bus, uint8_t device, uint8_t function, int offset, uint32_t &value)
{
    return portio::readEnhancedConfig(enhancedConfigOffset(bus, device, function, offset), value);
}
