// pciview-helper's service: function requests in, config-file descriptors out.
#pragma once

#include <string_view>

namespace helper {

// Opens DEVICES/0000:BB:DD.F/config read-only for whoever asks on the socket,
// and nothing else: DEVICES is given once, here, and no request names a path.
class Server {
public:
    // Throws std::system_error when `devices` cannot be opened as a directory.
    explicit Server(const char *devices);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Answers the requests that come in on `socket`, in order, until the
    // other end closes it, a reply cannot be sent, or a line is too long to
    // be a request. Leaves the socket open.
    void serve(int socket);

    // The devices folder's descriptor, for confine().
    int devices() const { return devices_; }

private:
    // False when the reply could not be sent.
    bool reply(int socket, std::string_view line);

    int devices_;
};

}  // namespace helper
