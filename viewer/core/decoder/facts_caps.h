// The capabilities of the list at 0x34, but PCI Express (facts_pcie.h).
#pragma once

#include "facts.h"

namespace viewer::facts {

inline constexpr const char *kPowerState[] = {"D0", "D1", "D2", "D3hot"};
inline constexpr const char *kAuxCurrent[] = {"0mA", "55mA", "100mA", "160mA", "220mA", "270mA", "320mA", "375mA"};

// Capabilities (the list at 0x34). Every one starts with its ID and next pointer.

inline constexpr FieldDef kPmc[] = {
    {0x0007, "Version=", Fmt::Dec}, {0x0008, "PMEClk"}, {0x0020, "DSI"},
    {0x01C0, "AuxCurrent=", Fmt::Enum, NAMES(kAuxCurrent)}, {0x0200, "D1"}, {0x0400, "D2"},
    {0x0800, "PME(D0)"}, {0x1000, "PME(D1)"}, {0x2000, "PME(D2)"}, {0x4000, "PME(D3hot)"}, {0x8000, "PME(D3cold)"},
};
inline constexpr FieldDef kPmcsr[] = {
    {0x0003, "", Fmt::Enum, NAMES(kPowerState)}, {0x0008, "NoSoftRst"}, {0x0100, "PME-Enable"},
    {0x1E00, "DSel=", Fmt::Dec}, {0x6000, "DScale=", Fmt::Dec}, {0x8000, "PME"},
};
inline constexpr FieldDef kPmBridge[] = {{0x40, "B2/B3"}, {0x80, "BPCC"}};
inline constexpr RegDef kPm[] = {
    CAP_HEADER,
    {0x02, 2, "Power Management Capabilities", FIELDS(kPmc)},
    {0x04, 2, "Power Management Control/Status", FIELDS(kPmcsr)},
    {0x06, 1, "Bridge Extensions", FIELDS(kPmBridge)},
    {0x07, 1, "Data"},
};

inline constexpr FieldDef kMsiControl[] = {
    {0x0001, "Enable"}, {0x000E, "MultipleMessageCapable=", Fmt::Dec}, {0x0070, "MultipleMessageEnable=", Fmt::Dec},
    {0x0080, "64bit"}, {0x0100, "Maskable"}, {0x0200, "ExtMsgData"},
};
inline constexpr RegDef kMsi[] = {
    CAP_HEADER,
    {0x02, 2, "Message Control", FIELDS(kMsiControl)},
    {0x04, 4, "Message Address"},
    {0x08, 2, "Message Data", nullptr, 0, Cond::Msi32},
    {0x08, 4, "Message Upper Address", nullptr, 0, Cond::Msi64},
    {0x0C, 2, "Message Data", nullptr, 0, Cond::Msi64},
    {0x0C, 4, "Mask Bits", nullptr, 0, Cond::Msi32Mask},
    {0x10, 4, "Pending Bits", nullptr, 0, Cond::Msi32Mask},
    {0x10, 4, "Mask Bits", nullptr, 0, Cond::Msi64Mask},
    {0x14, 4, "Pending Bits", nullptr, 0, Cond::Msi64Mask},
};

inline constexpr FieldDef kMsixControl[] = {{0x07FF, "TableSize=", Fmt::Dec}, {0x4000, "Masked"}, {0x8000, "Enable"}};
inline constexpr FieldDef kMsixBir[] = {{0x7, "BAR=", Fmt::Dec}, {0xFFFFFFF8, "offset=", Fmt::Hex}};
inline constexpr RegDef kMsix[] = {
    CAP_HEADER,
    {0x02, 2, "Message Control", FIELDS(kMsixControl)},
    {0x04, 4, "Table Offset/BIR", FIELDS(kMsixBir)},
    {0x08, 4, "PBA Offset/BIR", FIELDS(kMsixBir)},
};

inline constexpr FieldDef kVendorLen[] = {{0xFF, "Len=", Fmt::Hex}};
inline constexpr RegDef kVendor[] = {CAP_HEADER, {0x02, 1, "Length", FIELDS(kVendorLen)}};
inline constexpr RegDef kSsvid[] = {CAP_HEADER, {0x04, 2, "Subsystem Vendor ID"}, {0x06, 2, "Subsystem ID"}};

}  // namespace viewer::facts
