// Shrinks what a root process serving config files can do, once it holds its devices folder.
#pragma once

#include "protocol.h"

#include <sys/types.h>

namespace helper {

// Ends this process with SIGKILL when `client`, its parent, ends: stopped
// (a terminal's Ctrl-Z stops a whole job, root's helper with it) or not, a
// helper must not outlive the one process it serves. `clientUser` is the
// user the client runs as: the kernel sends the parent-death signal only
// where the dying parent may signal this process, so the real user id
// becomes the client's, as a set-user-ID program's is its caller's; the
// effective, saved and file-system ids stay root's. Throws
// std::system_error where that fails; ends the process at once where the
// client has already ended.
void endWithClient(pid_t client, uid_t clientUser);

// Where the config files of /sys/bus/pci/devices really are: its entries
// are links into this folder.
constexpr const char *SysfsDevices = "/sys/devices";

// The layers in place once confine() returns.
enum class Confinement { LandlockAndSeccomp, SeccompOnly };

// For a process running as root that has opened its devices folder as
// `devices` and from now on only serves requests (helper::Server::serve) and
// exits. `readable` is the folder where the config files below `devices`
// resolve (SysfsDevices). Afterwards:
// - of all capabilities only CAP_SYS_ADMIN is left, permitted and effective
//   (the kernel checks it when a config file is opened, and the file keeps
//   the opener's rights); none inheritable or ambient, and the bounding set
//   holds nothing else, so no later execve could bring any back. A process
//   that had no CAP_SYS_ADMIN keeps none, and serves what it can open;
// - no_new_privs is set;
// - Landlock lets it open files beneath `readable` for reading and nothing
//   else anywhere, whatever path or folder descriptor an open names. Where
//   the kernel has no Landlock this layer is missing: confine() then says
//   so on standard error (SeccompOnlyWarning) and returns SeccompOnly;
// - at most a few descriptors can be open (RLIMIT_NOFILE), so whatever is
//   already open above that limit must have been closed before;
// - a seccomp filter kills the whole process on any system call but those
//   the server and the exit make: read, sendmsg, close, openat read-only
//   below `devices`, and the C library's memory management. Builds with
//   AddressSanitizer also let through what its run-time needs.
// Throws std::system_error when any step fails: the caller must then not serve.
Confinement confine(int devices, const char *readable);


}  // namespace helper
