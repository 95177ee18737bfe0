// The extended capabilities of PCI Express's link and port: Downstream Port
// Containment, Precision Time Measurement, Data Link Feature, the Physical
// Layer 16.0 and 32.0 GT/s capabilities and Lane Margining at the Receiver.
#pragma once

#include "facts.h"

namespace viewer::facts {

inline constexpr const char *kTwoDigits[] = {"00", "01", "02", "03"};

// Downstream Port Containment. The RP PIO registers belong to root ports
// with RP Extensions; how many dwords of their log there are, the log size says.
inline constexpr FieldDef kDpcCap[] = {
    {0x001F, "INT Msg #", Fmt::Dec}, {0x0020, "RPExt"}, {0x0040, "PoisonedTLP"}, {0x0080, "SwTrigger"},
    {0x0F00, "RP PIO Log ", Fmt::Dec}, {0x1000, "DL_ActiveErr"},
};
inline constexpr FieldDef kDpcCtl[] = {
    {0x0003, "Trigger:", Fmt::Dec}, {0x0004, "Cmpl"}, {0x0008, "INT"}, {0x0010, "ErrCor"},
    {0x0020, "PoisonedTLP"}, {0x0040, "SwTrigger"}, {0x0080, "DL_ActiveErr"},
};
inline constexpr FieldDef kDpcSta[] = {
    {0x0001, "Trigger"}, {0x0006, "Reason:", Fmt::Enum, NAMES(kTwoDigits)}, {0x0008, "INT"}, {0x0010, "RPBusy"},
    {0x0060, "TriggerExt:", Fmt::Enum, NAMES(kTwoDigits)}, {0x1F00, "RP PIO ErrPtr:", Fmt::Hex},
};
inline constexpr FieldDef kDpcSource[] = {{0xFFFF, "Source ID=", Fmt::Hex}};
inline constexpr FieldDef kRpPio[] = {
    {0x00000001, "CfgUR"}, {0x00000002, "CfgCA"}, {0x00000004, "CfgCTO"},
    {0x00000100, "IOUR"},  {0x00000200, "IOCA"},  {0x00000400, "IOCTO"},
    {0x00010000, "MemUR"}, {0x00020000, "MemCA"}, {0x00040000, "MemCTO"},
};
inline constexpr RegDef kDpc[] = {
    EXT_HEADER,
    {0x04, 2, "DPC Capability", FIELDS(kDpcCap)},
    {0x06, 2, "DPC Control", FIELDS(kDpcCtl)},
    {0x08, 2, "DPC Status", FIELDS(kDpcSta)},
    {0x0A, 2, "DPC Error Source ID", FIELDS(kDpcSource)},
    {0x0C, 4, "RP PIO Status", FIELDS(kRpPio), Cond::DpcRp},
    {0x10, 4, "RP PIO Mask", FIELDS(kRpPio), Cond::DpcRp},
    {0x14, 4, "RP PIO Severity", FIELDS(kRpPio), Cond::DpcRp},
    {0x18, 4, "RP PIO SysError", FIELDS(kRpPio), Cond::DpcRp},
    {0x1C, 4, "RP PIO Exception", FIELDS(kRpPio), Cond::DpcRp},
    {0x20, 4, "RP PIO Header Log 0", nullptr, 0, Cond::DpcRp, 1},
    {0x24, 4, "RP PIO Header Log 1", nullptr, 0, Cond::DpcRp, 2},
    {0x28, 4, "RP PIO Header Log 2", nullptr, 0, Cond::DpcRp, 3},
    {0x2C, 4, "RP PIO Header Log 3", nullptr, 0, Cond::DpcRp, 4},
    {0x30, 4, "RP PIO ImpSpec Log", nullptr, 0, Cond::DpcRp, 5},
    {0x34, 4, "RP PIO TLP Prefix Log 0", nullptr, 0, Cond::DpcRp, 6},
    {0x38, 4, "RP PIO TLP Prefix Log 1", nullptr, 0, Cond::DpcRp, 7},
    {0x3C, 4, "RP PIO TLP Prefix Log 2", nullptr, 0, Cond::DpcRp, 8},
    {0x40, 4, "RP PIO TLP Prefix Log 3", nullptr, 0, Cond::DpcRp, 9},
};

// Precision Time Measurement: a granularity of 0 is not given, 255 is
// anything above 254ns.
inline constexpr const char *kUnimplemented[] = {"Unimplemented"};
inline constexpr const char *kUnknown[] = {"Unknown"};
inline constexpr FieldDef kPtmCap[] = {
    {0x00000001, "Requester:"}, {0x00000002, "Responder:"}, {0x00000004, "Root:"},
    {0x0000FF00, "PTMClockGranularity: ", Fmt::Granularity, NAMES(kUnimplemented)},
};
inline constexpr FieldDef kPtmCtl[] = {
    {0x00000001, "Enabled:"}, {0x00000002, "RootSelected:"},
    {0x0000FF00, "PTMEffectiveGranularity: ", Fmt::Granularity, NAMES(kUnknown)},
};
inline constexpr RegDef kPtm[] = {
    EXT_HEADER,
    {0x04, 4, "PTM Capability", FIELDS(kPtmCap)},
    {0x08, 4, "PTM Control", FIELDS(kPtmCtl)},
};

// Data Link Feature: bit 0 of the feature vectors is Scaled Flow Control.
inline constexpr FieldDef kDlfCap[] = {
    {0x007FFFFF, "LocalFeatures=", Fmt::Hex}, {0x00000001, "ScaledFlowControl"}, {0x80000000, "ExchangeEnable"},
};
inline constexpr FieldDef kDlfSta[] = {
    {0x007FFFFF, "RemoteFeatures=", Fmt::Hex}, {0x00000001, "ScaledFlowControl"}, {0x80000000, "RemoteValid"},
};
inline constexpr RegDef kDlf[] = {
    EXT_HEADER,
    {0x04, 4, "Data Link Feature Capabilities", FIELDS(kDlfCap)},
    {0x08, 4, "Data Link Feature Status", FIELDS(kDlfSta)},
};

// The physical layer capabilities end in one byte per lane of the link's
// maximum width, the presets each end of the link transmits at that rate.
inline constexpr FieldDef kLanePresets[] = {{0x0F, "DownstreamTxPreset=", Fmt::Dec}, {0xF0, "UpstreamTxPreset=", Fmt::Dec}};
#define LANE_PRESETS(n) {0x20 + n, 1, "Lane " #n " Equalization Control", FIELDS(kLanePresets), Cond::PcieLane, n}
#define ALL_LANES(X)                                                                                         \
    X(0), X(1), X(2), X(3), X(4), X(5), X(6), X(7), X(8), X(9), X(10), X(11), X(12), X(13), X(14), X(15),    \
        X(16), X(17), X(18), X(19), X(20), X(21), X(22), X(23), X(24), X(25), X(26), X(27), X(28), X(29), X(30), \
        X(31)

inline constexpr FieldDef kPl16Sta[] = {
    {0x01, "EqualizationComplete"}, {0x02, "EqualizationPhase1"}, {0x04, "EqualizationPhase2"},
    {0x08, "EqualizationPhase3"}, {0x10, "LinkEqualizationRequest"},
};
inline constexpr RegDef kPl16[] = {
    EXT_HEADER,
    {0x04, 4, "16.0 GT/s Capabilities"},
    {0x08, 4, "16.0 GT/s Control"},
    {0x0C, 4, "16.0 GT/s Status", FIELDS(kPl16Sta)},
    {0x10, 4, "16.0 GT/s Local Data Parity Mismatch Status"},
    {0x14, 4, "16.0 GT/s First Retimer Data Parity Mismatch Status"},
    {0x18, 4, "16.0 GT/s Second Retimer Data Parity Mismatch Status"},
    ALL_LANES(LANE_PRESETS),
};

inline constexpr FieldDef kPl32Cap[] = {
    {0x0001, "EquBypassToHighestRate"}, {0x0002, "NoEquNeeded"}, {0x0100, "ModTsMode0PCIe"},
    {0x0200, "ModTsMode1TrainingSetMsg"}, {0x0400, "ModTsMode2AltProtocol"},
};
inline constexpr FieldDef kPl32Ctl[] = {
    {0x0001, "EquBypassToHighestRateDis"}, {0x0002, "NoEquNeededDis"}, {0x0700, "ModTsUsageMode=", Fmt::Dec},
};
inline constexpr FieldDef kPl32Sta[] = {
    {0x0001, "EqualizationComplete"}, {0x0002, "EqualizationPhase1"}, {0x0004, "EqualizationPhase2"},
    {0x0008, "EqualizationPhase3"}, {0x0010, "LinkEqualizationRequest"}, {0x0020, "ModTsRcvd"},
    {0x00C0, "RcvdEnhancedLinkCtl=", Fmt::Dec}, {0x0100, "TxPrecodingOn"}, {0x0200, "TxPrecodeRequest"},
    {0x0400, "NoEquNeededRcvd"},
};
inline constexpr FieldDef kModTs1[] = {
    {0x00000007, "UsageMode=", Fmt::Dec}, {0x0000FFF8, "Information1=", Fmt::Hex}, {0xFFFF0000, "VendorID=", Fmt::Hex},
};
inline constexpr FieldDef kModTs2[] = {
    {0x00FFFFFF, "Information2=", Fmt::Hex}, {0x03000000, "AltProtocolNegotiationStatus=", Fmt::Dec},
};
inline constexpr RegDef kPl32[] = {
    EXT_HEADER,
    {0x04, 4, "32.0 GT/s Capabilities", FIELDS(kPl32Cap)},
    {0x08, 4, "32.0 GT/s Control", FIELDS(kPl32Ctl)},
    {0x0C, 4, "32.0 GT/s Status", FIELDS(kPl32Sta)},
    {0x10, 4, "Received Modified TS Data 1", FIELDS(kModTs1)},
    {0x14, 4, "Received Modified TS Data 2", FIELDS(kModTs2)},
    {0x18, 4, "Transmitted Modified TS Data 1", FIELDS(kModTs1)},
    {0x1C, 4, "Transmitted Modified TS Data 2", FIELDS(kModTs2)},
    ALL_LANES(LANE_PRESETS),
};

// Lane Margining at the Receiver: the port's two registers, then a control
// and a status register for each lane of the link's maximum width.
inline constexpr FieldDef kMarginCap[] = {{0x0001, "MarginingUsesDriverSoftware"}};
inline constexpr FieldDef kMarginSta[] = {{0x0001, "MarginingReady"}, {0x0002, "MarginingSoftwareReady"}};
inline constexpr FieldDef kMarginLaneCtl[] = {
    {0x0007, "ReceiverNumber=", Fmt::Dec}, {0x0038, "MarginType=", Fmt::Dec}, {0x0040, "UsageModel=", Fmt::Dec},
    {0xFF00, "MarginPayload=", Fmt::Hex},
};
inline constexpr FieldDef kMarginLaneSta[] = {
    {0x0007, "ReceiverNumberStatus=", Fmt::Dec}, {0x0038, "MarginTypeStatus=", Fmt::Dec},
    {0x0040, "UsageModelStatus=", Fmt::Dec}, {0xFF00, "MarginPayloadStatus=", Fmt::Hex},
};
#define LANE_MARGINING(n)                                                                                       \
    {0x08 + 4 * n, 2, "Lane " #n " Margining Control", FIELDS(kMarginLaneCtl), Cond::PcieLane, n},             \
        {0x0A + 4 * n, 2, "Lane " #n " Margining Status", FIELDS(kMarginLaneSta), Cond::PcieLane, n}
inline constexpr RegDef kMargining[] = {
    EXT_HEADER,
    {0x04, 2, "Margining Port Capabilities", FIELDS(kMarginCap)},
    {0x06, 2, "Margining Port Status", FIELDS(kMarginSta)},
    ALL_LANES(LANE_MARGINING),
};

#undef LANE_PRESETS
#undef LANE_MARGINING
#undef ALL_LANES

}  // namespace viewer::facts
