// The port I/O library's operations as the configuration reader calls them on
// Linux, where portio.cpp binds them to a backend (portio/win32/dlportio_dll.h
// declares the Windows library's own).
#pragma once

#include <cstdint>

// Writes a 32-bit value to an I/O port.
void DlPortWritePortUlong(uint32_t port, uint32_t value);
// Reads the byte at an I/O port.
uint8_t DlPortReadPortUchar(uint32_t port);
// Reads 32 bits at an I/O port.
uint32_t DlPortReadPortUlong(uint32_t port);
