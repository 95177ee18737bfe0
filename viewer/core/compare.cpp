// The comparison of two reads. Registers are matched by where they are and
// what the decoder calls them, so that a capability that moved or appeared
// shows as such instead of as a run of changed bytes.
#include "compare.h"

#include "dumptext.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace viewer {

namespace {

// lspci's short names for the registers it prints under one ("LnkSta:"),
// so that a change reads as the -vv line a user knows.
const std::map<std::string, std::string> &shortNames()
{
    static const std::map<std::string, std::string> names = {
        {"Device Capabilities", "DevCap"},     {"Device Control", "DevCtl"},
        {"Device Status", "DevSta"},           {"Link Capabilities", "LnkCap"},
        {"Link Control", "LnkCtl"},            {"Link Status", "LnkSta"},
        {"Slot Capabilities", "SltCap"},       {"Slot Control", "SltCtl"},
        {"Slot Status", "SltSta"},             {"Root Control", "RootCtl"},
        {"Root Capabilities", "RootCap"},      {"Root Status", "RootSta"},
        {"Device Capabilities 2", "DevCap2"},  {"Device Control 2", "DevCtl2"},
        {"Device Status 2", "DevSta2"},        {"Link Capabilities 2", "LnkCap2"},
        {"Link Control 2", "LnkCtl2"},         {"Link Status 2", "LnkSta2"},
        {"Uncorrectable Error Status", "UESta"}, {"Uncorrectable Error Mask", "UEMsk"},
        {"Uncorrectable Error Severity", "UESvrt"}, {"Correctable Error Status", "CESta"},
        {"Correctable Error Mask", "CEMsk"},   {"Advanced Error Capabilities and Control", "AERCap"},
        {"ACS Capability", "ACSCap"},          {"ACS Control", "ACSCtl"},
        {"L1 PM Substates Capabilities", "L1SubCap"}, {"L1 PM Substates Control 1", "L1SubCtl1"},
        {"L1 PM Substates Control 2", "L1SubCtl2"},
    };
    return names;
}

std::string shortName(const std::string &name)
{
    const auto it = shortNames().find(name);
    return it == shortNames().end() ? name : it->second;
}

std::string title(const DecodedStructure &s)
{
    if (s.kind == DecodedStructure::Kind::Header) return s.name;
    return "[" + lowerHex(s.offset, s.offset > 0xFF ? 3 : 2) + "] " + s.name;
}

// Where a register is and what it is: the same on both sides means the same register.
using StructureKey = std::tuple<int, unsigned, std::string>;
StructureKey keyOf(const DecodedStructure &s) { return {int(s.kind), s.offset, s.name}; }
using Key = std::tuple<int, unsigned, std::string, unsigned, unsigned, std::string>;
Key keyOf(const DecodedStructure &s, const DecodedRegister &r)
{
    return {int(s.kind), s.offset, s.name, r.offset, r.width, r.name};
}

struct Found {
    const DecodedStructure *structure;
    const DecodedRegister *reg;
};

bool bytesDiffer(const uint8_t *a, const uint8_t *b, unsigned from, unsigned width, size_t compared)
{
    for (unsigned i = from; i < from + width && i < compared; ++i)
        if (a[i] != b[i]) return true;
    return false;
}

RegisterChange changeOf(const DecodedStructure &s, const DecodedRegister &r)
{
    RegisterChange c;
    c.structure = title(s);
    c.offset = r.offset;
    c.width = r.width;
    c.name = shortName(r.name);
    return c;
}

}  // namespace

FunctionChanges compareFunction(const uint8_t *before, size_t beforeSize, const uint8_t *after, size_t afterSize)
{
    FunctionChanges out;
    if (!before) beforeSize = 0;
    if (!after) afterSize = 0;
    out.beforeSize = beforeSize;
    out.afterSize = afterSize;
    out.compared = std::min(beforeSize, afterSize);
    // Nothing differs: no decode needed, which keeps a watch's quiet tick as
    // cheap as its read.
    if (beforeSize == afterSize && std::equal(before, before + beforeSize, after)) return out;

    const DecodedFunction a = decodeFunction(before, beforeSize);
    const DecodedFunction b = decodeFunction(after, afterSize);
    std::map<Key, Found> inBefore;
    for (const DecodedStructure &s : a.structures)
        for (const DecodedRegister &r : s.registers) inBefore.emplace(keyOf(s, r), Found{&s, &r});
    std::vector<bool> covered(out.compared, false);
    auto cover = [&](const DecodedRegister &r) {
        for (unsigned i = r.offset; i < r.offset + r.width && i < out.compared; ++i) covered[i] = true;
    };

    std::map<StructureKey, bool> structuresBefore, structuresAfter;
    for (const DecodedStructure &s : a.structures) structuresBefore[keyOf(s)] = true;
    for (const DecodedStructure &s : b.structures) structuresAfter[keyOf(s)] = true;
    auto onlyOneSide = [&](const DecodedStructure &s, RegisterChange::Only side) {
        RegisterChange c;
        c.structure = title(s);
        c.offset = s.offset;
        c.only = side;
        out.registers.push_back(std::move(c));
    };

    for (const DecodedStructure &s : b.structures) {
        if (!structuresBefore.count(keyOf(s)) && s.offset < out.compared) onlyOneSide(s, RegisterChange::Only::After);
        for (const DecodedRegister &r : s.registers) {
            cover(r);
            const auto it = inBefore.find(keyOf(s, r));
            if (it == inBefore.end()) {
                // Only the new read has this register. Its bytes may still be
                // the same as before (a capability that a new pointer reaches):
                // then nothing of them changed.
                // Bytes only one read holds were not compared, and say so as a whole.
                if (r.offset + r.width > out.compared || !bytesDiffer(before, after, r.offset, r.width, out.compared))
                    continue;
                RegisterChange c = changeOf(s, r);
                c.after = r.value;
                for (const DecodedField &f : r.fields) c.fields.push_back({f.name, f.mask, {}, f.text});
                out.registers.push_back(std::move(c));
                continue;
            }
            const DecodedRegister &old = *it->second.reg;
            inBefore.erase(it);
            if (old.value == r.value) continue;
            RegisterChange c = changeOf(s, r);
            c.before = old.value;
            c.after = r.value;
            for (const DecodedField &f : r.fields)
                for (const DecodedField &g : old.fields)
                    if (g.name == f.name && g.mask == f.mask && g.text != f.text)
                        c.fields.push_back({f.name, f.mask, g.text, f.text});
            out.registers.push_back(std::move(c));
        }
    }
    // Registers only the old read has, in its order.
    for (const DecodedStructure &s : a.structures) {
        if (!structuresAfter.count(keyOf(s)) && s.offset < out.compared) onlyOneSide(s, RegisterChange::Only::Before);
        for (const DecodedRegister &r : s.registers) {
            cover(r);
            if (!inBefore.count(keyOf(s, r))) continue;
            if (r.offset + r.width > out.compared || !bytesDiffer(before, after, r.offset, r.width, out.compared))
                continue;
            RegisterChange c = changeOf(s, r);
            c.before = r.value;
            for (const DecodedField &f : r.fields) c.fields.push_back({f.name, f.mask, f.text, {}});
            out.registers.push_back(std::move(c));
        }
    }
    // Bytes no register holds on either side, by offset.
    for (unsigned i = 0; i < out.compared; ++i)
        if (!covered[i] && before[i] != after[i]) {
            RegisterChange c;
            c.offset = i;
            c.width = 1;
            c.before = before[i];
            c.after = after[i];
            out.registers.push_back(std::move(c));
        }
    return out;
}

std::string changeLine(const RegisterChange &c)
{
    auto value = [&](const std::optional<uint32_t> &v) {
        return v ? lowerHex(*v, int(c.width * 2)) : std::string("(absent)");
    };
    auto at = [](unsigned off) { return lowerHex(off, off > 0xFF ? 3 : 2); };
    std::string line;
    if (!c.structure.empty()) line = c.structure + ": ";
    if (c.only != RegisterChange::Only::Neither)
        return line + (c.only == RegisterChange::Only::Before ? "only in the old read" : "only in the new read");
    line += at(c.offset);
    if (c.width > 1) line += "-" + at(c.offset + c.width - 1);
    line += " " + (c.name.empty() ? std::string("(no register)") : c.name) + ": " + value(c.before) + " -> " +
            value(c.after);
    std::string fields;
    for (const FieldChange &f : c.fields) {
        if (!fields.empty()) fields += ", ";
        fields += (f.before.empty() ? "(absent)" : f.before) + " -> " + (f.after.empty() ? "(absent)" : f.after);
    }
    if (!fields.empty()) line += ": " + fields;
    return line;
}

std::string notComparedText(const FunctionChanges &c)
{
    if (c.beforeSize == c.afterSize) return {};
    const size_t from = c.compared, to = std::max(c.beforeSize, c.afterSize) - 1;
    return "offsets " + lowerHex(unsigned(from), from > 0xFF ? 3 : 2) + "-" + lowerHex(unsigned(to), to > 0xFF ? 3 : 2) +
           " were read only " + (c.beforeSize > c.afterSize ? "before" : "after") + ": not compared";
}

std::vector<ReadChange> compareReads(const std::vector<FunctionRead> &before, const std::vector<FunctionRead> &after)
{
    using Address = std::tuple<uint32_t, uint8_t, uint8_t, uint8_t>;
    auto addressOf = [](const FunctionRead &f) { return Address{f.domain, f.fn.bus, f.fn.device, f.fn.function}; };
    std::map<Address, std::pair<const FunctionRead *, const FunctionRead *>> sides;
    // A side that holds a function twice (a mail's before and after): the
    // old side's first copy against the new side's last.
    for (const FunctionRead &f : before)
        if (!sides[addressOf(f)].first) sides[addressOf(f)].first = &f;
    for (const FunctionRead &f : after) sides[addressOf(f)].second = &f;
    std::vector<ReadChange> out;
    for (const auto &[address, pair] : sides) {
        ReadChange c;
        c.before = pair.first;
        c.after = pair.second;
        if (!c.after) {
            c.kind = ReadChange::Kind::Gone;
        } else if (!c.before) {
            c.kind = ReadChange::Kind::Appeared;
        } else {
            c.changes = compareFunction(c.before->bytes.data(), c.before->bytes.size(), c.after->bytes.data(),
                                        c.after->bytes.size());
            if (c.changes.empty()) continue;
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace viewer
