// The extended capabilities, from 0x100.
#pragma once

#include "facts.h"
#include "facts_header.h"

namespace viewer::facts {

inline constexpr const char *kLatencyScale[] = {"1ns", "32ns", "1024ns", "32768ns", "1048576ns", "33554432ns", "?", "?"};
inline constexpr const char *kTPowerOnScale[] = {"2us", "10us", "100us", "?"};

// Extended capabilities (from 0x100): a dword header, then their registers.

inline constexpr FieldDef kAerUe[] = {
    {0x00000010, "DLP"},     {0x00000020, "SDES"},      {0x00001000, "TLP"},      {0x00002000, "FCP"},
    {0x00004000, "CmpltTO"}, {0x00008000, "CmpltAbrt"}, {0x00010000, "UnxCmplt"}, {0x00020000, "RxOF"},
    {0x00040000, "MalfTLP"}, {0x00080000, "ECRC"},      {0x00100000, "UnsupReq"}, {0x00200000, "ACSViol"},
};
inline constexpr FieldDef kAerCe[] = {
    {0x0001, "RxErr"}, {0x0040, "BadTLP"}, {0x0080, "BadDLLP"}, {0x0100, "Rollover"}, {0x1000, "Timeout"},
    {0x2000, "AdvNonFatalErr"},
};
inline constexpr FieldDef kAerCap[] = {
    {0x001F, "First Error Pointer: ", Fmt::Hex}, {0x0020, "ECRCGenCap"}, {0x0040, "ECRCGenEn"},
    {0x0080, "ECRCChkCap"}, {0x0100, "ECRCChkEn"}, {0x0200, "MultHdrRecCap"}, {0x0400, "MultHdrRecEn"},
    {0x0800, "TLPPfxPres"}, {0x1000, "HdrLogCap"},
};
inline constexpr FieldDef kAerRootCmd[] = {{0x1, "CERptEn"}, {0x2, "NFERptEn"}, {0x4, "FERptEn"}};
inline constexpr FieldDef kAerRootSta[] = {
    {0x01, "CERcvd"}, {0x02, "MultCERcvd"}, {0x04, "UERcvd"}, {0x08, "MultUERcvd"}, {0x10, "FirstFatal"},
    {0x20, "NonFatalMsg"}, {0x40, "FatalMsg"}, {0xF8000000, "IntMsgNum ", Fmt::Dec},
};
inline constexpr FieldDef kAerSrc[] = {{0x0000FFFF, "ERR_COR: ", Fmt::Hex}, {0xFFFF0000, "ERR_FATAL/NONFATAL: ", Fmt::Hex}};
inline constexpr RegDef kAer[] = {
    EXT_HEADER,
    {0x04, 4, "Uncorrectable Error Status", FIELDS(kAerUe)},
    {0x08, 4, "Uncorrectable Error Mask", FIELDS(kAerUe)},
    {0x0C, 4, "Uncorrectable Error Severity", FIELDS(kAerUe)},
    {0x10, 4, "Correctable Error Status", FIELDS(kAerCe)},
    {0x14, 4, "Correctable Error Mask", FIELDS(kAerCe)},
    {0x18, 4, "Advanced Error Capabilities and Control", FIELDS(kAerCap)},
    {0x1C, 4, "Header Log 0"}, {0x20, 4, "Header Log 1"}, {0x24, 4, "Header Log 2"}, {0x28, 4, "Header Log 3"},
    {0x2C, 4, "Root Error Command", FIELDS(kAerRootCmd), Cond::AerRoot},
    {0x30, 4, "Root Error Status", FIELDS(kAerRootSta), Cond::AerRoot},
    {0x34, 4, "Error Source Identification", FIELDS(kAerSrc), Cond::AerRoot},
};
inline constexpr RegDef kDsn[] = {EXT_HEADER, {0x04, 4, "Serial Number Low"}, {0x08, 4, "Serial Number High"}};
inline constexpr FieldDef kLtrLatency[] = {{0x03FF, "Value=", Fmt::Dec}, {0x1C00, "Scale=", Fmt::Enum, NAMES(kLatencyScale)}};
inline constexpr RegDef kLtr[] = {
    EXT_HEADER,
    {0x04, 2, "Max Snoop Latency", FIELDS(kLtrLatency)},
    {0x06, 2, "Max No-Snoop Latency", FIELDS(kLtrLatency)},
};
inline constexpr FieldDef kL1ssCap[] = {
    {0x00000001, "PCI-PM_L1.2"}, {0x00000002, "PCI-PM_L1.1"}, {0x00000004, "ASPM_L1.2"}, {0x00000008, "ASPM_L1.1"},
    {0x00000010, "L1_PM_Substates"}, {0x0000FF00, "PortCommonModeRestoreTime=", Fmt::Dec},
    {0x00030000, "PortTPowerOnScale=", Fmt::Enum, NAMES(kTPowerOnScale)},
    {0x00F80000, "PortTPowerOnValue=", Fmt::Dec},
};
inline constexpr FieldDef kL1ssCtl1[] = {
    {0x00000001, "PCI-PM_L1.2"}, {0x00000002, "PCI-PM_L1.1"}, {0x00000004, "ASPM_L1.2"}, {0x00000008, "ASPM_L1.1"},
    {0x0000FF00, "T_CommonMode=", Fmt::Dec}, {0x03FF0000, "LTR1.2_ThresholdValue=", Fmt::Dec},
    {0xE0000000, "LTR1.2_ThresholdScale=", Fmt::Enum, NAMES(kLatencyScale)},
};
inline constexpr FieldDef kL1ssCtl2[] = {{0x03, "T_PwrOnScale=", Fmt::Enum, NAMES(kTPowerOnScale)}, {0xF8, "T_PwrOnValue=", Fmt::Dec}};
inline constexpr RegDef kL1ss[] = {
    EXT_HEADER,
    {0x04, 4, "L1 PM Substates Capabilities", FIELDS(kL1ssCap)},
    {0x08, 4, "L1 PM Substates Control 1", FIELDS(kL1ssCtl1)},
    {0x0C, 4, "L1 PM Substates Control 2", FIELDS(kL1ssCtl2)},
};
inline constexpr FieldDef kAcsFlags[] = {
    {0x01, "SrcValid"}, {0x02, "TransBlk"}, {0x04, "ReqRedir"}, {0x08, "CmpltRedir"}, {0x10, "UpstreamFwd"},
    {0x20, "EgressCtrl"}, {0x40, "DirectTrans"},
};
inline constexpr FieldDef kAcsCap[] = {
    {0x01, "SrcValid"}, {0x02, "TransBlk"}, {0x04, "ReqRedir"}, {0x08, "CmpltRedir"}, {0x10, "UpstreamFwd"},
    {0x20, "EgressCtrl"}, {0x40, "DirectTrans"}, {0xFF00, "EgressVectorSize=", Fmt::Dec},
};
inline constexpr RegDef kAcs[] = {
    EXT_HEADER,
    {0x04, 2, "ACS Capability", FIELDS(kAcsCap)},
    {0x06, 2, "ACS Control", FIELDS(kAcsFlags)},
};
inline constexpr FieldDef kLnkCtl3[] = {{0x1, "PerformEqu"}, {0x2, "LnkEquIntrruptEn"}};
inline constexpr FieldDef kLaneEq[] = {
    {0x000F, "DownstreamTxPreset=", Fmt::Dec}, {0x0070, "DownstreamRxPresetHint=", Fmt::Dec},
    {0x0F00, "UpstreamTxPreset=", Fmt::Dec}, {0x7000, "UpstreamRxPresetHint=", Fmt::Dec},
};
#define LANE_EQ(n) {0x0C + 2 * n, 2, "Lane " #n " Equalization Control", FIELDS(kLaneEq), Cond::LaneEntry, n}
inline constexpr RegDef kSecPcie[] = {
    EXT_HEADER,
    {0x04, 4, "Link Control 3", FIELDS(kLnkCtl3)},
    {0x08, 4, "Lane Error Status"},
    LANE_EQ(0), LANE_EQ(1), LANE_EQ(2), LANE_EQ(3), LANE_EQ(4), LANE_EQ(5), LANE_EQ(6), LANE_EQ(7),
    LANE_EQ(8), LANE_EQ(9), LANE_EQ(10), LANE_EQ(11), LANE_EQ(12), LANE_EQ(13), LANE_EQ(14), LANE_EQ(15),
    LANE_EQ(16), LANE_EQ(17), LANE_EQ(18), LANE_EQ(19), LANE_EQ(20), LANE_EQ(21), LANE_EQ(22), LANE_EQ(23),
    LANE_EQ(24), LANE_EQ(25), LANE_EQ(26), LANE_EQ(27), LANE_EQ(28), LANE_EQ(29), LANE_EQ(30), LANE_EQ(31),
};
inline constexpr FieldDef kRebarCap[] = {{0x00FFFFF0, "Sizes=", Fmt::Hex}};
inline constexpr FieldDef kRebarCtl[] = {{0x0007, "BAR=", Fmt::Dec}, {0x00E0, "NumBARs=", Fmt::Dec}, {0x1F00, "Size=", Fmt::SizeMB}};
#define REBAR(n, o)                                                                           \
    {o, 4, "Resizable BAR " #n " Capability", FIELDS(kRebarCap), Cond::RebarEntry, n},        \
        {o + 4, 4, "Resizable BAR " #n " Control", FIELDS(kRebarCtl), Cond::RebarEntry, n}
inline constexpr RegDef kRebar[] = {EXT_HEADER, REBAR(0, 0x04), REBAR(1, 0x0C), REBAR(2, 0x14),
                         REBAR(3, 0x1C), REBAR(4, 0x24), REBAR(5, 0x2C)};
inline constexpr FieldDef kSriovCap[] = {{0x00000001, "VF Migration"}, {0x00000002, "ARIHierarchyPreserved"},
                              {0x00000004, "VF10BitTagReq"}, {0xFFE00000, "IntMsgNum=", Fmt::Dec}};
inline constexpr FieldDef kSriovCtl[] = {{0x01, "VF Enable"}, {0x02, "Migration"}, {0x04, "Interrupt"}, {0x08, "MSE"},
                              {0x10, "ARIHierarchy"}, {0x20, "VF10BitTagReq"}};
inline constexpr FieldDef kSriovSta[] = {{0x01, "VF Migration"}};
inline constexpr RegDef kSriov[] = {
    EXT_HEADER,
    {0x04, 4, "SR-IOV Capabilities", FIELDS(kSriovCap)},
    {0x08, 2, "SR-IOV Control", FIELDS(kSriovCtl)},
    {0x0A, 2, "SR-IOV Status", FIELDS(kSriovSta)},
    {0x0C, 2, "Initial VFs"}, {0x0E, 2, "Total VFs"}, {0x10, 2, "Number of VFs"},
    {0x12, 1, "Function Dependency Link"}, {0x14, 2, "First VF Offset"}, {0x16, 2, "VF Stride"},
    {0x1A, 2, "VF Device ID"}, {0x1C, 4, "Supported Page Sizes"}, {0x20, 4, "System Page Size"},
    {0x24, 4, "VF Base Address 0", FIELDS(kBar)}, {0x28, 4, "VF Base Address 1", FIELDS(kBar)},
    {0x2C, 4, "VF Base Address 2", FIELDS(kBar)}, {0x30, 4, "VF Base Address 3", FIELDS(kBar)},
    {0x34, 4, "VF Base Address 4", FIELDS(kBar)}, {0x38, 4, "VF Base Address 5", FIELDS(kBar)},
    {0x3C, 4, "VF Migration State Array Offset"},
};
inline constexpr FieldDef kVsecHeader[] = {{0x0000FFFF, "ID=", Fmt::Hex}, {0x000F0000, "Rev=", Fmt::Dec}, {0xFFF00000, "Len=", Fmt::Hex}};
inline constexpr RegDef kVsec[] = {EXT_HEADER, {0x04, 4, "Vendor-Specific Header", FIELDS(kVsecHeader)}};


// Virtual Channel (and Multi-Function VC): the port's registers, then one
// entry of three registers for each VC past VC0 it counts, up to eight.
inline constexpr const char *kVcRefClk[] = {"100ns", "?1", "?2", "?3"};
inline constexpr FieldDef kVcCap1[] = {
    {0x00000007, "EVC=", Fmt::Dec}, {0x00000070, "LPEVC=", Fmt::Dec},
    {0x00000300, "RefClk=", Fmt::Enum, NAMES(kVcRefClk)}, {0x00000C00, "PATEntryBits=", Fmt::Pow2},
};
inline constexpr FieldDef kVcCap2[] = {
    {0x00000001, "Fixed"}, {0x00000002, "WRR32"}, {0x00000004, "WRR64"}, {0x00000008, "WRR128"},
    {0xFF000000, "VCArbTableOffset=", Fmt::Hex},
};
inline constexpr FieldDef kVcCtl[] = {{0x0001, "LoadTable"}, {0x000E, "ArbSelect=", Fmt::Dec}};
inline constexpr FieldDef kVcSta[] = {{0x0001, "InProgress"}};
inline constexpr FieldDef kVcResCap[] = {
    {0x00000001, "Fixed"}, {0x00000002, "WRR32"}, {0x00000004, "WRR64"}, {0x00000008, "WRR128"},
    {0x00000010, "TWRR128"}, {0x00000020, "WRR256"}, {0x00008000, "RejSnoopTrans"},
    {0x007F0000, "MaxTimeSlots=", Fmt::Plus1}, {0xFF000000, "PATOffset=", Fmt::Hex},
};
inline constexpr FieldDef kVcResCtl[] = {
    {0x000000FF, "TC/VC=", Fmt::Hex}, {0x00010000, "LoadTable"}, {0x000E0000, "ArbSelect=", Fmt::Dec},
    {0x07000000, "ID=", Fmt::Dec}, {0x80000000, "Enable"},
};
inline constexpr FieldDef kVcResSta[] = {{0x0001, "InProgress"}, {0x0002, "NegoPending"}};
#define VCRES(n, o)                                                                     \
    {o, 4, "VC" #n " Resource Capability", FIELDS(kVcResCap), Cond::VcEntry, n},         \
        {o + 4, 4, "VC" #n " Resource Control", FIELDS(kVcResCtl), Cond::VcEntry, n},    \
        {o + 0xA, 2, "VC" #n " Resource Status", FIELDS(kVcResSta), Cond::VcEntry, n}
inline constexpr RegDef kVc[] = {
    EXT_HEADER,
    {0x04, 4, "Port VC Capability 1", FIELDS(kVcCap1)},
    {0x08, 4, "Port VC Capability 2", FIELDS(kVcCap2)},
    {0x0C, 2, "Port VC Control", FIELDS(kVcCtl)},
    {0x0E, 2, "Port VC Status", FIELDS(kVcSta)},
    VCRES(0, 0x10), VCRES(1, 0x1C), VCRES(2, 0x28), VCRES(3, 0x34),
    VCRES(4, 0x40), VCRES(5, 0x4C), VCRES(6, 0x58), VCRES(7, 0x64),
};

inline constexpr FieldDef kPbData[] = {
    {0x000000FF, "BasePower=", Fmt::Dec}, {0x00000300, "DataScale=", Fmt::Dec}, {0x00001C00, "PMSubState=", Fmt::Dec},
    {0x00006000, "PMState=", Fmt::Dec}, {0x00038000, "Type=", Fmt::Dec}, {0x001C0000, "PowerRail=", Fmt::Dec},
};
inline constexpr FieldDef kPbCap[] = {{0x01, "SystemAllocated"}};
inline constexpr RegDef kPowerBudget[] = {
    EXT_HEADER, {0x04, 1, "Data Select"}, {0x08, 4, "Data", FIELDS(kPbData)},
    {0x0C, 1, "Power Budget Capability", FIELDS(kPbCap)},
};

// Root Complex Link: the element's description, then two registers (a
// description and a 64-bit address) for each link it counts.
inline constexpr FieldDef kRclDesc[] = {
    {0x0000000F, "EltType=", Fmt::Hex}, {0x0000FF00, "NumLinks=", Fmt::Dec}, {0x00FF0000, "ComponentID=", Fmt::Hex},
    {0xFF000000, "PortNumber=", Fmt::Hex},
};
inline constexpr FieldDef kRclLinkDesc[] = {
    {0x00000001, "LinkValid"}, {0x00000002, "LinkType"}, {0x00000004, "AssocRCRB"},
    {0x00FF0000, "TargetComponent=", Fmt::Hex}, {0xFF000000, "TargetPort=", Fmt::Hex},
};
#define RCLINK(n, o)                                                                           \
    {o, 4, "Link " #n " Description", FIELDS(kRclLinkDesc), Cond::LinkEntry, n},                \
        {o + 8, 4, "Link " #n " Address Low", nullptr, 0, Cond::LinkEntry, n},                  \
        {o + 12, 4, "Link " #n " Address High", nullptr, 0, Cond::LinkEntry, n}
inline constexpr RegDef kRcLink[] = {
    EXT_HEADER, {0x04, 4, "Element Self Description", FIELDS(kRclDesc)},
    RCLINK(0, 0x10), RCLINK(1, 0x20), RCLINK(2, 0x30), RCLINK(3, 0x40), RCLINK(4, 0x50), RCLINK(5, 0x60),
};

inline constexpr FieldDef kRcecBus[] = {{0x0000FF00, "NextBus=", Fmt::Hex}, {0x00FF0000, "LastBus=", Fmt::Hex}};
inline constexpr RegDef kRcec[] = {
    EXT_HEADER, {0x04, 4, "Association Bitmap for RCiEPs"}, {0x08, 4, "Associated Bus Numbers", FIELDS(kRcecBus)},
};

inline constexpr FieldDef kAriCap[] = {{0x0001, "MFVC"}, {0x0002, "ACS"}, {0xFF00, "Next Function: ", Fmt::Dec}};
inline constexpr FieldDef kAriCtl[] = {{0x0001, "MFVC"}, {0x0002, "ACS"}, {0x0070, "Function Group: ", Fmt::Dec}};
inline constexpr RegDef kAri[] = {
    EXT_HEADER, {0x04, 2, "ARI Capability", FIELDS(kAriCap)}, {0x06, 2, "ARI Control", FIELDS(kAriCtl)},
};

inline constexpr FieldDef kAtsCap[] = {
    {0x001F, "Invalidate Queue Depth: ", Fmt::Hex}, {0x0020, "PageAligned"}, {0x0040, "GlobalInvalidate"},
};
inline constexpr FieldDef kAtsCtl[] = {{0x001F, "Smallest Translation Unit: ", Fmt::Hex}, {0x8000, "Enable"}};
inline constexpr RegDef kAts[] = {
    EXT_HEADER, {0x04, 2, "ATS Capability", FIELDS(kAtsCap)}, {0x06, 2, "ATS Control", FIELDS(kAtsCtl)},
};

inline constexpr FieldDef kMcCap[] = {
    {0x003F, "MaxGroups ", Fmt::Plus1}, {0x3F00, "WindowSz ", Fmt::Dec}, {0x8000, "ECRCRegen"},
};
inline constexpr FieldDef kMcCtl[] = {{0x003F, "NumGroups ", Fmt::Plus1}, {0x8000, "Enable"}};
inline constexpr FieldDef kMcBar[] = {{0x0000003F, "IndexPos ", Fmt::Dec}, {0xFFFFF000, "BaseAddr ", Fmt::Masked}};
inline constexpr FieldDef kMcOverlay[] = {{0x0000003F, "OverlaySize ", Fmt::Dec}, {0xFFFFFFC0, "BaseAddr ", Fmt::Masked}};
inline constexpr RegDef kMulticast[] = {
    EXT_HEADER,
    {0x04, 2, "Multicast Capability", FIELDS(kMcCap)},
    {0x06, 2, "Multicast Control", FIELDS(kMcCtl)},
    {0x08, 4, "Multicast Base Address Low", FIELDS(kMcBar)}, {0x0C, 4, "Multicast Base Address High"},
    {0x10, 4, "Multicast Receive Low"}, {0x14, 4, "Multicast Receive High"},
    {0x18, 4, "Multicast Block All Low"}, {0x1C, 4, "Multicast Block All High"},
    {0x20, 4, "Multicast Block Untranslated Low"}, {0x24, 4, "Multicast Block Untranslated High"},
    {0x28, 4, "Multicast Overlay BAR Low", FIELDS(kMcOverlay)}, {0x2C, 4, "Multicast Overlay BAR High"},
};

inline constexpr FieldDef kPriCtl[] = {{0x0001, "Enable"}, {0x0002, "Reset"}};
inline constexpr FieldDef kPriSta[] = {{0x0001, "RF"}, {0x0002, "UPRGI"}, {0x0100, "Stopped"}, {0x8000, "PASID"}};
inline constexpr RegDef kPri[] = {
    EXT_HEADER,
    {0x04, 2, "Page Request Control", FIELDS(kPriCtl)},
    {0x06, 2, "Page Request Status", FIELDS(kPriSta)},
    {0x08, 4, "Outstanding Page Request Capacity"},
    {0x0C, 4, "Outstanding Page Request Allocation"},
};

inline constexpr const char *kTphTable[] = {"none", "TPH capability", "MSI-X table", "reserved"};
inline constexpr FieldDef kTphCap[] = {
    {0x00000001, "NoST"}, {0x00000002, "IntVec"}, {0x00000004, "DevSpec"}, {0x00000100, "ExtTPH"},
    {0x00000600, "STTable=", Fmt::Enum, NAMES(kTphTable)}, {0x07FF0000, "STTableSize=", Fmt::Plus1},
};
inline constexpr FieldDef kTphCtl[] = {{0x00000007, "STModeSelect=", Fmt::Dec}, {0x00000300, "TPHRequesterEnable=", Fmt::Dec}};
// The steering tag table, where it is in the capability: the first 64 entries
// by name (the rest, up to 2048, as raw dwords).
inline constexpr FieldDef kTphEntry[] = {{0x00FF, "ST Lower=", Fmt::Hex}, {0xFF00, "ST Upper=", Fmt::Hex}};
#define TPH_ST(n) {0x0C + 2 * n, 2, "ST Table Entry " #n, FIELDS(kTphEntry), Cond::TphEntry, n}
inline constexpr RegDef kTph[] = {
    EXT_HEADER, {0x04, 4, "TPH Requester Capability", FIELDS(kTphCap)},
    {0x08, 4, "TPH Requester Control", FIELDS(kTphCtl)},
    TPH_ST(0), TPH_ST(1), TPH_ST(2), TPH_ST(3), TPH_ST(4), TPH_ST(5), TPH_ST(6), TPH_ST(7),
    TPH_ST(8), TPH_ST(9), TPH_ST(10), TPH_ST(11), TPH_ST(12), TPH_ST(13), TPH_ST(14), TPH_ST(15),
    TPH_ST(16), TPH_ST(17), TPH_ST(18), TPH_ST(19), TPH_ST(20), TPH_ST(21), TPH_ST(22), TPH_ST(23),
    TPH_ST(24), TPH_ST(25), TPH_ST(26), TPH_ST(27), TPH_ST(28), TPH_ST(29), TPH_ST(30), TPH_ST(31),
    TPH_ST(32), TPH_ST(33), TPH_ST(34), TPH_ST(35), TPH_ST(36), TPH_ST(37), TPH_ST(38), TPH_ST(39),
    TPH_ST(40), TPH_ST(41), TPH_ST(42), TPH_ST(43), TPH_ST(44), TPH_ST(45), TPH_ST(46), TPH_ST(47),
    TPH_ST(48), TPH_ST(49), TPH_ST(50), TPH_ST(51), TPH_ST(52), TPH_ST(53), TPH_ST(54), TPH_ST(55),
    TPH_ST(56), TPH_ST(57), TPH_ST(58), TPH_ST(59), TPH_ST(60), TPH_ST(61), TPH_ST(62), TPH_ST(63),
};

inline constexpr FieldDef kPasidCap[] = {{0x0002, "Exec"}, {0x0004, "Priv"}, {0x1F00, "Max PASID Width: ", Fmt::Hex}};
inline constexpr FieldDef kPasidCtl[] = {{0x0001, "Enable"}, {0x0002, "Exec"}, {0x0004, "Priv"}};
inline constexpr RegDef kPasid[] = {
    EXT_HEADER, {0x04, 2, "PASID Capability", FIELDS(kPasidCap)}, {0x06, 2, "PASID Control", FIELDS(kPasidCtl)},
};

inline constexpr FieldDef kRtr1[] = {{0x00000FFF, "ResetTime=", Fmt::Hex}, {0x00FFF000, "DLUpTime=", Fmt::Hex}, {0x80000000, "Valid"}};
inline constexpr FieldDef kRtr2[] = {{0x00000FFF, "FLRTime=", Fmt::Hex}, {0x00FFF000, "D3HotToD0Time=", Fmt::Hex}};
inline constexpr RegDef kRtr[] = {
    EXT_HEADER, {0x04, 4, "Readiness Time Reporting 1", FIELDS(kRtr1)}, {0x08, 4, "Readiness Time Reporting 2", FIELDS(kRtr2)},
};

inline constexpr FieldDef kDvsec1[] = {{0x0000FFFF, "Vendor=", Fmt::Hex}, {0x000F0000, "Rev=", Fmt::Dec}, {0xFFF00000, "Len=", Fmt::Dec}};
inline constexpr FieldDef kDvsec2[] = {{0xFFFF, "ID=", Fmt::Hex}};
// CXL's structures (vendor 1E98): the function map, and global persistent
// flush's timeouts for a port and duration and power for a device.
inline constexpr const char *kCxlTimeScale[] = {"1us", "10us", "100us", "1ms", "10ms", "100ms", "1s", "10s"};
inline constexpr FieldDef kCxlGpfTime[] = {{0x000F, "Base=", Fmt::Dec}, {0x0F00, "Scale=", Fmt::Enum, NAMES(kCxlTimeScale)}};
#define CXL_FUNCMAP(n) {0x0C + 4 * n, 4, "Function Map " #n, nullptr, 0, Cond::Cxl, 2}
inline constexpr RegDef kDvsec[] = {
    EXT_HEADER, {0x04, 4, "Designated Vendor-Specific Header 1", FIELDS(kDvsec1)},
    {0x08, 2, "Designated Vendor-Specific Header 2", FIELDS(kDvsec2)},
    CXL_FUNCMAP(0), CXL_FUNCMAP(1), CXL_FUNCMAP(2), CXL_FUNCMAP(3),
    CXL_FUNCMAP(4), CXL_FUNCMAP(5), CXL_FUNCMAP(6), CXL_FUNCMAP(7),
    {0x0C, 2, "GPF Phase 1 Control", FIELDS(kCxlGpfTime), Cond::Cxl, 4},
    {0x0E, 2, "GPF Phase 2 Control", FIELDS(kCxlGpfTime), Cond::Cxl, 4},
    {0x0A, 2, "GPF Phase 2 Duration", FIELDS(kCxlGpfTime), Cond::Cxl, 5},
    {0x0C, 4, "GPF Phase 2 Power", nullptr, 0, Cond::Cxl, 5},
};

inline constexpr FieldDef kDoeCap[] = {{0x00000001, "IntSup"}, {0x00000FFE, "IntMsgNum=", Fmt::Hex}};
inline constexpr FieldDef kDoeCtl[] = {{0x00000001, "Abort"}, {0x00000002, "IntEn"}, {0x80000000, "Go"}};
inline constexpr FieldDef kDoeSta[] = {{0x00000001, "Busy"}, {0x00000002, "IntSta"}, {0x00000004, "Error"}, {0x80000000, "ObjectReady"}};
inline constexpr RegDef kDoe[] = {
    EXT_HEADER,
    {0x04, 4, "DOE Capabilities", FIELDS(kDoeCap)},
    {0x08, 4, "DOE Control", FIELDS(kDoeCtl)},
    {0x0C, 4, "DOE Status", FIELDS(kDoeSta)},
    {0x10, 4, "DOE Write Data Mailbox"},
    {0x14, 4, "DOE Read Data Mailbox"},
};

}  // namespace viewer::facts
