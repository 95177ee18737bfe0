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
    {0x0001, "Enable"}, {0x000E, "MultipleMessageCapable=", Fmt::Pow2}, {0x0070, "MultipleMessageEnable=", Fmt::Pow2},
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

inline constexpr FieldDef kMsixControl[] = {{0x07FF, "Count=", Fmt::Plus1}, {0x4000, "Masked"}, {0x8000, "Enable"}};
inline constexpr FieldDef kMsixBir[] = {{0x7, "BAR=", Fmt::Dec}, {0xFFFFFFF8, "offset=", Fmt::Masked}};
inline constexpr RegDef kMsix[] = {
    CAP_HEADER,
    {0x02, 2, "Message Control", FIELDS(kMsixControl)},
    {0x04, 4, "Table Offset/BIR", FIELDS(kMsixBir)},
    {0x08, 4, "PBA Offset/BIR", FIELDS(kMsixBir)},
};

// Vendor Specific: its length, and where the vendor is VirtIO, its layout.
inline constexpr const char *kVirtioType[] = {"<unknown>", "CommonCfg", "Notify", "ISR", "DeviceCfg"};
inline constexpr FieldDef kVirtioCfgType[] = {{0xFF, "", Fmt::Enum, NAMES(kVirtioType)}};
inline constexpr RegDef kVendor[] = {
    CAP_HEADER,
    {0x02, 1, "Length"},
    {0x03, 1, "VirtIO cfg_type", FIELDS(kVirtioCfgType), Cond::VirtIo},
    {0x04, 1, "VirtIO bar", nullptr, 0, Cond::VirtIo},
    {0x08, 4, "VirtIO offset", nullptr, 0, Cond::VirtIo},
    {0x0C, 4, "VirtIO length", nullptr, 0, Cond::VirtIo},
    {0x10, 4, "VirtIO notify_off_multiplier", nullptr, 0, Cond::VirtIoNotify},
};
inline constexpr RegDef kSsvid[] = {CAP_HEADER, {0x04, 2, "Subsystem Vendor ID"}, {0x06, 2, "Subsystem ID"}};

inline constexpr FieldDef kAgpVersion[] = {{0x0F, "Minor=", Fmt::Dec}, {0xF0, "Major=", Fmt::Dec}};
inline constexpr FieldDef kAgpStatus[] = {
    {0x00000007, "Rate=", Fmt::Hex}, {0x00000008, "AGP3"}, {0x00000010, "FW"}, {0x00000020, "64bit"},
    {0x00000040, "HTrans"}, {0x00000080, "GART64"}, {0x00000100, "ITACoh"}, {0x00000200, "SBA"},
    {0x00001C00, "Cal=", Fmt::Dec}, {0x0000E000, "ArqSz=", Fmt::Dec}, {0x00010000, "Iso"},
    {0xFF000000, "RQ=", Fmt::Plus1},
};
inline constexpr FieldDef kAgpCommand[] = {
    {0x00000007, "Rate=", Fmt::Hex}, {0x00000010, "FW"}, {0x00000020, "64bit"}, {0x00000080, "GART64"},
    {0x00000100, "AGP"}, {0x00000200, "SBA"}, {0x00001C00, "Cal=", Fmt::Dec}, {0x0000E000, "ArqSz=", Fmt::Dec},
    {0xFF000000, "RQ=", Fmt::Plus1},
};
inline constexpr RegDef kAgp[] = {
    CAP_HEADER,
    {0x02, 1, "Version", FIELDS(kAgpVersion)},
    {0x04, 4, "Status", FIELDS(kAgpStatus)},
    {0x08, 4, "Command", FIELDS(kAgpCommand)},
};

inline constexpr FieldDef kVpdAddress[] = {{0x7FFF, "Address=", Fmt::Hex}, {0x8000, "F"}};
inline constexpr RegDef kVpd[] = {CAP_HEADER, {0x02, 2, "VPD Address", FIELDS(kVpdAddress)}, {0x04, 4, "VPD Data"}};

inline constexpr FieldDef kSlotId[] = {{0x1F, "Slots=", Fmt::Dec}, {0x20, "First"}};
inline constexpr RegDef kSlot[] = {CAP_HEADER, {0x02, 1, "Expansion Slot", FIELDS(kSlotId)}, {0x03, 1, "Chassis Number"}};

// PCI-X: one layout for bridges, one for the rest.
inline constexpr const char *kPcixByteCount[] = {"512", "1024", "2048", "4096"};
inline constexpr const char *kPcixSplits[] = {"1", "2", "3", "4", "8", "12", "16", "32"};
inline constexpr const char *kPcixCumulative[] = {"8", "16", "32", "64", "128", "256", "512", "1024"};
inline constexpr const char *kPcixComplexity[] = {"simple", "bridge"};
inline constexpr const char *kPcixFreq[] = {"conv", "66MHz", "100MHz", "133MHz", "?4", "?5", "?6", "?7"};
inline constexpr FieldDef kPcixCommand[] = {
    {0x0001, "DPERE"}, {0x0002, "ERO"}, {0x000C, "RBC=", Fmt::Enum, NAMES(kPcixByteCount)},
    {0x0070, "OST=", Fmt::Enum, NAMES(kPcixSplits)},
};
inline constexpr FieldDef kPcixStatus[] = {
    {0x00000007, "Function=", Fmt::Dec}, {0x000000F8, "Device=", Fmt::Hex}, {0x0000FF00, "Bus=", Fmt::Hex},
    {0x00010000, "64bit"}, {0x00020000, "133MHz"}, {0x00040000, "SCD"}, {0x00080000, "USC"},
    {0x00100000, "DC=", Fmt::Enum, NAMES(kPcixComplexity)}, {0x00600000, "DMMRBC=", Fmt::Enum, NAMES(kPcixByteCount)},
    {0x03800000, "DMOST=", Fmt::Enum, NAMES(kPcixSplits)}, {0x1C000000, "DMCRS=", Fmt::Enum, NAMES(kPcixCumulative)},
    {0x20000000, "RSCEM"}, {0x40000000, "266MHz"}, {0x80000000, "533MHz"},
};
inline constexpr RegDef kPcix[] = {
    CAP_HEADER, {0x02, 2, "Command", FIELDS(kPcixCommand)}, {0x04, 4, "Status", FIELDS(kPcixStatus)},
};
inline constexpr FieldDef kPcixSecStatus[] = {
    {0x0001, "64bit"}, {0x0002, "133MHz"}, {0x0004, "SCD"}, {0x0008, "USC"}, {0x0010, "SCO"}, {0x0020, "SRD"},
    {0x01C0, "Freq=", Fmt::Enum, NAMES(kPcixFreq)},
};
inline constexpr FieldDef kPcixBridgeStatus[] = {
    {0x00000007, "Function=", Fmt::Dec}, {0x000000F8, "Device=", Fmt::Hex}, {0x0000FF00, "Bus=", Fmt::Hex},
    {0x00010000, "64bit"}, {0x00020000, "133MHz"}, {0x00040000, "SCD"}, {0x00080000, "USC"}, {0x00100000, "SCO"},
    {0x00200000, "SRD"},
};
inline constexpr FieldDef kPcixSplit[] = {{0x0000FFFF, "Capacity=", Fmt::Dec}, {0xFFFF0000, "CommitmentLimit=", Fmt::Dec}};
inline constexpr RegDef kPcixBridge[] = {
    CAP_HEADER,
    {0x02, 2, "Secondary Status", FIELDS(kPcixSecStatus)},
    {0x04, 4, "Bridge Status", FIELDS(kPcixBridgeStatus)},
    {0x08, 4, "Upstream Split Transaction Control", FIELDS(kPcixSplit)},
    {0x0C, 4, "Downstream Split Transaction Control", FIELDS(kPcixSplit)},
};

// HyperTransport: the command's top bits say which kind of block follows.
inline constexpr FieldDef kHtCommand[] = {{0xE000, "Type=", Fmt::Hex}, {0xF800, "ExtType=", Fmt::Hex}};
inline constexpr RegDef kHt[] = {CAP_HEADER, {0x02, 2, "Command", FIELDS(kHtCommand)}};

inline constexpr FieldDef kDebugPort[] = {{0x1FFF, "offset=", Fmt::Hex}, {0xE000, "BAR=", Fmt::Dec}};
inline constexpr RegDef kDebug[] = {CAP_HEADER, {0x02, 2, "Debug Port", FIELDS(kDebugPort)}};

inline constexpr RegDef kHotplug[] = {
    CAP_HEADER, {0x02, 1, "DWORD Select"}, {0x03, 1, "Pending"}, {0x04, 4, "DWORD Data"},
};

inline constexpr FieldDef kSataRev[] = {{0x0F, "Minor=", Fmt::Dec}, {0xF0, "Major=", Fmt::Dec}};
inline constexpr FieldDef kSataBar[] = {{0x0000000F, "BARLoc=", Fmt::Hex}, {0x00FFFFF0, "Offset=", Fmt::Hex}};
inline constexpr RegDef kSata[] = {
    CAP_HEADER, {0x02, 1, "Revision", FIELDS(kSataRev)}, {0x04, 4, "BAR Offset", FIELDS(kSataBar)},
};

inline constexpr FieldDef kAfCap[] = {{0x01, "TP"}, {0x02, "FLR"}};
inline constexpr FieldDef kAfCtrl[] = {{0x01, "FLR"}};
inline constexpr FieldDef kAfStatus[] = {{0x01, "TP"}};
inline constexpr RegDef kAf[] = {
    CAP_HEADER, {0x02, 1, "Length"}, {0x03, 1, "AF Capabilities", FIELDS(kAfCap)},
    {0x04, 1, "AF Control", FIELDS(kAfCtrl)}, {0x05, 1, "AF Status", FIELDS(kAfStatus)},
};

inline constexpr FieldDef kEaEntries[] = {{0x3F, "NumEntries=", Fmt::Dec}};
inline constexpr RegDef kEa[] = {CAP_HEADER, {0x02, 2, "Num Entries", FIELDS(kEaEntries)}};

}  // namespace viewer::facts
