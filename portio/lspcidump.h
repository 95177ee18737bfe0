// The reader of lspci dumps (-x to -xxxx) as people post them, and the bridge they feed.
#pragma once

#include "simulated.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace portio {

// A function's place in a dump. Domains run to five hex digits where a
// machine has them (Intel VMD puts its devices in 10000 and up).
struct DumpAddress {
    uint32_t domain = 0;
    uint8_t bus = 0, device = 0, function = 0;
    bool operator<(const DumpAddress &o) const
    {
        return std::tie(domain, bus, device, function) < std::tie(o.domain, o.bus, o.device, o.function);
    }
    bool operator==(const DumpAddress &o) const
    {
        return domain == o.domain && bus == o.bus && device == o.device && function == o.function;
    }
};

struct DumpedFunction {
    // What the dump shows, offset 0 first, up to the last byte it posted:
    // usually 64, 128, 256 or 4096 bytes; fewer where its rows stop early.
    std::vector<uint8_t> bytes;
    // Where the dump skips bytes (a row missing, a row cut short, a message
    // spliced into one): one flag per byte of `bytes`, 0 for each byte it
    // does not show. Those bytes hold FF, as a read that nothing answered,
    // and are no byte of the function: a reader treats them as not read.
    // Empty where every byte up to the last was posted.
    std::vector<uint8_t> posted;
    std::string heading;   // the heading line's text after the slot and its space, as the dump has it
    int line = 0;          // the heading's line number, from 1
    // The same function posted again further down (a mail's "before" and
    // "after"), each copy as it was posted, in the dump's order.
    std::vector<DumpedFunction> again;
};

struct LspciDump {
    // Every function the dump holds bytes of, all-ones ones included; a
    // function's later copies are in its `again`.
    std::map<DumpAddress, DumpedFunction> functions;
    // For standard error, each naming its line: the lines skipped (how many,
    // and the first), rows cut short or out of place, headings left out.
    std::vector<std::string> warnings;
};

// No function could be read from the text; what() says why.
class DumpError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads what lspci -x, -xx, -xxx or -xxxx printed, as lspci -F does: every
// line that is a function heading ("[DDDD:]BB:DD.F ...") or a row of hex
// bytes ("OO: xx xx ..."), skipping any other line (prompts, command echoes,
// code fences, pcilib's messages, -v's detail lines). A heading that mail
// wrapped is joined again; "> " quoting and a common indentation are taken
// off when every dump line has them; CRLF reads as LF. Throws DumpError when
// no function with bytes is found.
LspciDump readLspciDump(const std::string &text);

// A simulated host bridge over the functions of `domain`: all ones beyond
// what the dump shows, and an extended image where it shows beyond 0xff.
std::unique_ptr<SimulatedBridge> bridgeOf(const LspciDump &dump, uint32_t domain);

// The 256-byte images of domain 0's functions, all ones where the dump shows
// nothing; throws DumpError as readLspciDump does.
std::map<FunctionAddress, ConfigImage> parseLspciDump(const std::string &text);

// `text` safe to print on a terminal, in single quotes: control characters
// (C0, DEL, C1), bidirectional overrides, backslashes and bytes that are no
// UTF-8 escaped; cut with "..." beyond `limit` characters of input.
std::string quotedForTerminal(const std::string &text, size_t limit = 80);
// The same escapes without the quotes, for a name printed where lspci prints
// it bare (a driver's): an ordinary name stays as it is.
std::string escapedForTerminal(const std::string &text, size_t limit);

}  // namespace portio
