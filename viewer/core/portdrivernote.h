// What a window says where its port library answered 00 for a whole function.
#pragma once

#include "busscan.h"

namespace viewer {

// True for 256 bytes of 00, which no function gives: vendor ID 0000 is
// assigned to nobody, and an absent function reads as all ones. A port I/O
// library whose kernel driver is not running returns 0 for every read.
bool portDriverSilent(const ConfigBytes &bytes);

// Said beside such a table (the grid corner's tooltip, the register view,
// About); the table itself stays as read.
extern const char *const PortDriverSilentText;

}  // namespace viewer
