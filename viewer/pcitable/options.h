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
        List,      // -l, or nothing: lspci -nn's lines
        Dump,      // -x: lspci -xxx's dump
        Json,      // --json
        Help,      // --help
        Version,   // --version
    } mode = Mode::List;
    std::array<std::string, 3> numbers;   // Table: the texts of BUS, DEV and FUNC, unconverted
    std::optional<SlotSelector> slot;
    std::optional<IdSelector> ids;
    std::string slotText, idText;         // as given, for messages
    std::optional<std::string> dumpFile;  // -F
};

// Reads the arguments after the program's name. Exactly three that are no
// option keep the window's form `pcitable BUS DEV FUNC`, whatever they hold
// (a negative number, say); the numbers are converted later, with the
// window's messages. --help or --version anywhere wins over everything else.
// Throws UsageError.
Options parseCommandLine(const std::vector<std::string> &args);

// The text --help prints.
std::string usageText();

}  // namespace pcitable
