// Reading pcitable's command line, all of it before any configuration byte is read.
#include "options.h"

#include "conversion.h"

#include <algorithm>

namespace pcitable {

namespace {

bool isOption(const std::string &arg)
{
    static const char *const known[] = {"-s", "-d", "-F", "-l", "-x", "-xx", "-xxx", "--json", "--help", "-h", "--version", "--"};
    return std::any_of(std::begin(known), std::end(known), [&](const char *k) { return arg == k; });
}

}  // namespace

Options parseCommandLine(const std::vector<std::string> &args)
{
    Options o;
    for (const std::string &arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            o.mode = arg == "--version" ? Options::Mode::Version : Options::Mode::Help;
            return o;
        }
    }
    if (args.size() == 3 && std::none_of(args.begin(), args.end(), isOption)) {
        o.mode = Options::Mode::Table;
        std::copy(args.begin(), args.end(), o.numbers.begin());
        return o;
    }

    std::vector<std::string> positional;
    std::string format;   // the option that chose the mode, for messages
    auto setFormat = [&](const std::string &arg, Options::Mode mode) {
        if (!format.empty())
            throw UsageError(format == arg || (format.rfind("-x", 0) == 0 && arg.rfind("-x", 0) == 0)
                                 ? "option " + arg + " given twice"
                                 : "options " + format + " and " + arg + " exclude each other");
        format = arg;
        o.mode = mode;
    };
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-s" || arg == "-d" || arg == "-F") {
            if (i + 1 == args.size())
                throw UsageError("option " + arg + " needs a value: " +
                                 (arg == "-s" ? "[[DDDD:]BB:]DD[.F]" : arg == "-d" ? "[VVVV]:[DDDD][:CCCC]" : "FILE"));
            const std::string &value = args[++i];
            const bool again = arg == "-s" ? o.slot.has_value() : arg == "-d" ? o.ids.has_value() : o.dumpFile.has_value();
            if (again)
                throw UsageError("option " + arg + " given twice");
            try {
                if (arg == "-s") {
                    o.slot = SlotSelector::parse(value);
                    o.slotText = value;
                } else if (arg == "-d") {
                    o.ids = IdSelector::parse(value);
                    o.idText = value;
                } else {
                    o.dumpFile = value;
                }
            } catch (const SelectorError &e) {
                throw UsageError(arg + " " + value + ": " + e.what());
            }
        } else if (arg == "-l") {
            setFormat(arg, Options::Mode::List);
        } else if (arg == "-x" || arg == "-xx" || arg == "-xxx") {
            setFormat(arg, Options::Mode::Dump);
        } else if (arg == "--json") {
            setFormat(arg, Options::Mode::Json);
        } else if (viewer::parseInteger(std::string_view(arg))) {
            positional.push_back(arg);   // a negative BUS, DEV or FUNC
        } else if (arg == "-xxxx") {
            throw UsageError("-xxxx shows the extended configuration space, which configuration mechanism #1 "
                             "cannot reach; -x shows all 256 bytes");
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }

    if (positional.empty())
        return o;
    if (positional.size() != 3)
        throw UsageError("BUS DEV FUNC takes three numbers; " + std::to_string(positional.size()) +
                         (positional.size() == 1 ? " was given ('" : " were given ('") + positional[0] + "'...)");
    if (!format.empty() || o.slot || o.ids)
        throw UsageError("BUS DEV FUNC shows one function as a table; it takes no " +
                         (!format.empty() ? format : o.slot ? std::string("-s") : std::string("-d")));
    o.mode = Options::Mode::Table;
    std::copy(positional.begin(), positional.end(), o.numbers.begin());
    return o;
}

std::string usageText()
{
    return R"(Usage: pcitable [-s [[DDDD:]BB:]DD[.F]] [-d [VVVV]:[DDDD][:CCCC[:PP]]] [-l | -x | --json] [-F FILE]
       pcitable [-F FILE] BUS DEV FUNC
       pcitable --help | --version
Shows PCI functions of domain 0 as lspci does, read through configuration
mechanism #1; run as a user, it asks for a password once (pkexec).

Selection (lspci's syntax; hex numbers, an omitted part or * means any):
  -s [[DDDD:]BB:]DD[.F]   functions in that slot: -s 00:03.0, -s 3, -s 01:, -s .1
  -d [VVVV]:[DDDD][:CCCC[:PP]]
                          functions with those IDs: -d 8086:, -d :1041, -d ::0200
Output (one of):
  -l                      one line per function, as lspci -nn (the default)
  -x                      lspci's heading and the 256 bytes as lspci -xxx
                          prints them (-xx and -xxx say the same)
  --json                  a JSON array: slot, IDs, class, names, the 256 bytes
  BUS DEV FUNC            one function as the window's 16x16 table; the
                          numbers as the window reads them (decimal, or hex
                          after $, x or 0x)
Source:
  -F FILE                 read an lspci -x/-xxx dump instead of the hardware
                          (no password, no helper)
  --help, --version       this text, the version

Exit status: 0 done; 1 a bad number, argument or dump file; 2 access
refused; 3 output not written; 4 no function matches -s/-d.
Compare two reads: diff <(pcitable -x -s 00:03.0) saved.txt
)";
}

}  // namespace pcitable
