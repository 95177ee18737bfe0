// pciview's side of pciview-helper: asks it for config files, and starts it through pkexec.
#pragma once

#include "kernel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace launch {

// The filesystem every descriptor from the helper must be on: sysfs.
constexpr unsigned long SysfsMagic = 0x62656572;

// A connection to a running pciview-helper.
class HelperConnection : public portio::ConfigOpener {
public:
    // Takes over `socket`, whose other end the helper serves. `process` is
    // the child that runs it (pkexec) and `errors` the read end of that
    // child's standard error; -1 where there is none (a test's own server).
    // `filesystem` is what fstatfs must say of every descriptor it sends:
    // sysfs, but for a test's server over a tree of its own.
    // `devices` is the folder whose config files it asks for: a descriptor
    // is taken only if it is the file this process finds at the same path.
    explicit HelperConnection(int socket, pid_t process = -1, int errors = -1,
                              unsigned long filesystem = SysfsMagic,
                              std::string devices = "/sys/bus/pci/devices");
    // Closing the socket ends the helper; its process is then waited for a
    // few seconds at most.
    ~HelperConnection() override;
    HelperConnection(const HelperConnection &) = delete;
    HelperConnection &operator=(const HelperConnection &) = delete;

    // One round trip: a read-only, close-on-exec descriptor of the function's
    // config file, or -errno: the helper's refusal (ENOENT: no such
    // function), or -EPIPE once the helper is gone, or broken: a reply that
    // is not one status with exactly the one descriptor it calls for, or a
    // descriptor that is not a read-only regular file on `filesystem`, or
    // not the very config file asked for (its device and inode), or no
    // reply within a few seconds once the first has come (that one may wait
    // on a password). A helper broken once stays gone.
    int openConfig(unsigned bus, unsigned device, unsigned function, uint32_t domain = 0) override;

    // Whether the helper has ended or broken: every read since gave all ones.
    bool gone() const override { return gone_; }

    // The helper's warning that it runs without Landlock, confined by
    // seccomp alone (one line, without its newline), once a reply has come;
    // empty where it said none.
    const std::string &warning() const override { return warning_; }

    // After -EPIPE: why the helper ended, in words for the user, with what to
    // do. pkexec's verdict when pkexec ran it.
    std::string whyGone() override;

private:
    // Waits for the socket to have something to read, keeping pkexec's
    // standard error drained meanwhile; false after `timeout` ms (-1: none).
    bool waitReadable(int timeout);
    // Reads what pkexec's standard error has now, or up to its end when
    // `toEnd`, for `timeout` ms at most.
    void drainErrors(bool toEnd, int timeout);
    // Reads one reply to a request for the config file at `config`; -EPIPE,
    // with broken_ set, on anything out of protocol.
    int receive(const std::string &config);
    // Ends the connection; the helper, if it still runs, sees end of file.
    void hangUp();

    int socket_;
    pid_t process_;
    int errors_;
    unsigned long filesystem_;
    std::string devices_;
    bool answered_ = false;   // a first reply has come, or its wait ended
    bool replied_ = false;    // a whole reply has come
    bool gone_ = false;
    bool stalled_ = false;    // no reply within ReplyTimeoutMs
    std::string broken_;      // what was wrong with the helper's reply
    std::string said_;        // the end of pkexec's standard error so far
    std::string warning_;
};

// The helper beside this program's own file when there is one (a build
// tree), else the installed one.
std::string helperPath();

// Where pkexec is, fixed when the program is built (PCIVIEW_PKEXEC, by
// default /usr/bin/pkexec) and never looked up on PATH, where anyone's
// program could stand in for it. The tests' own builds of the programs
// define it anew.
const char *pkexecPath();

// Starts helperPath() through pkexecPath(). polkit asks the user to
// authenticate (the desktop's agent, or pkexec itself in a terminal) while
// the first request waits for its reply. Throws AccessRefused when pkexec or
// the helper is not installed.
std::unique_ptr<HelperConnection> startHelper();

}  // namespace launch
