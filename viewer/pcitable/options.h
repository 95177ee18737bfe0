// pcitable's command line: what to show, of which functions, from where.
#pragma once

#include "selectors.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pcitable {

// A command line that cannot be followed; what() says what was wrong.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    enum class Mode {
        Table,     // BUS DEV FUNC: the window's grid as text
        Records,   // lspci's records: heading lines (-l, nothing, -n, -v, -k, -x...) or -m's
        Tree,      // -t
        Json,      // --json
        Help,      // --help
        Version,   // --version
    } mode = Mode::Records;
    std::array<std::string, 3> numbers;   // Table: the texts of BUS, DEV and FUNC, unconverted
    std::optional<SlotSelector> slot;
    std::optional<IdSelector> ids;
    std::string slotText, idText;         // as given, for messages
    std::optional<std::string> dumpFile;  // -F
    std::optional<std::string> idsFile;   // -i

    // Each as often as given, as lspci counts its letters.
    int numeric = 0;   // -n: 1 numbers only, 2 names and numbers
    int hex = 0;       // -x, -xx: the standard part; -xxx 256 bytes; -xxxx 4096
    int verbose = 0;   // -v, -vv
    int machine = 0;   // -m, -mm
    int domains = 0;   // -D
    bool kernel = false;   // -k

    // --compare FILE: the functions are compared with FILE's, register by register.
    std::optional<std::string> compareFile;
    // --watch[=SECONDS]: the functions are read every so many seconds and each change printed.
    std::optional<double> watchSeconds;

    // Bytes -x asks for a function with this header type: 64, 128 for a
    // CardBus bridge, 256 or 4096; 0 without -x.
    unsigned hexBytes(uint8_t headerType) const;
};

// Reads the arguments after the program's name, as getopt takes them:
// bundled letters (-nnk, -vmm), a value in the same word or the next
// (-s00:03.0, -xs 00:03.0), options after arguments, and -- ending the
// options. Exactly three arguments that are no option keep the window's form
// `pcitable BUS DEV FUNC`, whatever they hold (a negative number, say); the
// numbers are converted later, with the window's messages. --help or
// --version anywhere before -- wins over everything else. With no option
// that chooses the display (-n -x -v -k -D -m -t --json), the records are
// lspci -nn's lines, as -l asks for. Throws UsageError.
Options parseCommandLine(const std::vector<std::string> &args);

// The text --help prints.
std::string usageText();

}  // namespace pcitable
