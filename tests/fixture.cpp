// Shared test fixtures: the checked-in lspci dumps, a throw-away sysfs tree,
// a throw-away file and a small pci.ids.
#include "fixture.h"

#include "kernel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fixture {

std::map<portio::FunctionAddress, portio::ConfigImage> images(const std::string &name)
{
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    std::stringstream text;
    text << in.rdbuf();
    return portio::parseLspciDump(text.str());
}

SysfsTree::SysfsTree()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pciview-sysfs-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

SysfsTree::~SysfsTree() { std::filesystem::remove_all(root_); }

std::string SysfsTree::addFunction(const std::string &name, const std::string &bytes)
{
    std::filesystem::create_directories(root_ + "/" + name);
    std::string config = root_ + "/" + name + "/config";
    std::ofstream(config, std::ios::binary) << bytes;
    return config;
}

void SysfsTree::removeFunction(const std::string &name)
{
    std::filesystem::resize_file(root_ + "/" + name + "/config", 0);
    std::filesystem::remove_all(root_ + "/" + name);
}

void SysfsTree::addImages(const std::map<portio::FunctionAddress, portio::ConfigImage> &images)
{
    for (const auto &[fn, image] : images) {
        addFunction(portio::sysfsFunctionName(fn.bus, fn.device, fn.function), std::string(image.begin(), image.end()));
    }
}

std::string image(unsigned bus, unsigned dev, unsigned fn)
{
    std::string bytes(256, '\0');
    for (unsigned i = 0; i < 256; ++i)
        bytes[i] = char(i * 31 + bus * 7 + dev * 3 + fn + 1);
    return bytes;
}

std::string name(unsigned bus, unsigned dev, unsigned fn) { return portio::sysfsFunctionName(bus, dev, fn); }

TempFile::TempFile(const std::string &content)
{
    char pattern[] = "/tmp/pciview-core-XXXXXX";
    const int fd = mkstemp(pattern);
    path = pattern;
    if (fd >= 0) {
        if (write(fd, content.data(), content.size()) != ssize_t(content.size()))
            path.clear();
        close(fd);
    }
}

TempFile::~TempFile() { unlink(path.c_str()); }

const char SmallIds[] =
    "# Version: 2099.01.01\n"
    "1af4  Red Hat, Inc.\n"
    "\t1041  Virtio 1.0 network device\n"
    "\t\t1af4 1100  QEMU Virtual Machine\n"
    "8086  Intel Corporation\n"
    "C 02  Network controller\n"
    "\t00  Ethernet controller\n"
    "\t\t00  prog-if\n"
    "C 12  Processing accelerators\n";

std::string commandOutput(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace fixture
