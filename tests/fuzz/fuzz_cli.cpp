// Fuzzing of pcitable's readers of outside text: the -s and -d selectors, the
// command line, lspci dumps (-F) and pci.ids.
//
// The first byte picks the reader, the rest is its input:
//   0  -s text: accepted only with fields in range, and read back the same from
//      the slot it names
//   1  -d text: fields in range
//   2  the command line, arguments separated by NUL bytes: a Table mode holds
//      exactly the three texts
//   3  an lspci dump: accepted only as rows of 16 from offset 00, all ones
//      beyond them; written out again as lspci -xxx text it reads back the
//      same; a rejection names a line of the input
//   4  pci.ids: every name it gives stands on the input's own line for that ID
#include "check.h"

#include "dumptext.h"
#include "options.h"
#include "pciids.h"
#include "simulated.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void slot(const std::string &text)
{
    pcitable::SlotSelector s;
    try {
        s = pcitable::SlotSelector::parse(text);
    } catch (const pcitable::SelectorError &) {
        return;
    }
    FUZZ_CHECK(s.bus >= -1 && s.bus <= 0xFF && s.device >= -1 && s.device <= 0x1F && s.function >= -1 && s.function <= 7,
               "-s '%s' read as %d:%d.%d", text.c_str(), s.bus, s.device, s.function);
    auto part = [](int v) {
        char t[16];
        std::snprintf(t, sizeof t, "%x", unsigned(v));
        return v < 0 ? std::string("*") : std::string(t);
    };
    const std::string canonical = part(s.bus) + ":" + part(s.device) + "." + part(s.function);
    const pcitable::SlotSelector back = pcitable::SlotSelector::parse(canonical);
    FUZZ_CHECK(back.bus == s.bus && back.device == s.device && back.function == s.function,
               "-s '%s' and '%s' differ", text.c_str(), canonical.c_str());
}

void ids(const std::string &text)
{
    try {
        const pcitable::IdSelector s = pcitable::IdSelector::parse(text);
        FUZZ_CHECK(s.vendor >= -1 && s.vendor <= 0xFFFF && s.device >= -1 && s.device <= 0xFFFF &&
                       s.classCode >= -1 && s.classCode <= 0xFFFF && s.progIf >= -1 && s.progIf <= 0xFF,
                   "-d '%s' out of range", text.c_str());
    } catch (const pcitable::SelectorError &) {
    }
}

void commandLine(const std::string &text)
{
    std::vector<std::string> args;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\0', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    try {
        const pcitable::Options o = pcitable::parseCommandLine(args);
        if (o.mode == pcitable::Options::Mode::Table)
            for (const std::string &number : o.numbers)
                FUZZ_CHECK(std::find(args.begin(), args.end(), number) != args.end(), "a number no argument gave");
    } catch (const pcitable::UsageError &) {
    }
}

void dump(const std::string &text)
{
    std::map<portio::FunctionAddress, portio::DumpedFunction> functions;
    try {
        functions = portio::readLspciDump(text);
    } catch (const portio::DumpError &e) {
        int line = 0;
        FUZZ_CHECK(std::sscanf(e.what(), "line %d:", &line) == 1 && line >= 1 &&
                       size_t(line) <= size_t(std::count(text.begin(), text.end(), '\n')) + 1,
                   "a rejection that names no line of the input: %s", e.what());
        return;
    }
    std::string again;
    for (const auto &[address, function] : functions) {
        FUZZ_CHECK(function.shown >= 16 && function.shown <= 256 && function.shown % 16 == 0, "shown %u", function.shown);
        for (unsigned i = function.shown; i < 256; ++i)
            FUZZ_CHECK(function.bytes[i] == 0xFF, "byte %02x beyond the dump is %02x", i, function.bytes[i]);
        char heading[32];
        std::snprintf(heading, sizeof heading, "%02x:%02x.%x x\n", address.bus, address.device, address.function);
        again += heading + viewer::hexLines(function.bytes).substr(0, function.shown / 16 * 52) + "\n";
    }
    const auto back = portio::readLspciDump(again);
    FUZZ_CHECK(back.size() == functions.size(), "%zu functions read back as %zu", functions.size(), back.size());
    for (const auto &[address, function] : functions)
        FUZZ_CHECK(back.at(address).bytes == function.bytes && back.at(address).shown == function.shown,
                   "%02x:%02x.%x read back otherwise", address.bus, address.device, address.function);
}

// The ID at the start of `line` and the name after its two spaces, or -1.
long entry(const std::string &line, std::string &name)
{
    if (line.size() < 7 || line.compare(4, 2, "  ") != 0)
        return -1;
    long id = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = line[size_t(i)];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return -1;
        id = id << 4 | d;
    }
    name = line.substr(6);
    return id;
}

void database(const std::string &text)
{
    // What the text says, line by line: vendors, and devices under the
    // vendor line right above their block.
    std::set<std::pair<long, std::string>> vendors;
    std::set<std::tuple<long, long, std::string>> devices;
    long vendor = -1;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start), name;
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 2, "\t\t") == 0)
            continue;
        if (line[0] == '\t') {
            const long device = entry(line.substr(1), name);
            if (vendor >= 0 && device >= 0)
                devices.emplace(vendor, device, name);
            continue;
        }
        vendor = entry(line, name);
        if (vendor >= 0)
            vendors.emplace(vendor, name);
    }

    const int fd = memfd_create("pci.ids", 0);
    if (fd < 0)
        return;
    if (write(fd, text.data(), text.size()) == ssize_t(text.size())) {
        const viewer::PciIds ids = viewer::PciIds::load("/proc/self/fd/" + std::to_string(fd));
        std::set<long> tried = {0x0000, 0x1af4, 0x8086, 0xffff};
        for (const auto &v : vendors)
            tried.insert(v.first);
        for (long id : tried) {
            const std::string name = ids.vendorName(uint16_t(id));
            FUZZ_CHECK(name.empty() || vendors.count({id, name}), "vendor %04lx named '%s'", id, name.c_str());
        }
        for (const auto &[v, d, n] : devices) {
            (void)n;
            const std::string name = ids.deviceName(uint16_t(v), uint16_t(d));
            FUZZ_CHECK(name.empty() || devices.count({v, d, name}), "device %04lx:%04lx named '%s'", v, d, name.c_str());
        }
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0: slot(text); break;
    case 1: ids(text); break;
    case 2: commandLine(text); break;
    case 3: dump(text); break;
    default: database(text); break;
    }
    return 0;
}
