// pciview's side of pciview-helper: asks it for config files, and starts it through pkexec.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace portio {

// A connection to a running pciview-helper.
class HelperConnection {
public:
    // Takes over `socket`, whose other end the helper serves. `process` is
    // the child that runs it (pkexec) and `errors` the read end of that
    // child's standard error; -1 where there is none (a test's own server).
    explicit HelperConnection(int socket, pid_t process = -1, int errors = -1);
    // Closing the socket ends the helper; its process is then waited for.
    ~HelperConnection();
    HelperConnection(const HelperConnection &) = delete;
    HelperConnection &operator=(const HelperConnection &) = delete;

    // One round trip: a read-only, close-on-exec descriptor of the function's
    // config file, or -errno: the helper's refusal (ENOENT: no such
    // function), or -EPIPE once the helper is gone.
    int openConfig(unsigned bus, unsigned device, unsigned function);

    // After -EPIPE: why the helper ended, in words for the user, with what to
    // do. pkexec's verdict when pkexec ran it.
    std::string whyGone();

private:
    int socket_;
    pid_t process_;
    int errors_;
};

// The helper beside this program's own file when there is one (a build
// tree), else the installed one.
std::string helperPath();

// Starts helperPath() through pkexec, found on PATH. polkit asks the user to
// authenticate (the desktop's agent, or pkexec itself in a terminal) while
// the first request waits for its reply. Throws AccessRefused when pkexec or
// the helper is not installed.
std::unique_ptr<HelperConnection> startHelper();

}  // namespace portio
