// pcitable: PCI functions listed, dumped or shown as the viewer's table, with lspci's habits.
#include "changes.h"
#include "dumptext.h"
#include "jsontext.h"
#include "kernel.h"
#include "lspcidump.h"
#include "options.h"
#include "pci.h"
#include "records.h"
#include "registertable.h"
#include "RootStart.h"
#include "textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using pcitable::Listed;
using pcitable::Options;

// Exit statuses, as the manual page lists them.
enum Status { Done = 0, BadArgument = 1, Refused = 2, NotWritten = 3, NoMatch = 4, Vanished = 5, Differ = 6 };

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

// A dump's functions, every domain, and the simulated host bridge that
// answers mechanism #1 for each domain in turn.
class DumpSource {
public:
    explicit DumpSource(const std::string &text) : dump_(portio::readLspciDump(text)) {}
    const std::map<portio::DumpAddress, portio::DumpedFunction> &functions() const { return dump_.functions; }
    const std::vector<std::string> &warnings() const { return dump_.warnings; }
    // The bridge that holds `domain`'s functions; bound until the next call.
    portio::Backend &bridge(uint32_t domain)
    {
        if (!bridge_ || domain != bound_) {
            bridge_ = portio::bridgeOf(dump_, domain);
            bound_ = domain;
        }
        return *bridge_;
    }

private:
    portio::LspciDump dump_;
    std::unique_ptr<portio::Backend> bridge_;
    uint32_t bound_ = 0;
};

// The window's grid as text; with a dump, `shown` bytes of it were in the file.
void printTable(const viewer::RegisterTable &table, size_t shown)
{
    std::string out;
    for (int row = 0; row < viewer::RegisterTable::Size; ++row) {
        for (int col = 0; col < viewer::RegisterTable::Size; ++col) {
            std::string text = table.cell(col, row);
            if (row > 0 && col > 0 && size_t((row - 1) * 16 + col - 1) >= shown)
                text = "--";   // not in the dump: never a byte that was not read
            if (col > 0)
                out += ' ';
            out += text.empty() ? "  " : text;
        }
        out += '\n';
    }
    write(out);
}

// Only this machine's functions have one.
std::string sysfsEntry(const Listed &f)
{
    return std::string(portio::KernelBackend::DefaultDevices) + "/" + viewer::lowerHex(f.domain, 4) + ":" +
           f.fn.slot();
}

// What the kernel says of a function of this machine: where it placed its
// BARs, the driver bound and the modules that could bind (-k, -v), where it
// sits (-vmm). Nothing of this is configuration space; all of it is the
// user's to read.
// `modules` is loaded at the first function that needs it.
void addKernelFacts(Listed &f, const Options &o, std::unique_ptr<viewer::ModuleLookup> &modules)
{
    if (!o.kernel && !o.verbose)
        return;
    const bool withModules = o.kernel || !o.machine;   // -vmm names none without -k
    if (!modules && withModules) {
        modules = std::make_unique<viewer::ModuleLookup>();
        // As lspci, a machine without a module index lists no modules, and says so once.
        if (!modules->failure().empty())
            printError("no kernel modules shown: " + modules->failure());
    }
    f.kernel = viewer::readKernelFacts(sysfsEntry(f), withModules ? modules.get() : nullptr);
}

// The bytes of a function as the options need them, through the dword reader
// and, for -xxxx, -v and --json, the enhanced one.
// -vmm's block is identity alone: the decode of -v, -vv needs the extended capabilities.
bool wantsExtended(const Options &o)
{
    return o.hex >= 4 || (o.verbose && !o.machine && o.mode != Options::Mode::Tree) || o.mode == Options::Mode::Json ||
           o.compareFile || o.watchSeconds;
}

void readBytes(Listed &f, const Options &o, size_t limit)
{
    const viewer::ConfigBytes bytes = viewer::readFunctionDwords(f.fn.bus, f.fn.device, f.fn.function);
    f.bytes.assign(bytes.begin(), bytes.end());
    if (wantsExtended(o)) {
        const std::vector<uint8_t> extended = viewer::readExtendedSpace(f.fn.bus, f.fn.device, f.fn.function);
        if (extended.size() == 4096 - 256)
            f.bytes.insert(f.bytes.end(), extended.begin(), extended.end());
    }
    if (f.bytes.size() > limit)
        f.bytes.resize(limit);   // never more than the dump holds
    f.fn = viewer::functionFromBytes(f.fn.bus, f.fn.device, f.fn.function, bytes);
}

// Whether bus:device.function, which answered when its read began, still
// stands at its end: every read gave its bytes and its vendor ID reads as a
// function's. Checked once per read of a function; `kernel` is null for a
// dump, whose bytes cannot go. Says why not on standard error.
bool stillStands(portio::KernelBackend *kernel, uint8_t bus, uint8_t device, uint8_t function)
{
    if (!kernel)
        return true;
    std::string lost = kernel->takeLostRead();
    if (lost.empty() && (ReadConfigDword(bus, device, function, 0) & 0xFFFF) == 0xFFFF) {
        lost = viewer::lowerHex(bus, 2) + ":" + viewer::lowerHex(device, 2) + "." + viewer::lowerHex(function, 1) +
               " stopped answering while it was read: its vendor ID reads ffff at the end";
        kernel->takeLostRead();
    }
    if (lost.empty())
        return true;
    printError(lost + "; none of its bytes are shown, as they are not all its own (it was removed, reset or "
               "hot-unplugged; read it again)");
    return false;
}

// The function whose bytes a dump or a config file gives, named by its first
// 256 bytes; all ones stand for those it lacks.
viewer::PciFunction functionOf(uint8_t bus, uint8_t device, uint8_t function, const std::vector<uint8_t> &bytes)
{
    viewer::ConfigBytes header;
    header.fill(0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), header.size()), header.begin());
    return viewer::functionFromBytes(bus, device, function, header);
}

// Another domain's function as the kernel lists it, its bytes not yet read.
Listed listedOf(const portio::SysfsFunction &other)
{
    Listed f;
    f.domain = other.domain;
    f.fn.bus = other.bus, f.fn.device = other.device, f.fn.function = other.function;
    return f;
}

// A function of a domain mechanism #1 cannot reach, read whole from the
// kernel's config file; false where it could not be read.
bool readOtherDomain(Listed &f, const Options &o, portio::KernelBackend &kernel)
{
    f.bytes = kernel.readConfigFile({f.domain, f.fn.bus, f.fn.device, f.fn.function});
    if (f.bytes.size() < 64)
        return false;
    if (!wantsExtended(o) && f.bytes.size() > 256)
        f.bytes.resize(256);
    f.fn = functionOf(f.fn.bus, f.fn.device, f.fn.function, f.bytes);
    return true;
}

// The functions of domain 0 that mechanism #1 finds: the one slot -s names,
// probed alone, or, for the tree or any other selection, a scan of every bus.
std::vector<viewer::PciFunction> mechanism1Functions(const Options &o, bool tree)
{
    if (o.slot && o.slot->domain > 0 && !tree)
        return {};   // another domain's function: mechanism #1 has nothing of it to probe
    if (o.slot && o.slot->single() && !tree) {
        viewer::PciFunction fn;
        if (viewer::probeListed(uint8_t(o.slot->bus), uint8_t(o.slot->device), uint8_t(o.slot->function), fn))
            return {fn};
        return {};
    }
    return viewer::scanBus();
}

bool selected(const Options &o, const Listed &f)
{
    return (!o.slot || o.slot->matches(f.fn, f.domain)) && (!o.ids || o.ids->matches(f.fn));
}

}  // namespace

int main(int argc, char **argv)
{
    // Under sudo, from here on the invoking user's rights read -F's file.
    const portio::KernelBackend::HelperStart helper = LeaveRoot(Front::Pcitable);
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
    std::unique_ptr<DumpSource> dump;
    std::unique_ptr<portio::Backend> backend;
    portio::KernelBackend *kernel = nullptr;
    if (o.dumpFile) {
        try {
            dump = std::make_unique<DumpSource>(readDumpFile(*o.dumpFile));
        } catch (const portio::DumpError &e) {
            printError(*o.dumpFile + ": " + e.what());
            return BadArgument;
        }
        printError("reading " + *o.dumpFile + ", an lspci dump, not this machine's hardware");
        for (const std::string &warning : dump->warnings())
            printError(*o.dumpFile + ": " + warning);
    } else {
        try {
            // Where this user's own reads are cut short, pciview-helper reads through
            // pkexec and polkit, which ask for an administrator's password.
            auto own = std::make_unique<portio::KernelBackend>(portio::KernelBackend::DefaultDevices, helper);
            kernel = own.get();
            backend = std::move(own);
            // Said once, for this run: the user may want to know the helper's
            // files are limited by system call only.
            if (!kernel->helperWarning().empty())
                std::fprintf(stderr, "%s\n", kernel->helperWarning().c_str());
        } catch (const portio::AccessRefused &e) {
            printError(e.what());
            return Refused;
        }
        portio::bind(*backend);
    }
    // A helper that ended or broke mid-run leaves reads of all ones: those
    // are no bytes of the hardware, and must not be printed as if they were.
    auto helperLost = [&] {
        const std::string why = kernel ? kernel->helperFailure() : std::string();
        if (!why.empty())
            printError(why);
        return !why.empty();
    };

    if (o.mode == Options::Mode::Table) {
        if (dump)
            portio::bind(dump->bridge(0));
        viewer::RegisterTable table;
        table.writeLabels();
        if (kernel)
            kernel->takeLostRead();
        table.refresh(std::string_view(o.numbers[0]), std::string_view(o.numbers[1]), std::string_view(o.numbers[2]));
        if (helperLost())
            return Refused;
        // A function that was not there reads all ones, as the window shows
        // it; one that answered first and then stopped is no table at all.
        const viewer::PciFunction fn = table.shownFunction();
        const bool answered = table.bytes()[0] != 0xFF || table.bytes()[1] != 0xFF;
        if (answered && !stillStands(kernel, fn.bus, fn.device, fn.function))
            return Vanished;
        size_t shown = 256;
        if (dump) {
            const auto it = dump->functions().find({0, fn.bus, fn.device, fn.function});
            if (it != dump->functions().end())
                shown = std::min<size_t>(it->second.bytes.size(), 256);
        }
        printTable(table, shown);
        // A table that never reached its reader (a full disk, a closed output) is
        // no success: a script would take the missing lines for the answer.
        return finishOutput("table");
    }

    if (o.watchSeconds) {
        const viewer::PciIds ids = viewer::PciIds::load(o.idsFile ? *o.idsFile : std::string(viewer::PciIds::SystemPath));
        // Each tick reads as a plain read does: the scan (or the one slot
        // asked for), then the bytes of each selected function, in every
        // domain. A function that no longer answers is gone, not a change to
        // all ones.
        auto readAll = [&](std::vector<viewer::FunctionRead> &now) {
            for (const viewer::PciFunction &fn : mechanism1Functions(o, false)) {
                Listed f;
                f.fn = fn;
                if (!selected(o, f))
                    continue;
                if (kernel)
                    kernel->takeLostRead();   // what the scan met is the scan's
                readBytes(f, o, SIZE_MAX);
                // A function whose reads stopped part way is gone, as one
                // that no longer answers at all: its bytes are not all its own.
                const bool lost = kernel && !kernel->takeLostRead().empty();
                if (lost || f.fn.vendorId == 0xFFFF || f.fn.vendorId == 0)
                    continue;
                now.push_back(pcitable::readOf(f));
            }
            // The other domains, each read whole from its config file; one
            // that can no longer be read is gone.
            for (const portio::SysfsFunction &other : portio::otherDomainFunctions(portio::KernelBackend::DefaultDevices)) {
                Listed f = listedOf(other);
                if (!kernel || (o.slot && !o.slot->matches(f.fn, f.domain)))
                    continue;
                if (!readOtherDomain(f, o, *kernel) || !selected(o, f) || f.fn.vendorId == 0xFFFF || f.fn.vendorId == 0)
                    continue;
                now.push_back(pcitable::readOf(f));
            }
            return !helperLost();
        };
        // Each change reaches its reader as it is seen, not when a buffer fills.
        bool notWritten = false;
        auto emit = [&](const std::string &text) {
            write(text);
            notWritten = std::fflush(stdout) != 0 || std::ferror(stdout);
            return !notWritten;
        };
        if (!pcitable::watch(*o.watchSeconds, readAll, ids, o.mode == Options::Mode::Json, o.domains > 0, emit))
            return notWritten ? finishOutput("changes") : Refused;
        return finishOutput("changes");
    }

    // The functions: every one the dump holds, or those the bus scan finds.
    const bool tree = o.mode == Options::Mode::Tree;
    const bool needBytes =
        o.hex || o.verbose || o.machine || o.kernel || tree || o.mode == Options::Mode::Json || o.compareFile;
    std::vector<Listed> all;
    std::vector<bool> wanted;
    bool otherDomainListed = false;   // lspci then writes every slot's domain, selected or not
    if (dump) {
        // Every copy of each function, with the bytes as posted: a gap stays
        // a gap, never bytes read through a bridge that answers all ones.
        for (const auto &[address, first] : dump->functions()) {
            auto add = [&, at = address](const portio::DumpedFunction &dumped) {
                Listed f;
                f.domain = at.domain;
                f.dumped = true;
                f.bytes = dumped.bytes;
                f.posted = dumped.posted;
                f.fn = functionOf(at.bus, at.device, at.function, dumped.bytes);
                all.push_back(std::move(f));
            };
            add(first);
            for (const portio::DumpedFunction &copy : first.again)
                add(copy);
        }
    } else {
        for (const viewer::PciFunction &fn : mechanism1Functions(o, tree)) {
            Listed f;
            f.fn = fn;
            all.push_back(f);
        }
        // The other domains, from the kernel's list: their bytes are read now,
        // for their names (a selector may need them as well).
        for (const portio::SysfsFunction &other : portio::otherDomainFunctions(portio::KernelBackend::DefaultDevices)) {
            Listed f = listedOf(other);
            otherDomainListed = true;
            if (o.slot && !tree && !o.slot->matches(f.fn, f.domain))
                continue;
            if (readOtherDomain(f, o, *kernel))
                all.push_back(f);
            else if (!helperLost())
                printError(pcitable::slotText(f, true) + ": its configuration space cannot be read");
        }
    }
    if (helperLost())
        return Refused;
    for (const Listed &f : all)
        wanted.push_back(selected(o, f));
    const size_t matches = size_t(std::count(wanted.begin(), wanted.end(), true));
    if (matches == 0 && (o.slot || o.ids) && !o.compareFile) {
        std::string what = o.slot ? "-s " + o.slotText : "";
        if (o.ids)
            what += (what.empty() ? "-d " : " -d ") + o.idText;
        printError("no function matches " + what);
        if (o.mode == Options::Mode::Json)
            write("[]\n");
        else if (tree)
            write("-\n");   // lspci's tree of nothing: the host bridge's stub
        return finishOutput("output") == Done ? NoMatch : NotWritten;
    }
    const viewer::PciIds ids = viewer::PciIds::load(o.idsFile ? *o.idsFile : std::string(viewer::PciIds::SystemPath));
    if (o.idsFile && !ids.loaded())
        printError("-i " + *o.idsFile + ": no names read from it (" + ids.problem() + "); IDs shown as numbers");
    // lspci writes the domain where asked, or where any function is outside domain 0000.
    const bool withDomain = o.domains > 0 || otherDomainListed || std::any_of(all.begin(), all.end(), [](const Listed &f) { return f.domain != 0; });

    bool vanished = false;
    if (!dump && needBytes) {
        std::unique_ptr<viewer::ModuleLookup> modules;
        for (size_t i = 0; i < all.size(); ++i) {
            if (!wanted[i] && !tree)
                continue;
            const viewer::PciFunction listed = all[i].fn;
            // Other domains were read whole from their files when listed.
            const bool mechanism1 = all[i].domain == 0;
            if (mechanism1) {
                kernel->takeLostRead();   // what the scan met is the scan's
                readBytes(all[i], o, SIZE_MAX);
            }
            addKernelFacts(all[i], o, modules);
            if (helperLost()) {
                finishOutput("output");
                return Refused;
            }
            if (mechanism1 && !stillStands(kernel, listed.bus, listed.device, listed.function)) {
                // Left out, as a function gone before the scan would be.
                all.erase(all.begin() + ptrdiff_t(i));
                wanted.erase(wanted.begin() + ptrdiff_t(i));
                --i;
                vanished = true;
            }
        }
    }
    // A function gone while it was read makes the status, once the rest is out.
    auto finish = [&] {
        const int written = finishOutput("output");
        return written == Done && vanished ? int(Vanished) : written;
    };
    if (tree) {
        write(pcitable::treeText(all, wanted, o, ids));
        return finish();
    }
    if (o.compareFile) {
        // The old side: the file's functions, limited by -s and -d as the new side is.
        std::vector<viewer::FunctionRead> before, after;
        try {
            DumpSource old(readDumpFile(*o.compareFile));
            for (const std::string &warning : old.warnings())
                printError(*o.compareFile + ": " + warning);
            // Each function's first copy: a mail's "before", where the new
            // side's last copy is its "after".
            for (const auto &[address, dumped] : old.functions()) {
                Listed f;
                f.domain = address.domain;
                f.bytes = dumped.bytes;
                f.fn = functionOf(address.bus, address.device, address.function, dumped.bytes);
                if (selected(o, f))
                    before.push_back(pcitable::readOf(f));
            }
        } catch (const portio::DumpError &e) {
            printError("--compare " + *o.compareFile + ": " + e.what());
            return BadArgument;
        }
        for (size_t i = 0; i < all.size(); ++i)
            if (wanted[i])
                after.push_back(pcitable::readOf(all[i]));
        const std::vector<viewer::ReadChange> changes = viewer::compareReads(before, after);
        write(o.mode == Options::Mode::Json ? pcitable::compareJson(changes, ids)
                                            : pcitable::compareText(changes, ids, withDomain));
        const int written = finishOutput("changes");
        return written != Done ? written : changes.empty() ? Done : Differ;
    }
    if (o.mode == Options::Mode::Json)
        write("[");
    bool first = true;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!wanted[i])
            continue;
        if (o.mode == Options::Mode::Json)
            write((first ? "\n" : ",\n") + pcitable::jsonObject(all[i], ids, o.dumpFile, o.verbose > 0));
        else
            write(pcitable::recordText(all[i], o, ids, withDomain));
        first = false;
    }
    if (o.mode == Options::Mode::Json)
        write(first ? "]\n" : "\n]\n");
    return finish();
}
