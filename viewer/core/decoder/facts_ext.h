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
inline constexpr RegDef kSecPcie[] = {
    EXT_HEADER,
    {0x04, 4, "Link Control 3", FIELDS(kLnkCtl3)},
    {0x08, 4, "Lane Error Status"},
};
inline constexpr FieldDef kRebarCap[] = {{0x00FFFFF0, "Sizes=", Fmt::Hex}};
inline constexpr FieldDef kRebarCtl[] = {{0x0007, "BAR=", Fmt::Dec}, {0x00E0, "NumBARs=", Fmt::Dec}, {0x1F00, "Size=", Fmt::Dec}};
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

}  // namespace viewer::facts
