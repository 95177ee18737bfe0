// Fuzzing of pcitable's readers of outside text: the -s and -d selectors, the
// command line, lspci dumps (-F) and pci.ids.
//
// The first byte picks the reader, the rest is its input:
//   0  -s text: accepted only with fields in range, and read back the same from
//      the slot it names
//   1  -d text: fields in range
//   2  the command line, arguments separated by NUL bytes: a Table mode holds
//      exactly the three texts
//   3  an lspci dump: each function at most 4096 bytes from offset 00;
//      written out again as lspci text it reads back the same; the bridge
//      of each domain answers its bytes and all ones beyond; no message or
//      heading carries a control character raw
//   4  pci.ids: every name it gives stands on the input's own line for that ID
#include "check.h"

#include "dumptext.h"
#include "options.h"
#include "pciids.h"
#include "lspcidump.h"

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

// Text that a terminal shows as it is: UTF-8 without C0 or C1 controls, DEL
// or bidirectional overrides.
bool printable(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        const size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t code = c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        if (code <= 0x9F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
            return false;
        i += length;
    }
    return true;
}

void dump(const std::string &text)
{
    portio::LspciDump read;
    try {
        read = portio::readLspciDump(text);
    } catch (const portio::DumpError &e) {
        FUZZ_CHECK(printable(e.what()), "a rejection with a raw control character: %s", e.what());
        return;
    }
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const std::string &warning : read.warnings)
        FUZZ_CHECK(printable(warning), "a warning with a raw control character: %s", warning.c_str());
    std::string again;
    size_t partial = 0;
    for (const auto &[address, function] : read.functions) {
        FUZZ_CHECK(!function.bytes.empty() && function.bytes.size() <= 4096, "%zu bytes", function.bytes.size());
        FUZZ_CHECK(function.line >= 1 && size_t(function.line) <= lines, "heading at line %d", function.line);
        FUZZ_CHECK(printable(function.heading), "a heading with a raw control character: %s", function.heading.c_str());
        char heading[40];
        std::snprintf(heading, sizeof heading, "%04x:%02x:%02x.%x x\n", unsigned(address.domain), address.bus,
                      address.device, address.function);
        again += heading;
        for (size_t row = 0; row < function.bytes.size(); row += 16) {
            std::snprintf(heading, sizeof heading, row < 256 ? "%02zx:" : "%03zx:", row);
            again += heading;
            for (size_t i = row; i < std::min(row + 16, function.bytes.size()); ++i) {
                std::snprintf(heading, sizeof heading, " %02x", function.bytes[i]);
                again += heading;
            }
            again += "\n";
        }
        again += "\n";
        partial += function.bytes.size() % 16 != 0;

        const auto bridge = portio::bridgeOf(read, address.domain);
        const portio::ConfigImage &image = bridge->images().at({address.bus, address.device, address.function});
        for (size_t i = 0; i < 256; ++i)
            FUZZ_CHECK(image[i] == (i < function.bytes.size() ? function.bytes[i] : 0xFF), "image byte %02zx", i);
        uint32_t value = 0;
        const uint32_t ecam = uint32_t(address.bus) << 20 | uint32_t(address.device) << 15 |
                              uint32_t(address.function) << 12 | 0xFFC;
        FUZZ_CHECK(bridge->readEnhancedConfig(ecam, value) == (function.bytes.size() > 256), "extended space served");
    }
    const portio::LspciDump back = portio::readLspciDump(again);
    FUZZ_CHECK(back.functions.size() == read.functions.size(), "%zu functions read back as %zu",
               read.functions.size(), back.functions.size());
    FUZZ_CHECK(back.warnings.size() == partial, "%zu warnings on reading back", back.warnings.size());
    for (const auto &[address, function] : read.functions)
        FUZZ_CHECK(back.functions.count(address) && back.functions.at(address).bytes == function.bytes,
                   "%04x:%02x:%02x.%x read back otherwise", unsigned(address.domain), address.bus, address.device,
                   address.function);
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
