// The reader of lspci dumps: the lines lspci -F would take, from text pasted anywhere.
#include "lspcidump.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace portio {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `count` hex digits at `at`, or -1.
long hexField(const std::string &line, size_t at, size_t count)
{
    if (line.size() < at + count)
        return -1;
    long value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const int d = hexDigit(line[i]);
        if (d < 0)
            return -1;
        value = value << 4 | d;
    }
    return value;
}

size_t hexRun(const std::string &line, size_t at)
{
    size_t end = at;
    while (end < line.size() && hexDigit(line[end]) >= 0)
        ++end;
    return end - at;
}

// "BB:DD.F" or "DDDD:BB:DD.F" (four to eight domain digits), then the end of
// the line or a space: the slot lspci writes at the head of each function.
bool parseHeading(const std::string &line, DumpAddress &address, size_t &slotEnd)
{
    size_t at = 0;
    long domain = 0;
    const size_t lead = hexRun(line, 0);
    if (lead >= 4 && lead <= 8 && line.size() > lead && line[lead] == ':') {
        domain = hexField(line, 0, lead);
        at = lead + 1;
    }
    if (line.size() < at + 7 || line[at + 2] != ':' || line[at + 5] != '.')
        return false;
    const long bus = hexField(line, at, 2), device = hexField(line, at + 3, 2), function = hexField(line, at + 6, 1);
    slotEnd = at + 7;
    if (bus < 0 || device < 0 || device > 0x1F || function < 0 || function > 7 ||
        (line.size() != slotEnd && line[slotEnd] != ' '))
        return false;
    address = DumpAddress{uint32_t(domain), uint8_t(bus), uint8_t(device), uint8_t(function)};
    return true;
}

// "OO:" or "OOO:", as lspci -x and -xxxx number their rows.
bool startsLikeRow(const std::string &line, long &offset)
{
    const size_t digits = hexRun(line, 0);
    if ((digits != 2 && digits != 3) || line.size() <= digits || line[digits] != ':')
        return false;
    offset = hexField(line, 0, digits);
    return true;
}

// A row: its offset, then at least one byte: ": xx".
bool parseRow(const std::string &line, long &offset, size_t &bytesAt)
{
    if (!startsLikeRow(line, offset))
        return false;
    bytesAt = line.find(':') + 1;
    return line.size() >= bytesAt + 3 && line[bytesAt] == ' ' && hexField(line, bytesAt + 1, 2) >= 0;
}

bool isHeadingOrRow(const std::string &line)
{
    DumpAddress address;
    size_t at;
    long offset;
    return parseHeading(line, address, at) || parseRow(line, offset, at);
}

// The quoting or indentation in front of a line: '>', spaces and tabs.
std::string leadOf(const std::string &line)
{
    return line.substr(0, line.find_first_not_of("> \t"));
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string slotText(const DumpAddress &a)
{
    char text[32];
    if (a.domain)
        std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", unsigned(a.domain), a.bus, a.device, a.function);
    else
        std::snprintf(text, sizeof text, "%02x:%02x.%x", a.bus, a.device, a.function);
    return text;
}

// The next character of `text` at `at` (advanced past it) as it is safe to
// print: itself, or an escape.
std::string escapedCharacter(const std::string &text, size_t &at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    char escape[16];
    if (byte < 0x80) {
        ++at;
        switch (byte) {
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case 0x1B: return "\\e";
        case '\\': return "\\\\";
        default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            return escape;
        }
        return std::string(1, char(byte));
    }
    // UTF-8: the sequence's length from its lead byte, then its continuation bytes.
    const size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                        : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    uint32_t code = length == 2 ? byte & 0x1Fu : length == 3 ? byte & 0x0Fu : byte & 0x07u;
    bool valid = length != 0 && at + length <= text.size();
    for (size_t i = 1; valid && i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        valid = (next & 0xC0) == 0x80;
        code = code << 6 | (next & 0x3Fu);
    }
    valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
            !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
        ++at;
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        return escape;
    }
    const std::string character = text.substr(at, length);
    at += length;
    // C1 controls (0x9B opens a terminal command as ESC [ does), and the marks
    // that reorder the text shown around them.
    const bool hidden = code <= 0x9F || code == 0x061C || code == 0x200E || code == 0x200F ||
                        (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    if (!hidden)
        return character;
    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(code));
    return escape;
}

std::string escaped(const std::string &text, size_t limit)
{
    std::string out;
    size_t at = 0;
    for (size_t characters = 0; at < text.size() && characters < limit; ++characters)
        out += escapedCharacter(text, at);
    if (at < text.size())
        out += "...";
    return out;
}

// The text split into lines without their CR LF or LF, and trailing blanks
// (which mail and editors add and take away).
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

// Takes off the quoting or indentation that every dump line of `lines`
// shares; a line that is only that prefix (a quoted blank line) becomes blank.
void unquote(std::vector<std::string> &lines)
{
    std::string prefix;
    bool first = true;
    for (const std::string &line : lines) {
        const std::string lead = leadOf(line);
        if (!isHeadingOrRow(line.substr(lead.size())))
            continue;
        if (first)
            prefix = lead;
        else if (lead != prefix)
            return;   // the dump lines differ: leave them as they are
        first = false;
    }
    if (prefix.empty())
        return;
    std::string bare = prefix;
    while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t'))
        bare.pop_back();
    for (std::string &line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            line.erase(0, prefix.size());
        else if (line == bare)
            line.clear();
    }
}

// The state of the function whose heading came last.
struct Reading {
    DumpedFunction *function = nullptr;
    DumpAddress address;
    bool wrapping = false;   // nothing but its heading yet: a next plain line continues it
    bool stopped = false;    // past the 4096 bytes of a configuration space
    bool copy = false;       // a later copy of a function posted before
};

class Reader {
public:
    LspciDump read(const std::string &text)
    {
        std::vector<std::string> lines = linesOf(text);
        unquote(lines);
        for (size_t i = 0; i < lines.size(); ++i)
            line(int(i + 1), lines[i]);
        finish();
        if (dump_.functions.empty())
            throw DumpError(noFunction());
        if (skipped_ > 0)
            warn(firstSkipped_, std::to_string(skipped_) + (skipped_ == 1 ? " line" : " lines") +
                                    " skipped that " + (skipped_ == 1 ? "is" : "are") +
                                    " neither a function heading nor a row of hex bytes; the first, line " +
                                    std::to_string(firstSkipped_) + ": " + quotedForTerminal(firstSkippedText_));
        std::stable_sort(warnings_.begin(), warnings_.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &warning : warnings_)
            dump_.warnings.push_back(std::move(warning.second));
        return std::move(dump_);
    }

private:
    void line(int number, const std::string &text)
    {
        if (text.empty()) {
            finish();   // lspci ends a function's rows at a blank line
            return;
        }
        if (text[0] == '\t' || text[0] == ' ')
            return;   // -v's detail lines, also where a mail turned their tabs into spaces
        DumpAddress address;
        size_t at;
        long offset;
        if (parseHeading(text, address, at)) {
            heading(number, address, text.substr(std::min(at + 1, text.size())));
        } else if (parseRow(text, offset, at)) {
            if (current_.function) {
                current_.wrapping = false;
                row(number, text, size_t(offset), at);
            } else {
                skip(number, text);
            }
        } else if (current_.wrapping && text.compare(0, 7, "pcilib:") != 0 && !startsLikeRow(text, offset)) {
            current_.function->heading += " " + escaped(text, text.size());
        } else {
            skip(number, text);
        }
    }

    void heading(int number, const DumpAddress &address, const std::string &text)
    {
        finish();
        ++headings_;
        auto [it, added] = dump_.functions.try_emplace(address);
        if (!added) {
            // lspci lists every copy, in the dump's order; so does the reader.
            it->second.again.emplace_back();
            current_.function = &it->second.again.back();
            current_.copy = true;
        } else {
            current_.function = &it->second;
        }
        current_.address = address;
        current_.wrapping = true;
        current_.function->heading = escaped(text, text.size());
        current_.function->line = number;
    }

    // Appends one byte the dump shows, or (posted false) one it skips.
    void put(uint8_t value, bool posted)
    {
        DumpedFunction &f = *current_.function;
        if (!posted && f.posted.empty())
            f.posted.assign(f.bytes.size(), 1);
        f.bytes.push_back(value);
        if (!f.posted.empty())
            f.posted.push_back(posted ? 1 : 0);
    }

    void row(int number, const std::string &text, size_t offset, size_t bytesAt)
    {
        std::vector<uint8_t> &bytes = current_.function->bytes;
        if (current_.stopped)
            return;   // already said where its bytes end
        const std::string slot = slotText(current_.address);
        auto offsetText = [](size_t at) { return hex(unsigned(at), at > 0xFF ? 3 : 2); };
        // "'s offsets 20-2f are", "'s offset 0f is": the bytes [from, to] the dump skips.
        auto skippedText = [&](size_t from, size_t to) {
            return slot + (from == to ? "'s offset " + offsetText(from) + " is"
                                      : "'s offsets " + offsetText(from) + "-" + offsetText(to) + " are");
        };
        if (offset < bytes.size()) {
            warn(number, "a row at offset " + offsetText(offset) + " where " + slot + "'s next row is " +
                             offsetText(bytes.size()) + ": its bytes were posted before, this row is left out");
            return;
        }
        if (offset >= 4096) {
            warn(number, "bytes beyond the 4096 of a function's configuration space: left out");
            current_.stopped = true;
            return;
        }
        // The rest of a row cut short, already said.
        while (bytes.size() < std::min<size_t>(offset, (bytes.size() + 15) & ~size_t(15)))
            put(0xFF, false);
        if (offset > bytes.size()) {
            // Bytes the dump does not show are not read: never made up.
            warn(number, skippedText(bytes.size(), offset - 1) + " not in the dump: not read, the rows after them kept");
            while (bytes.size() < offset)
                put(0xFF, false);
        }
        size_t count = 0, at = bytesAt;
        while (at + 3 <= text.size() && text[at] == ' ' && hexField(text, at + 1, 2) >= 0 &&
               (at + 3 == text.size() || text[at + 3] == ' ')) {
            if (count < 16 && bytes.size() < 4096)
                put(uint8_t(hexField(text, at + 1, 2)), true);
            ++count;
            at += 3;
        }
        const bool junk = at < text.size();
        if (bytes.size() == 4096 && offset + count > 4096) {
            warn(number, "bytes beyond the 4096 of a function's configuration space: left out");
            current_.stopped = true;
        } else if (count < 16) {
            std::string what = std::to_string(count) + (count == 1 ? " byte" : " bytes") + " where a row holds 16";
            if (junk)
                what += ", then " + quotedForTerminal(text.substr(at), 20);
            warn(number, what + ": " + skippedText(offset + count, offset + 15) + " not read, the rows after " +
                             (count == 15 ? "it" : "them") + " kept");
        } else if (junk) {
            warn(number, quotedForTerminal(text.substr(at), 20) + " after the row's bytes: left out");
        } else if (count > 16) {
            warn(number, std::to_string(count) + " bytes where a row holds 16: the 16 first kept");
        }
    }

    // A heading with no row under it shows no byte: the function is left out.
    void finish()
    {
        if (current_.function && current_.function->bytes.empty()) {
            noBytes_.push_back(current_.function->line);
            warn(current_.function->line, slotText(current_.address) + " has no row of hex bytes: left out");
            if (current_.copy)
                dump_.functions.at(current_.address).again.pop_back();
            else
                dump_.functions.erase(current_.address);
        }
        current_ = Reading{};
    }

    void skip(int number, const std::string &text)
    {
        if (skipped_++ == 0) {
            firstSkipped_ = number;
            firstSkippedText_ = text;
        }
    }

    void warn(int number, std::string text) { warnings_.emplace_back(number, "line " + std::to_string(number) + ": " + text); }

    std::string noFunction() const
    {
        if (headings_ > 0)
            return std::to_string(headings_) + (headings_ == 1 ? " function heading" : " function headings") +
                   " (the first at line " + std::to_string(noBytes_.empty() ? 0 : noBytes_.front()) +
                   "), but no row of hex bytes under any: was it made with lspci -x?";
        std::string why = "no function heading (BB:DD.F ...) followed by rows of hex bytes (00: xx ...)";
        if (skipped_ > 0)
            why += "; its first line that is not blank, line " + std::to_string(firstSkipped_) + ", is " +
                   quotedForTerminal(firstSkippedText_);
        return why;
    }

    LspciDump dump_;
    Reading current_;
    std::vector<std::pair<int, std::string>> warnings_;
    std::vector<int> noBytes_;
    int headings_ = 0;
    int skipped_ = 0, firstSkipped_ = 0;
    std::string firstSkippedText_;
};

}  // namespace

std::string quotedForTerminal(const std::string &text, size_t limit) { return "'" + escaped(text, limit) + "'"; }

std::string escapedForTerminal(const std::string &text, size_t limit) { return escaped(text, limit); }

LspciDump readLspciDump(const std::string &text) { return Reader().read(text); }

std::unique_ptr<SimulatedBridge> bridgeOf(const LspciDump &dump, uint32_t domain)
{
    auto bridge = std::make_unique<SimulatedBridge>();
    for (const auto &[address, function] : dump.functions) {
        if (address.domain != domain)
            continue;
        const FunctionAddress at{address.bus, address.device, address.function};
        ConfigImage &image = bridge->images()[at];
        image.fill(0xFF);
        std::copy_n(function.bytes.begin(), std::min<size_t>(function.bytes.size(), 256), image.begin());
        if (function.bytes.size() > 256) {
            std::vector<uint8_t> &extended = bridge->extendedImages()[at];
            extended.assign(ExtendedSize, 0xFF);
            std::copy(function.bytes.begin() + 256, function.bytes.end(), extended.begin());
        }
    }
    return bridge;
}

std::map<FunctionAddress, ConfigImage> parseLspciDump(const std::string &text)
{
    return std::move(bridgeOf(readLspciDump(text), 0)->images());
}

}  // namespace portio
