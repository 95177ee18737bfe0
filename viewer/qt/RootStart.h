// pciview started as root: the toolkit never runs with root's rights.
#pragma once

#include "kernel.h"

// Called first in main, before anything of Qt exists; it knows nothing of Qt.
// - Started as oneself: returns portio::startHelper (pkexec), nothing changes.
// - Started by root for a known user (sudo's SUDO_UID and SUDO_GID, pkexec's
//   PKEXEC_UID): forks the helper's server, which stays root and serves this
//   process over a socket pair until this process ends, then becomes that
//   user for good and returns the way to that server. The window then runs
//   as the user's own start runs it.
// - Started by root for itself: cuts the environment down to what names the
//   display and the locale, and accepts only the xcb and wayland platforms.
// A start it refuses (setuid, a platform or display setting that root must
// not follow, a user it cannot become) ends here with a message on standard
// error and status 1.
portio::KernelBackend::HelperStart LeaveRoot();
