// pciview-helper's service: function requests in, config-file descriptors out.
#pragma once

#include <optional>
#include <string_view>

namespace helper {

struct Function {
    unsigned bus, device, function;
};

// The function a request line (without its newline) names, or nothing when
// it is not exactly "0000:BB:DD.F" with a device below 32 and a function below 8.
std::optional<Function> parseRequest(std::string_view line);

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

private:
    int reply(int socket, std::string_view line);

    int devices_;
};

}  // namespace helper
