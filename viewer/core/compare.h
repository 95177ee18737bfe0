// Two reads of a function compared register by register, in the decoder's
// words: what changed, field by field, and what could not be compared.
#pragma once

#include "busscan.h"
#include "decode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// A field whose text differs between the two reads ("Speed 2.5GT/s" -> "Speed 8GT/s").
struct FieldChange {
    std::string name;
    uint32_t mask = 0;
    std::string before, after;
};

// A register whose bytes differ, or which one read has and the other has
// not. A side without the register has no value: nothing is made up for it.
// A byte that belongs to no register on either side is a change of its own,
// with an empty name and width 1. A structure that only one read has (a
// capability that appeared) is one change of width 0 at its offset, before
// the changes of any of its registers whose bytes differ.
struct RegisterChange {
    enum class Only { Neither, Before, After } only = Only::Neither;   // width 0: the read that has the structure
    std::string structure;   // "Type 0 header", "[70] Express"; "" for a byte in no register
    unsigned offset = 0;
    unsigned width = 0;
    std::string name;        // lspci's short name where it has one ("LnkSta"), else the table's
    std::optional<uint32_t> before, after;
    std::vector<FieldChange> fields;
};

// One function's changes, in the order the register view lists its
// registers, and the offsets only one side holds, which were not compared.
struct FunctionChanges {
    std::vector<RegisterChange> registers;
    size_t compared = 0;          // bytes both reads hold, from offset 0
    size_t beforeSize = 0, afterSize = 0;
    bool empty() const { return registers.empty() && beforeSize == afterSize; }
};

FunctionChanges compareFunction(const uint8_t *before, size_t beforeSize, const uint8_t *after, size_t afterSize);

// The text of one change as pcitable and the change log print it:
// "[70] Express: 82-83 LnkSta: 1011 -> 1013: Speed 2.5GT/s -> 8GT/s, Width x1 -> x1"
// (no value where a side has none: "(absent)").
std::string changeLine(const RegisterChange &c);

// What was left out when the reads differ in length: "offsets 100-fff were
// read only after"; "" where both hold the same bytes.
std::string notComparedText(const FunctionChanges &c);

// One function as read: where it is, what it is, and its bytes (64, 256 or
// 4096 of them, or as many as a dump holds).
struct FunctionRead {
    uint32_t domain = 0;
    PciFunction fn;
    std::vector<uint8_t> bytes;
};

// What differs between two reads of a set of functions, one entry per
// function that differs, by domain, bus, device and function. Where a side
// holds a function more than once, the old side's first copy is compared
// with the new side's last.
struct ReadChange {
    enum class Kind { Gone, Appeared, Changed } kind = Kind::Changed;
    const FunctionRead *before = nullptr, *after = nullptr;   // null on the side without it
    FunctionChanges changes;                                  // Changed only
};
std::vector<ReadChange> compareReads(const std::vector<FunctionRead> &before, const std::vector<FunctionRead> &after);
// The changes point into both reads, so neither may be a temporary.
std::vector<ReadChange> compareReads(std::vector<FunctionRead> &&, const std::vector<FunctionRead> &) = delete;
std::vector<ReadChange> compareReads(const std::vector<FunctionRead> &, std::vector<FunctionRead> &&) = delete;
std::vector<ReadChange> compareReads(std::vector<FunctionRead> &&, std::vector<FunctionRead> &&) = delete;

}  // namespace viewer
