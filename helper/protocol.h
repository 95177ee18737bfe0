// What pciview and pciview-helper say to each other over their socket.
//
// A request is one line naming one function exactly as the kernel names its
// sysfs entry, "0000:BB:DD.F\n": the domain in four hex digits, or in up to
// eight without a leading zero (VMD's "10000"), BB the bus in two hex
// digits, DD the device (00-1f), F the function (0-7), all lower case. Any
// other line is refused; a line longer than a request cannot be one, and the
// helper answers it and hangs up rather than guess where the next one starts.
//
// Every request gets one reply: a 32-bit status in the host's byte order,
// 0 with the config file's read-only descriptor attached (SCM_RIGHTS), or an
// errno value with nothing attached.
//
// Standard error is pkexec's, then the helper's: the client keeps it for the
// reason of a failed start, and passes on the one warning below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace helper {

constexpr size_t RequestLength = 16;   // "DDDDDDDD:BB:DD.F", the longest, without the newline
using Status = int32_t;

// Said on standard error before the first reply where the kernel has no
// Landlock (confine.h); the client passes it on to the user, once.
constexpr const char *SeccompOnlyWarning =
    "pciview-helper: this kernel has no Landlock: the helper is confined by seccomp only, which limits its system "
    "calls but not the files it may open.\n";

}  // namespace helper
