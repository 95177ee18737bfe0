// Module PCI: one byte of a function's configuration space through mechanism #1.
#pragma once

#include <cstddef>
#include <cstdint>

// The address word for CONFIG_ADDRESS; device and function keep their low
// 5 and 3 bits and the offset its register bits 7..2, as the hardware decodes them.
constexpr uint32_t configAddressWord(uint8_t bus, uint8_t device, uint8_t function, int offset)
{
    return 0x80000000u | uint32_t(bus) << 16 | uint32_t(device & 0x1F) << 11 |
           uint32_t(function & 7) << 8 | uint32_t(offset & 0xFC);
}

// The CONFIG_DATA port that delivers the byte at `offset` of the selected register.
constexpr uint32_t configDataPort(int offset) { return 0xCFC + uint32_t(offset & 3); }

// Reads the configuration byte at `offset` (taken modulo 256) of bus:device.function.
uint8_t ReadConfigByte(uint8_t bus, uint8_t device, uint8_t function, int offset);

// Reads the configuration dword at `offset` & 0xFC: the same address word as
// ReadConfigByte's, then one 32-bit read of CONFIG_DATA (0xCFC).
uint32_t ReadConfigDword(uint8_t bus, uint8_t device, uint8_t function, int offset);

// PCI Express enhanced configuration access: the offset of a function's
// register in the memory-mapped window, 4 KiB per function.
constexpr uint32_t enhancedConfigOffset(uint8_t bus, uint8_t device, uint8_t function, int offset)
{
    return uint32_t(bus) << 20 | uint32_t(device & 0x1F) << 15 | uint32_t(function & 7) << 12 |
           uint32_t(offset & 0xFFC);
}

// Reads the dword at `offset` & 0xFFC (0 to 4095) through the enhanced
// access method into `value`. False where that method does not serve this
// function's extended space (conventional PCI, a 256-byte dump, no memory
// access on this platform): then there is no value, and none is made up.
bool ReadConfigExtendedDword(uint8_t bus, uint8_t device, uint8_t function, int offset, uint32_t &value);
// `size` bytes from `offset` on (whole dwords, within 4096) through the same
// method, in one access where it can; false where it does not serve them all.
bool ReadConfigExtendedBlock(uint8_t bus, uint8_t device, uint8_t function, int offset, uint8_t *bytes, size_t size);
