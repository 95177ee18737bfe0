// The register table's logic, free of any window toolkit.
#include "registertable.h"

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

void RegisterTable::readAll()
{
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            setCell(j + 1, i + 1, IntToHex(ReadConfigByte(Bus, Dev, Func, i * 16 + j), 2));
}

void RegisterTable::selectCell(int col, int row)
{
    setCell(0, 0, IntToHex(uint32_t((row - 1) * 16 + (col - 1)), 2));
}

}  // namespace viewer
