// Reading the old side of a comparison: the dump reader does the parsing, this file the choosing and the words.
#include "comparefile.h"

#include "conversion.h"
#include "dumptext.h"
#include "lspcidump.h"
#include "textfile.h"

#include <algorithm>
#include <stdexcept>

namespace viewer {

namespace {

std::string slotText(uint8_t bus, uint8_t device, uint8_t function)
{
    return lowerHex(bus, 2) + ":" + lowerHex(device, 2) + "." + std::to_string(function);
}

}  // namespace

CompareSide compareSideFromText(const std::string &text, uint8_t bus, uint8_t device, uint8_t function)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
        return {{}, "it is empty"};
    portio::LspciDump dump;
    try {
        dump = portio::readLspciDump(text);
    } catch (const portio::DumpError &) {
        return {{}, "it holds no configuration bytes: it is neither a saved table nor lspci -x output"};
    }
    const portio::DumpAddress wanted{0, bus, uint8_t(device & 0x1F), uint8_t(function & 7)};
    const auto found = dump.functions.find(wanted);
    if (found != dump.functions.end())
        return {found->second.bytes, {}};
    // Name what it holds, so that a file of another slot or machine is recognised as such.
    std::string held;
    size_t named = 0;
    for (const auto &[address, fn] : dump.functions) {
        if (named == 8) {
            held += ", ...";
            break;
        }
        held += (named++ ? ", " : "") + (address.domain ? lowerHex(address.domain, 4) + ":" : std::string()) +
                slotText(address.bus, address.device, address.function);
    }
    return {{}, "it holds no function " + slotText(wanted.bus, wanted.device, wanted.function) + ", only " + held};
}

CompareSide loadCompareSide(const std::string &path, uint8_t bus, uint8_t device, uint8_t function)
{
    std::string text;
    try {
        text = readTextFile(path, MaxCompareFileBytes);
    } catch (const FileTooLarge &e) {
        return {{}, std::string("it is ") + e.what() + ", which no saved table is"};
    } catch (const std::exception &e) {
        return {{}, e.what()};
    }
    return compareSideFromText(text, bus, device, function);
}

std::string compareFailureText(const std::string &path, const std::string &failure)
{
    return "The table cannot be compared with " + path + ": " + failure;
}

std::string cellToolTip(const std::string &described, std::optional<uint8_t> old)
{
    if (!old)
        return described;
    const std::string was = "was " + IntToHex(*old, 2);
    return described.empty() ? was : described + "\n" + was;
}

ComparedRows comparedRows(std::vector<DetailRow> rows, const FunctionChanges &changes)
{
    ComparedRows out{std::move(rows), {}};
    out.marked.assign(out.rows.size(), false);
    std::vector<DetailRow> &r = out.rows;
    for (const RegisterChange &c : changes.registers) {
        if (c.width == 0) {
            // A structure only one side has; only the new one's has a row.
            for (size_t i = 0; i < r.size(); ++i)
                if (r[i].depth == 0 && r[i].offset == c.offset && c.only == RegisterChange::Only::After) {
                    r[i].text += ", not in the other";
                    out.marked[i] = true;
                }
            continue;
        }
        for (size_t i = 0; i < r.size(); ++i) {
            if (r[i].depth != 1 || r[i].offset != c.offset || r[i].width != c.width || out.marked[i])
                continue;
            if (!c.after)
                break;   // the register is gone from the new read: no row to mark
            r[i].text += c.before ? ", was " + IntToHex(*c.before, int(c.width * 2)) : ", not in the other";
            out.marked[i] = true;
            // Its field rows follow it, one per field, with the new text.
            for (size_t j = i + 1; j < r.size() && r[j].depth > 1; ++j)
                for (const FieldChange &f : c.fields)
                    if (r[j].depth == 2 && !f.before.empty() && r[j].text == f.after && !out.marked[j]) {
                        r[j].text = f.before + " -> " + f.after;
                        out.marked[j] = true;
                        break;
                    }
            break;
        }
    }
    return out;
}

}  // namespace viewer
