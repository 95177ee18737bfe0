// Reading pcitable's command line, all of it before any configuration byte is read.
#include "options.h"

#include "conversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace pcitable {

namespace {

// The letters getopt would take, and which of them take a value.
constexpr const char *FlagLetters = "nxvmDktlh";
constexpr const char *ValueLetters = "sdFi";

bool isLetter(char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// A negative BUS, DEV or FUNC of the window's form ("-1", "-$1F").
bool isNumber(const std::string &arg) { return viewer::parseInteger(std::string_view(arg)).has_value(); }

// A word getopt would read as options: for the window's three-number form,
// anything else is a number (in the window's words, "'-q' is not a valid
// integer value.").
bool isOptionWord(const std::string &arg)
{
    if (arg == "--" || arg == "--json" || arg == "--help" || arg == "--version" || arg == "--compare" ||
        arg.rfind("--compare=", 0) == 0 || arg == "--watch" || arg.rfind("--watch=", 0) == 0)
        return true;
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-' || isNumber(arg))
        return false;
    for (size_t i = 1; i < arg.size(); ++i) {
        if (isLetter(arg[i], ValueLetters))
            return true;
        if (!isLetter(arg[i], FlagLetters))
            return false;
    }
    return true;
}

std::string valueShape(char letter)
{
    switch (letter) {
    case 's': return "[[DDDD:]BB:]DD[.F]";
    case 'd': return "[VVVV]:[DDDD][:CCCC[:PP]]";
    default: return "FILE";
    }
}

// --watch's SECONDS: a plain decimal number from 0.1 (ten reads a second,
// still far from keeping a core busy) to a day.
double parseInterval(const std::string &text)
{
    const std::string shape = "--watch=" + text + ": SECONDS is a number from 0.1 to 86400, as in --watch=0.5";
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1 || text == ".")
        throw UsageError(shape);
    const double seconds = std::strtod(text.c_str(), nullptr);
    if (!(seconds >= 0.1 && seconds <= 86400))
        throw UsageError(shape);
    return seconds;
}

}  // namespace

unsigned Options::hexBytes(uint8_t headerType) const
{
    if (hex >= 4) return 4096;
    if (hex == 3) return 256;
    if (hex >= 1) return (headerType & 0x7F) == 2 ? 128 : 64;
    return 0;
}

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
    if (args.size() == 3 && std::none_of(args.begin(), args.end(), isOptionWord)) {
        o.mode = Options::Mode::Table;
        std::copy(args.begin(), args.end(), o.numbers.begin());
        return o;
    }

    std::vector<std::string> positional;
    std::vector<std::string> display;   // each display option once, in the order given: "-x", "--json"
    auto note = [&](const std::string &name) {
        if (std::find(display.begin(), display.end(), name) == display.end())
            display.push_back(name);
    };
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-' || isNumber(arg)) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg[1] == '-') {
            if (arg == "--compare" || arg.rfind("--compare=", 0) == 0) {
                if (o.compareFile)
                    throw UsageError("option --compare given twice");
                if (arg.size() > 10)
                    o.compareFile = arg.substr(10);
                else if (i + 1 < args.size())
                    o.compareFile = args[++i];
                else
                    throw UsageError("option --compare needs a value: FILE");
                note("--compare");
                continue;
            }
            if (arg == "--watch" || arg.rfind("--watch=", 0) == 0) {
                if (o.watchSeconds)
                    throw UsageError("option --watch given twice");
                o.watchSeconds = arg == "--watch" ? 1.0 : parseInterval(arg.substr(8));
                note("--watch");
                continue;
            }
            if (arg != "--json")
                throw UsageError("unknown option '" + arg + "'");
            note("--json");
            continue;
        }
        const std::string bundle = arg.size() > 2 ? " (in '" + arg + "')" : "";
        for (size_t j = 1; j < arg.size(); ++j) {
            const char letter = arg[j];
            const std::string name = std::string("-") + letter;
            if (isLetter(letter, ValueLetters)) {
                // The rest of the word is the value, or else the next word, whatever it holds.
                std::string value;
                if (j + 1 < arg.size())
                    value = arg.substr(j + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    throw UsageError("option " + name + bundle + " needs a value: " + valueShape(letter));
                const bool again = letter == 's' ? o.slot.has_value() : letter == 'd' ? o.ids.has_value()
                                 : letter == 'F' ? o.dumpFile.has_value() : o.idsFile.has_value();
                if (again)
                    throw UsageError("option " + name + " given twice");
                try {
                    if (letter == 's') {
                        o.slot = SlotSelector::parse(value);
                        o.slotText = value;
                    } else if (letter == 'd') {
                        o.ids = IdSelector::parse(value);
                        o.idText = value;
                    } else if (letter == 'F') {
                        o.dumpFile = value;
                    } else {
                        o.idsFile = value;
                    }
                } catch (const SelectorError &e) {
                    throw UsageError(name + " " + value + ": " + e.what());
                }
                break;
            }
            switch (letter) {
            case 'n': ++o.numeric; break;
            case 'x': ++o.hex; break;
            case 'v': ++o.verbose; break;
            case 'm': ++o.machine; break;
            case 'D': ++o.domains; break;
            case 'k': o.kernel = true; break;
            case 't': case 'l': break;
            default:
                throw UsageError("unknown option '" + name + "'" + bundle);
            }
            note(name);
        }
    }
    if (o.hex > 4)
        throw UsageError("option -x given " + std::to_string(o.hex) + " times: -xxxx, the 4096 bytes of extended space, is the most");

    // Pairs that cannot both be followed, named in the order given.
    static const std::multimap<std::string, std::string> excluded = {
        {"--json", "-l"}, {"--json", "-n"}, {"--json", "-x"}, {"--json", "-m"},
        {"--json", "-t"}, {"--json", "-k"}, {"-t", "-l"}, {"-t", "-x"}, {"-t", "-m"}, {"-t", "-k"},
        {"-l", "-n"}, {"-l", "-x"}, {"-l", "-v"}, {"-l", "-m"},
        {"--compare", "--watch"}, {"--compare", "-t"}, {"--compare", "-x"}, {"--compare", "-m"},
        {"--compare", "-k"}, {"--compare", "-l"}, {"--compare", "-v"}, {"--watch", "-t"}, {"--watch", "-x"},
        {"--watch", "-m"}, {"--watch", "-k"}, {"--watch", "-l"}, {"--watch", "-v"},
    };
    for (size_t a = 0; a < display.size(); ++a)
        for (size_t b = a + 1; b < display.size(); ++b)
            for (const auto &[first, second] : excluded)
                if ((display[a] == first && display[b] == second) || (display[a] == second && display[b] == first))
                    throw UsageError("options " + display[a] + " and " + display[b] + " exclude each other" +
                                     (display[a] == "--compare" || display[b] == "--compare" ||
                                              display[a] == "--watch" || display[b] == "--watch"
                                          ? ": they print the changes, register by register, alone"
                                      : display[a] == "--json" || display[b] == "--json"
                                          ? ": --json always holds the names, IDs and bytes"
                                          : display[a] == "-l" || display[b] == "-l" ? ": -l is lspci -nn's list"
                                                                                      : ": -t shows the tree alone"));
    auto given = [&](const char *name) { return std::find(display.begin(), display.end(), name) != display.end(); };
    if (given("--json"))
        o.mode = Options::Mode::Json;
    else if (given("-t"))
        o.mode = Options::Mode::Tree;
    // pcitable's own default: nothing that chooses the display, lspci -nn's list.
    const bool chosen = std::any_of(display.begin(), display.end(), [](const std::string &d) { return d != "-l"; });
    if (!chosen || given("-l"))
        o.numeric = 2;

    if (o.watchSeconds && o.dumpFile)
        throw UsageError("--watch reads this machine again and again; a dump read with -F never changes");

    if (positional.empty())
        return o;
    if (positional.size() != 3)
        throw UsageError("BUS DEV FUNC takes three numbers; " + std::to_string(positional.size()) +
                         (positional.size() == 1 ? " was given ('" : " were given ('") + positional[0] + "'...)");
    if (!display.empty() || o.slot || o.ids)
        throw UsageError("BUS DEV FUNC shows one function as a table; it takes no " +
                         (!display.empty() ? display.front() : o.slot ? std::string("-s") : std::string("-d")));
    o.mode = Options::Mode::Table;
    o.numeric = 0;
    std::copy(positional.begin(), positional.end(), o.numbers.begin());
    return o;
}

std::string usageText()
{
    return R"(Usage: pcitable [-s [[DDDD:]BB:]DD[.F]] [-d [VVVV]:[DDDD][:CCCC[:PP]]]
                [-n | -nn] [-x... | -v | -vv] [-k] [-D] [-F FILE] [-i FILE]
       pcitable [selection] [-l | -t | -mm | -vmm | --json [-v]]
       pcitable [selection] [-F FILE] --compare OLD [--json]
       pcitable [selection] --watch[=SECONDS] [--json]
       pcitable [-F FILE] BUS DEV FUNC
       pcitable --help | --version
Shows PCI functions as lspci does, read through configuration mechanism #1
(domain 0000 of this machine); run as a user, it asks for a password once
(pkexec). Short options bundle as lspci's do: -nnk, -vmm, -xs 00:03.0.

Selection (lspci's syntax; hex numbers, an omitted part or * means any):
  -s [[DDDD:]BB:]DD[.F]   functions in that slot: -s 00:03.0, -s 3, -s 01:, -s .1
  -d [VVVV]:[DDDD][:CCCC[:PP]]
                          functions with those IDs: -d 8086:, -d :1041, -d ::0200
Display (with none of these, lspci -nn's list, as -l asks for):
  -n, -nn                 IDs as numbers; names and numbers
  -x, -xx                 the standard part in hex: 64 bytes (128 for a CardBus
                          bridge); -xxx 256 bytes; -xxxx 4096 where readable
  -v, -vv                 the header and the capabilities decoded
  -k                      the kernel driver in use (from sysfs)
  -D                      the domain in every slot
  -t                      the tree of buses and bridges
  -mm, -vmm               lspci's machine-readable forms
  --json                  a JSON array: slot, IDs, names, capabilities, bytes;
                          with -v also every register and field, decoded
Changes:
  --compare OLD           what differs from the dump OLD, register by register
                          and field by field; the new side is this machine,
                          or -F's dump (-F F --compare F: each function's
                          first copy in F against its last)
  --watch[=SECONDS]       read every SECONDS (1; at least 0.1) and print each
                          change as it happens, until Ctrl+C
  BUS DEV FUNC            one function as the window's 16x16 table; the
                          numbers as the window reads them (decimal, or hex
                          after $, x or 0x)
Source:
  -F FILE                 read an lspci dump (as pasted in a mail or a forum)
                          instead of the hardware: no password, no helper
  -i FILE                 names from FILE instead of /usr/share/misc/pci.ids
  --help, --version       this text, the version

Exit status: 0 done; 1 a bad number, argument or dump file; 2 access
refused; 3 output not written; 4 no function matches -s/-d; 5 a function
stopped answering while it was read; 6 --compare found differences.
)";
}

}  // namespace pcitable
