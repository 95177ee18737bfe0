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
    {0x05, 1, "VirtIO id", nullptr, 0, Cond::VirtIo},
    {0x06, 2, "VirtIO padding", nullptr, 0, Cond::VirtIo},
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
// The two link blocks (a slave's two links, a host's one) and MSI mapping
// have registers of their own; the other kinds are the command alone.
inline constexpr FieldDef kHtCommand[] = {{0xE000, "Type=", Fmt::Hex}, {0xF800, "ExtType=", Fmt::Hex}};
inline constexpr RegDef kHt[] = {CAP_HEADER, {0x02, 2, "Command", FIELDS(kHtCommand)}};
inline constexpr const char *kHtWidth[] = {"8bit", "16bit", "[2]", "32bit", "2bit", "4bit", "[6]", "N/C"};
inline constexpr const char *kHtFreq[] = {"200MHz", "300MHz", "400MHz", "500MHz", "600MHz", "800MHz", "1.0GHz", "1.2GHz",
                                          "1.4GHz", "1.6GHz", "[a]", "[b]", "[c]", "[d]", "[e]", "Vend"};
inline constexpr FieldDef kHtSlaveCommand[] = {
    {0x001F, "BaseUnitID=", Fmt::Dec}, {0x03E0, "UnitCnt=", Fmt::Dec}, {0x0400, "MastHost"}, {0x0800, "DefDir"},
    {0x1000, "DUL"}, {0xE000, "Type=", Fmt::Hex},
};
inline constexpr FieldDef kHtHostCommand[] = {
    {0x0001, "WarmRst"}, {0x0002, "DblEnd"}, {0x007C, "DevNum=", Fmt::Dec}, {0x0080, "ChainSide"}, {0x0100, "HostHide"},
    {0x0400, "Slave"}, {0x0800, "<EOCErr"}, {0x1000, "DUL"}, {0xE000, "Type=", Fmt::Hex},
};
inline constexpr FieldDef kHtLinkControl[] = {
    {0x0002, "CFlE"}, {0x0004, "CST"}, {0x0008, "CFE"}, {0x0010, "<LkFail"}, {0x0020, "Init"}, {0x0040, "EOC"},
    {0x0080, "TXO"}, {0x0F00, "<CRCErr=", Fmt::Hex}, {0x1000, "IsocEn"}, {0x2000, "LSEn"}, {0x4000, "ExtCTL"},
    {0x8000, "64b"},
};
inline constexpr FieldDef kHtLinkConfig[] = {
    {0x0007, "MLWI=", Fmt::Enum, NAMES(kHtWidth)}, {0x0008, "DwFcIn"}, {0x0070, "MLWO=", Fmt::Enum, NAMES(kHtWidth)},
    {0x0080, "DwFcOut"}, {0x0700, "LWI=", Fmt::Enum, NAMES(kHtWidth)}, {0x0800, "DwFcInEn"},
    {0x7000, "LWO=", Fmt::Enum, NAMES(kHtWidth)}, {0x8000, "DwFcOutEn"},
};
inline constexpr FieldDef kHtRevision[] = {{0xE0, "Major=", Fmt::Dec}, {0x1F, "Minor=", Fmt::Dec}};
inline constexpr FieldDef kHtFreqError[] = {
    {0x0F, "Freq=", Fmt::Enum, NAMES(kHtFreq)}, {0x10, "<Prot"}, {0x20, "<Ovfl"}, {0x40, "<EOC"}, {0x80, "CTLTm"},
};
inline constexpr FieldDef kHtFreqCap[] = {
    {0x0001, "200MHz"}, {0x0002, "300MHz"}, {0x0004, "400MHz"}, {0x0008, "500MHz"}, {0x0010, "600MHz"},
    {0x0020, "800MHz"}, {0x0040, "1.0GHz"}, {0x0080, "1.2GHz"}, {0x0100, "1.4GHz"}, {0x0200, "1.6GHz"},
    {0x8000, "Vend"},
};
inline constexpr FieldDef kHtFeature[] = {
    {0x0001, "IsocFC"}, {0x0002, "LDTSTOP"}, {0x0004, "CRCTM"}, {0x0008, "ECTLT"}, {0x0010, "64bA"}, {0x0020, "UIDRD"},
    {0x0100, "ExtRS"}, {0x0200, "UCnfE"},
};
inline constexpr FieldDef kHtErrorHandling[] = {
    {0x0001, "PFlE"}, {0x0002, "OFlE"}, {0x0004, "PFE"}, {0x0008, "OFE"}, {0x0010, "EOCFE"}, {0x0020, "RFE"},
    {0x0040, "CRCFE"}, {0x0080, "SERRFE"}, {0x0100, "CF"}, {0x0200, "RE"}, {0x0400, "PNFE"}, {0x0800, "ONFE"},
    {0x1000, "EOCNFE"}, {0x2000, "RNFE"}, {0x4000, "CRCNFE"}, {0x8000, "SERRNFE"},
};
inline constexpr RegDef kHtSlave[] = {
    CAP_HEADER,
    {0x02, 2, "Command", FIELDS(kHtSlaveCommand)},
    {0x04, 2, "Link Control 0", FIELDS(kHtLinkControl)},
    {0x06, 2, "Link Config 0", FIELDS(kHtLinkConfig)},
    {0x08, 2, "Link Control 1", FIELDS(kHtLinkControl)},
    {0x0A, 2, "Link Config 1", FIELDS(kHtLinkConfig)},
    {0x0C, 1, "Revision ID", FIELDS(kHtRevision)},
    {0x0D, 1, "Link Frequency/Error 0", FIELDS(kHtFreqError)},
    {0x0E, 2, "Link Frequency Capability 0", FIELDS(kHtFreqCap)},
    {0x10, 1, "Feature Capability", kHtFeature, 6},
    {0x11, 1, "Link Frequency/Error 1", FIELDS(kHtFreqError)},
    {0x12, 2, "Link Frequency Capability 1", FIELDS(kHtFreqCap)},
    {0x14, 2, "Enumeration Scratchpad"},
    {0x16, 2, "Error Handling", FIELDS(kHtErrorHandling)},
    {0x18, 1, "Memory Base Upper"},
    {0x19, 1, "Memory Limit Upper"},
    {0x1A, 1, "Bus Number"},
};
inline constexpr RegDef kHtHost[] = {
    CAP_HEADER,
    {0x02, 2, "Command", FIELDS(kHtHostCommand)},
    {0x04, 2, "Link Control", FIELDS(kHtLinkControl)},
    {0x06, 2, "Link Config", FIELDS(kHtLinkConfig)},
    {0x08, 1, "Revision ID", FIELDS(kHtRevision)},
    {0x09, 1, "Link Frequency/Error", FIELDS(kHtFreqError)},
    {0x0A, 2, "Link Frequency Capability", FIELDS(kHtFreqCap)},
    {0x0C, 2, "Feature Capability", FIELDS(kHtFeature)},
    {0x10, 2, "Enumeration Scratchpad"},
    {0x12, 2, "Error Handling", FIELDS(kHtErrorHandling)},
    {0x14, 1, "Memory Base Upper"},
    {0x15, 1, "Memory Limit Upper"},
};
inline constexpr FieldDef kHtMsiCommand[] = {{0x0001, "Enable"}, {0x0002, "Fixed"}, {0xF800, "ExtType=", Fmt::Hex}};
inline constexpr FieldDef kHtMsiLow[] = {{0xFFF00000, "Base=", Fmt::Masked}};
inline constexpr RegDef kHtMsiMap[] = {
    CAP_HEADER,
    {0x02, 2, "Command", FIELDS(kHtMsiCommand)},
    {0x04, 4, "Mapping Address Base Low", FIELDS(kHtMsiLow)},
    {0x08, 4, "Mapping Address Base High"},
};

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

// Enhanced Allocation: a bridge's fixed bus numbers, then entries of as many
// dwords as each says (decode.cpp walks them).
inline constexpr FieldDef kEaEntries[] = {{0x3F, "NumEntries=", Fmt::Dec}};
inline constexpr RegDef kEa[] = {CAP_HEADER, {0x02, 2, "Num Entries", FIELDS(kEaEntries)}};
inline constexpr FieldDef kEaBus[] = {{0x00FF, "secondary=", Fmt::Dec}, {0xFF00, "subordinate=", Fmt::Dec}};
inline constexpr FieldDef kEaEntryHeader[] = {
    {0x00000007, "EntrySize=", Fmt::Dec}, {0x000000F0, "BEI=", Fmt::Dec}, {0x0000FF00, "PrimaryProperties=", Fmt::Hex},
    {0x00FF0000, "SecondaryProperties=", Fmt::Hex}, {0x40000000, "Writable"}, {0x80000000, "Enable"},
};
inline constexpr FieldDef kEaBase[] = {{0x00000002, "64bit"}, {0xFFFFFFFC, "Base=", Fmt::Masked}};
inline constexpr FieldDef kEaMaxOffset[] = {{0x00000002, "64bit"}, {0xFFFFFFFC, "MaxOffset=", Fmt::Masked}};

}  // namespace viewer::facts
