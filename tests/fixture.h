// Shared test fixtures: the checked-in lspci dumps and a throw-away sysfs tree.
#pragma once

#include "simulated.h"

#include <string>

namespace fixture {

// The device images of tests/fixtures/NAME, an `lspci -xxx` capture.
std::map<portio::FunctionAddress, portio::ConfigImage> images(const std::string &name);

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
    void addImages(const std::map<portio::FunctionAddress, portio::ConfigImage> &images);

private:
    std::string root_;
};

}  // namespace fixture
