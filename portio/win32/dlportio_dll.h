// The operations of the port I/O library dlportio.dll that pciview uses, as it exports them
// (portio/dlportio_bound.h declares the same operations bound to a backend on Linux).
//
// Its 32-bit interface: stdcall, 32-bit port numbers. The library is bound
// when the program loads; there is no run-time lookup and no fallback.
#pragma once

typedef unsigned char UCHAR;
typedef unsigned long ULONG;   // 32 bits on Windows, in both widths

#ifdef DLPORTIO_EXPORTS
#define DLPORTIO_API __declspec(dllexport)
#else
#define DLPORTIO_API __declspec(dllimport)
#endif

extern "C" {
// Writes a 32-bit value to an I/O port.
DLPORTIO_API void __stdcall DlPortWritePortUlong(ULONG Port, ULONG Value);
// Reads the byte at an I/O port.
DLPORTIO_API UCHAR __stdcall DlPortReadPortUchar(ULONG Port);
// Reads 32 bits at an I/O port.
DLPORTIO_API ULONG __stdcall DlPortReadPortUlong(ULONG Port);
}
