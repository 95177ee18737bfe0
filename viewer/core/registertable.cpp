// The register table's logic, free of any window toolkit.
#include "registertable.h"

#include "dumptext.h"
#include "pci.h"

namespace viewer {

std::string IntToHex(uint32_t value, int digits)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), hexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (int(text.size()) < digits)
        text.insert(0, size_t(digits) - text.size(), '0');
    return text;
}

void RegisterTable::writeLabels()
{
    for (int i = 0; i < 16; ++i) {
        setCell(0, i + 1, IntToHex(uint32_t(i), 1) + "X");
        setCell(i + 1, 0, "X" + IntToHex(uint32_t(i), 1));
    }
}

void RegisterTable::readAll(uint8_t bus, uint8_t device, uint8_t function)
{
    const bool sameFunction = everRead_ && shown_.bus == bus && shown_.device == (device & 0x1F) &&
                              shown_.function == (function & 7);
    ConfigBytes read{};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const int offset = i * 16 + j;
            read[size_t(offset)] = ReadConfigByte(bus, device, function, offset);
            setCell(j + 1, i + 1, IntToHex(read[size_t(offset)], 2));
        }
    if (!sameFunction)
        endComparison();   // the file was of the function shown before
    for (size_t offset = 0; offset < read.size(); ++offset)
        changed_[offset] = sameFunction && read[offset] != bytes_[offset];
    bytes_ = read;
    shown_ = functionFromBytes(bus, uint8_t(device & 0x1F), uint8_t(function & 7), bytes_);
    everRead_ = hasTable_ = true;
}

void RegisterTable::reread()
{
    if (!everRead_)
        return;
    const bool had = hasTable_;
    readAll(shown_.bus, shown_.device, shown_.function);
    // A tick keeps a failed FRESH's verdict: the fields still name no function.
    hasTable_ = had;
}

void RegisterTable::selectCell(int col, int row)
{
    setCell(0, 0, IntToHex(uint32_t((row - 1) * 16 + (col - 1)), 2));
}

}  // namespace viewer
