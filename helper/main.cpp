// pciview-helper: hands pciview read-only PCI config files that only root may read whole.
//
// Started by pkexec with its standard input and output one end of a socket
// pair whose other end pciview holds. It takes no argument, reads no
// environment variable and opens nothing but the config files of the fixed
// devices folder below; it ends when pciview closes its end, or ends. Once it holds
// that folder it keeps one capability and a few system calls (confine.h).
#include "confine.h"
#include "server.h"

#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char *Devices = "/sys/bus/pci/devices";

bool isUnixStreamSocket(int fd)
{
    struct stat st;
    int domain = 0, type = 0;
    socklen_t size = sizeof domain;
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0)
        return false;
    size = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && domain == AF_UNIX && type == SOCK_STREAM;
}

}  // namespace

int main(int argc, char **)
{
    // The process that made the socket: pkexec ran in its child and became
    // this program, so it is also the parent.
    ucred client{};
    socklen_t size = sizeof client;
    if (argc > 1 || !isUnixStreamSocket(0) || getsockopt(0, SOL_SOCKET, SO_PEERCRED, &client, &size) != 0) {
        std::fprintf(stderr, "pciview-helper takes no arguments and is not for running by hand: pciview starts it "
                             "through pkexec, with its standard input a Unix stream socket.\n");
        return 2;
    }
    try {
        helper::endWithClient(client.pid, client.uid);
        helper::Server server(Devices);
        // From here on it only answers requests: nothing else it could be
        // talked into doing is left to it.
        helper::confine(server.devices(), helper::SysfsDevices);
        server.serve(0);
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "pciview-helper: %s\n", e.what());
        return 1;
    }
    return 0;
}
