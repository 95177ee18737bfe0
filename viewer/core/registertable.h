// The register table: labels, a refresh of 256 configuration bytes, and the corner readout.
#pragma once

#include "busscan.h"
#include "conversion.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

class RegisterTable {
public:
    static constexpr int Size = 17;   // one label row/column and 16 data ones

    const std::string &cell(int col, int row) const { return cells_[row * Size + col]; }

    // Row labels 0X..FX and column labels X0..XF, written alternately.
    void writeLabels();

    // Converts the three field texts in order into Bus, Dev and Func (low 8
    // bits each), then reads offsets 0x00..0xFF and writes each cell right
    // after its read. A text that is no integer throws ConversionError at its
    // step: the fields before it are already stored and no cell changes.
    template <class Char>
    void refresh(std::basic_string_view<Char> busText, std::basic_string_view<Char> devText,
                 std::basic_string_view<Char> funcText)
    {
        hasTable_ = false;
        Bus = uint8_t(StrToInt(busText));
        Dev = uint8_t(StrToInt(devText));
        Func = uint8_t(StrToInt(funcText));
        readAll(Bus, Dev, Func);
    }

    // Reads again the function whose bytes the data cells show, without the
    // fields (auto refresh). Does nothing before the first read.
    void reread();

    // True once a read has filled the data cells, until a FRESH whose
    // conversion fails: then there is no table to copy.
    bool hasTable() const { return hasTable_; }
    // True once any read has filled the data cells: the bytes are the hardware's.
    bool everRead() const { return everRead_; }
    // The function read last (device and function masked as the bus
    // decodes them) and its bytes as read; meaningful once a read was made.
    const PciFunction &shownFunction() const { return shown_; }
    const ConfigBytes &bytes() const { return bytes_; }
    // Whether the byte at `offset` differs from the previous read of the same
    // function; a read of another function clears every mark. While the
    // table is compared with a file: whether it differs from the file's byte.
    bool changed(int offset) const
    {
        const size_t at = size_t(offset & 0xFF);
        if (comparing_)
            return at < before_.size() && before_[at] != bytes_[at];
        return changed_[at];
    }

    // Compares the data cells with `before`, a file's bytes of the function
    // shown (as many as it holds; bytes it lacks are not compared), until a
    // read of another function or endComparison.
    void compareWith(std::vector<uint8_t> before)
    {
        before_ = std::move(before);
        comparing_ = true;
    }
    void endComparison()
    {
        before_.clear();
        comparing_ = false;
    }
    bool comparing() const { return comparing_; }
    const std::vector<uint8_t> &comparedWith() const { return before_; }
    // The file's byte for a cell that differs from it; none otherwise.
    std::optional<uint8_t> oldValue(int offset) const
    {
        return comparing_ && changed(offset) ? std::optional<uint8_t>(before_[size_t(offset & 0xFF)]) : std::nullopt;
    }

    // Writes the offset of data cell (col, row), 1..16 each, into the corner.
    void selectCell(int col, int row);

    uint8_t Bus = 0, Dev = 0, Func = 0;

private:
    void readAll(uint8_t bus, uint8_t device, uint8_t function);
    void setCell(int col, int row, std::string text) { cells_[row * Size + col] = std::move(text); }

    std::array<std::string, Size * Size> cells_;
    bool everRead_ = false, hasTable_ = false;
    PciFunction shown_;
    ConfigBytes bytes_{};
    std::array<bool, 256> changed_{};
    bool comparing_ = false;
    std::vector<uint8_t> before_;
};

}  // namespace viewer
