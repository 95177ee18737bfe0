// pciview and pcitable started as root: only the helper's server keeps root's rights.
#pragma once

#include "helperclient.h"
#include "kernel.h"

// What runs once the start has left root.
enum class Front {
    Window,     // pciview: a toolkit reads the display's settings and files
    Pcitable,   // pcitable: reads what its arguments name (-F FILE)
};

// Called first in main, before anything of the toolkit exists, and before
// any argument is acted on.
// - Started as oneself: returns launch::startHelper (pkexec), nothing changes.
// - Started by root for a known user (sudo's SUDO_UID and SUDO_GID, pkexec's
//   PKEXEC_UID): forks the helper's server, which stays root and serves this
//   process over a socket pair until this process ends, then becomes that
//   user for good and returns the way to that server. The program then runs
//   as the user's own start runs it, reading whatever it reads with the
//   user's rights.
// - Started by root for itself: the window's environment is cut down to what
//   names the display and the locale, only the xcb and wayland platforms are
//   accepted, and no cursor file is read; pcitable runs as root unchanged.
// A start it refuses (setuid, a platform or display setting that root must
// not follow, a user it cannot become) ends here with a message on standard
// error and status 1 (pciview) or 2 (pcitable, as for any refused access).
portio::KernelBackend::HelperStart LeaveRoot(Front front);
