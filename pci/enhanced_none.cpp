// Module PCI: the enhanced access method on Windows, where the port library
// reaches I/O ports only and never the memory-mapped window.
#include "pci.h"

bool ReadConfigExtendedDword(uint8_t, uint8_t, uint8_t, int, uint32_t &) { return false; }
bool ReadConfigExtendedBlock(uint8_t, uint8_t, uint8_t, int, uint8_t *, size_t) { return false; }
