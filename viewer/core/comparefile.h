// The windows' comparison with a file: the function a saved table or an lspci dump gives, why none, and what the grid's tooltip and the register view then say.
#pragma once

#include "compare.h"
#include "decode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// No saved table comes near this: an lspci -xxxx dump of every function of a
// large machine is a few MiB. Beyond it the file is something else.
constexpr size_t MaxCompareFileBytes = 16u << 20;

// The bytes the file holds for the function (as many as it shows: 64, 256,
// 4096), or, where it gives none, why not in words for the box ("it is empty").
struct CompareSide {
    std::vector<uint8_t> bytes;
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// The function at bus, device and function (domain 0, as the windows read)
// of a saved table (the windows' 保存表格 writes lspci -xxx's text) or of any
// lspci -x to -xxxx output, pasted mail included.
CompareSide compareSideFromText(const std::string &text, uint8_t bus, uint8_t device, uint8_t function);
// The same, read from `path` first; a file larger than MaxCompareFileBytes is
// refused before it is parsed.
CompareSide loadCompareSide(const std::string &path, uint8_t bus, uint8_t device, uint8_t function);

// The box's text for a file that gave no function: "The table cannot be compared with PATH: REASON".
std::string compareFailureText(const std::string &path, const std::string &failure);

// A grid cell's tooltip: what the core says of the byte, then, for a marked
// cell, the value the other side had ("was 06"). "" where there is nothing to say.
std::string cellToolTip(const std::string &described, std::optional<uint8_t> old);

// The register view's rows with a comparison's changes: a changed
// register's row ends with what it was ("... = 0503, was 0507"), a changed
// field's row reads "old -> new" ("I/O+ -> I/O-"), and both are marked; a
// register or structure the other side lacks says so. `marked` has one
// entry per row.
struct ComparedRows {
    std::vector<DetailRow> rows;
    std::vector<bool> marked;
};
ComparedRows comparedRows(std::vector<DetailRow> rows, const FunctionChanges &changes);

}  // namespace viewer
