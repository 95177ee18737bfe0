// Shared test fixtures: the checked-in lspci dumps, a throw-away sysfs tree,
// a throw-away file and a small pci.ids.
#pragma once

#include "portio.h"
#include "simulated.h"

#include <string>

namespace fixture {

// The device images of tests/fixtures/NAME, an `lspci -xxx` capture.
std::map<portio::FunctionAddress, portio::ConfigImage> images(const std::string &name);

// A configuration image whose every byte tells its function and offset apart.
std::string image(unsigned bus, unsigned dev, unsigned fn);
// The sysfs entry name of a domain-0 function, "0000:BB:DD.F".
std::string name(unsigned bus, unsigned dev, unsigned fn);

// Binds the port operations to a backend for the object's lifetime; they
// float again afterwards, so no later test reads through a dead backend.
class BoundPorts {
public:
    explicit BoundPorts(portio::Backend &backend) { portio::bind(backend); }
    ~BoundPorts() { portio::unbind(); }
    BoundPorts(const BoundPorts &) = delete;
    BoundPorts &operator=(const BoundPorts &) = delete;
};

// A temporary directory laid out like /sys/bus/pci/devices, removed with the object.
class SysfsTree {
public:
    SysfsTree();
    ~SysfsTree();
    SysfsTree(const SysfsTree &) = delete;
    SysfsTree &operator=(const SysfsTree &) = delete;

    const std::string &path() const { return root_; }
    // Writes DDDD:BB:DD.F/config holding `bytes`.
    std::string addFunction(const std::string &name, const std::string &bytes);
    // Removes DDDD:BB:DD.F as the kernel removes a device: a descriptor still
    // open on its config file fails its reads from then on (here: the file
    // is emptied first).
    void removeFunction(const std::string &name);
    void addImages(const std::map<portio::FunctionAddress, portio::ConfigImage> &images);

private:
    std::string root_;
};

// A throw-away file, removed with the object; `path` is empty where it could not be written.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string &content);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
};

// A pci.ids of a few vendors, devices and classes, and a version line.
extern const char SmallIds[];

// What a shell command writes on standard output (lspci, as the oracle).
std::string commandOutput(const std::string &command);

}  // namespace fixture
