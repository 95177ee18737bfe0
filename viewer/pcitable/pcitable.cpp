// pcitable: PCI functions listed, dumped or shown as the viewer's table, with lspci's habits.
#include "dumptext.h"
#include "jsontext.h"
#include "kernel.h"
#include "lspcidump.h"
#include "options.h"
#include "pci.h"
#include "registertable.h"
#include "textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exit statuses, as the manual page lists them.
enum Status { Done = 0, BadArgument = 1, Refused = 2, NotWritten = 3, NoMatch = 4 };

// lspci -xxxx of a few hundred functions is some megabytes; /dev/zero or a
// disk image named by mistake is not read to its end.
constexpr size_t MaxDumpBytes = 16u << 20;

void printError(const std::string &message)
{
    const std::string text = "pcitable: " + message + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// stdout's data reached its reader, or the status and message that say it did not.
int finishOutput(const char *what)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pcitable: cannot write the %s: %s\n", what, errno ? std::strerror(errno) : "output error");
        return NotWritten;
    }
    return Done;
}

void write(const std::string &text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The text of FILE; a pipe (-F <(...)) reads as well as a file. Throws DumpError.
std::string readDumpFile(const std::string &path)
{
    std::string text;
    try {
        text = viewer::readTextFile(path, MaxDumpBytes);
    } catch (const viewer::FileTooLarge &e) {
        throw portio::DumpError(std::string(e.what()) + ", which no lspci dump of one machine is");
    } catch (const std::runtime_error &e) {
        throw portio::DumpError(e.what());
    }
    if (text.empty())
        throw portio::DumpError("empty: no function in it");
    return text;
}

// The window's grid as text; with a dump, `shown` bytes of it were in the file.
void printTable(const viewer::RegisterTable &table, unsigned shown)
{
    std::string out;
    for (int row = 0; row < viewer::RegisterTable::Size; ++row) {
        for (int col = 0; col < viewer::RegisterTable::Size; ++col) {
            std::string text = table.cell(col, row);
            if (row > 0 && col > 0 && unsigned((row - 1) * 16 + col - 1) >= shown)
                text = "--";   // not in the dump: never a byte that was not read
            if (col > 0)
                out += ' ';
            out += text.empty() ? "  " : text;
        }
        out += '\n';
    }
    write(out);
}

// The functions the selectors name, found as the window's device list finds them.
std::vector<viewer::PciFunction> selectFunctions(const pcitable::Options &o)
{
    std::vector<viewer::PciFunction> found;
    if (o.slot && o.slot->single()) {
        // One function: probed alone, not by a scan of every bus.
        viewer::PciFunction fn;
        if (viewer::probeListed(uint8_t(o.slot->bus), uint8_t(o.slot->device), uint8_t(o.slot->function), fn))
            found.push_back(fn);
    } else {
        found = viewer::scanBus();
    }
    std::vector<viewer::PciFunction> selected;
    for (const viewer::PciFunction &fn : found)
        if ((!o.slot || o.slot->matches(fn)) && (!o.ids || o.ids->matches(fn)))
            selected.push_back(fn);
    return selected;
}

}  // namespace

int main(int argc, char **argv)
{
    using pcitable::Options;
    Options o;
    try {
        o = pcitable::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const pcitable::UsageError &e) {
        printError(std::string(e.what()) + "\nTry 'pcitable --help'.");
        return BadArgument;
    }
    if (o.mode == Options::Mode::Help || o.mode == Options::Mode::Version) {
        write(o.mode == Options::Mode::Help ? pcitable::usageText() : std::string("pcitable ") + PCIVIEW_VERSION + "\n");
        return finishOutput(o.mode == Options::Mode::Help ? "help" : "version");
    }
    // Every argument is checked before a byte is read: a typing error must
    // not cost a password prompt.
    if (o.mode == Options::Mode::Table) {
        for (const std::string &text : o.numbers)
            if (!viewer::parseInteger(std::string_view(text))) {
                std::string message = viewer::errorDisplayText(viewer::invalidIntegerMessage(std::string_view(text))) + "\n";
                std::fwrite(message.data(), 1, message.size(), stderr);
                return BadArgument;
            }
    }
    portio::LspciDump dumped;
    std::unique_ptr<portio::Backend> backend;
    portio::KernelBackend *kernel = nullptr;
    if (o.dumpFile) {
        try {
            dumped = portio::readLspciDump(readDumpFile(*o.dumpFile));
        } catch (const portio::DumpError &e) {
            printError(*o.dumpFile + ": " + e.what());
            return BadArgument;
        }
        for (const std::string &warning : dumped.warnings)
            printError(*o.dumpFile + ": " + warning);
        backend = portio::bridgeOf(dumped, 0);
        printError("reading " + *o.dumpFile + ", an lspci dump, not this machine's hardware");
    } else {
        try {
            // Where this user's own reads are cut short, pciview-helper reads through
            // pkexec and polkit, which ask for an administrator's password.
            auto own = std::make_unique<portio::KernelBackend>(portio::KernelBackend::DefaultDevices, portio::startHelper);
            kernel = own.get();
            backend = std::move(own);
        } catch (const portio::AccessRefused &e) {
            printError(e.what());
            return Refused;
        }
    }
    portio::bind(*backend);
    // A helper that ended or broke mid-run leaves reads of all ones: those
    // are no bytes of the hardware, and must not be printed as if they were.
    auto helperLost = [&] {
        const std::string why = kernel ? kernel->helperFailure() : std::string();
        if (!why.empty())
            printError(why);
        return !why.empty();
    };
    // Of a function in the dump, the bytes it holds; all 256 from the hardware.
    auto shownBytes = [&](const viewer::PciFunction &fn) {
        if (!o.dumpFile)
            return 256u;
        auto it = dumped.functions.find({0, fn.bus, fn.device, fn.function});
        return it == dumped.functions.end() ? 256u : unsigned(std::min<size_t>(it->second.bytes.size(), 256));
    };

    if (o.mode == Options::Mode::Table) {
        viewer::RegisterTable table;
        table.writeLabels();
        table.refresh(std::string_view(o.numbers[0]), std::string_view(o.numbers[1]), std::string_view(o.numbers[2]));
        if (helperLost())
            return Refused;
        printTable(table, shownBytes(table.shownFunction()));
        // A table that never reached its reader (a full disk, a closed output) is
        // no success: a script would take the missing lines for the answer.
        return finishOutput("table");
    }

    const std::vector<viewer::PciFunction> functions = selectFunctions(o);
    if (helperLost())
        return Refused;
    if (functions.empty() && (o.slot || o.ids)) {
        std::string what = o.slot ? "-s " + o.slotText : "";
        if (o.ids)
            what += (what.empty() ? "-d " : " -d ") + o.idText;
        printError("no function matches " + what);
        if (o.mode == Options::Mode::Json)
            write("[]\n");
        return finishOutput("output") == Done ? NoMatch : NotWritten;
    }
    const viewer::PciIds ids = viewer::PciIds::load(viewer::PciIds::SystemPath);
    if (o.mode == Options::Mode::Json)
        write("[");
    bool first = true;
    for (const viewer::PciFunction &listed : functions) {
        if (o.mode == Options::Mode::List) {
            write(viewer::listLine(listed, ids) + "\n");
            continue;
        }
        const viewer::ConfigBytes bytes = viewer::readFunctionDwords(listed.bus, listed.device, listed.function);
        if (helperLost()) {
            finishOutput("output");
            return Refused;
        }
        const viewer::PciFunction fn = viewer::functionFromBytes(listed.bus, listed.device, listed.function, bytes);
        const unsigned shown = shownBytes(fn);
        if (o.mode == Options::Mode::Dump) {
            // As lspci -F prints a dump: the rows it holds, and no more.
            write(viewer::headingLine(fn, ids) + "\n" + viewer::hexLines(bytes).substr(0, shown / 16 * 52) + "\n");
        } else {
            write((first ? "\n" : ",\n") + pcitable::jsonObject(fn, bytes, shown, ids, o.dumpFile));
        }
        first = false;
    }
    if (o.mode == Options::Mode::Json)
        write(first ? "]\n" : "\n]\n");
    return finishOutput("output");
}
