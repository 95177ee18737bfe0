// Module PCI: the enhanced access method, where the bound backend serves it.
#include "pci.h"

#include "portio.h"

bool ReadConfigExtendedDword(uint8_t bus, uint8_t device, uint8_t function, int offset, uint32_t &value)
{
    return portio::readEnhancedConfig(enhancedConfigOffset(bus, device, function, offset), value);
}

bool ReadConfigExtendedBlock(uint8_t bus, uint8_t device, uint8_t function, int offset, uint8_t *bytes, size_t size)
{
    if (offset < 0 || offset % 4 || size % 4 || size_t(offset) + size > 4096)
        return false;
    return portio::readEnhancedBlock(enhancedConfigOffset(bus, device, function, offset), bytes, size);
}
