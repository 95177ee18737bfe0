// The PCI Express capability (ID 10).
#pragma once

#include "facts.h"

namespace viewer::facts {

inline constexpr const char *kPayload[] = {"128 bytes",  "256 bytes",  "512 bytes",  "1024 bytes",
                                           "2048 bytes", "4096 bytes", "8192 bytes", "16384 bytes"};
inline constexpr const char *kPcieType[] = {"Endpoint", "Legacy Endpoint", "Unknown type 2", "Unknown type 3", "Root Port",
                                 "Upstream Port", "Downstream Port", "PCI-Express to PCI/PCI-X Bridge",
                                 "PCI/PCI-X to PCI-Express Bridge", "Root Complex Integrated Endpoint",
                                 "Root Complex Event Collector"};
inline constexpr const char *kL0sLatency[] = {"<64ns", "<128ns", "<256ns", "<512ns", "<1us", "<2us", "<4us", "unlimited"};
inline constexpr const char *kL1Latency[] = {"<1us", "<2us", "<4us", "<8us", "<16us", "<32us", "<64us", "unlimited"};
inline constexpr const char *kAspmSupport[] = {"not supported", "L0s", "L1", "L0s L1"};
inline constexpr const char *kAspmControl[] = {"Disabled", "L0s Enabled", "L1 Enabled", "L0s L1 Enabled"};
inline constexpr const char *kRcb[] = {"64 bytes", "128 bytes"};
inline constexpr const char *kIndicator[] = {"Unknown", "On", "Blink", "Off"};
inline constexpr const char *kPowerScale[] = {"1.0x", "0.1x", "0.01x", "0.001x"};
// Completion timeout: the ranges a function supports, and the one it is set to.
inline constexpr const char *kTimeoutRanges[] = {
    "Not Supported", "Range A", "Range B", "Range AB", "Unknown", "Unknown", "Range BC", "Range ABC",
    "Unknown",       "Unknown", "Unknown", "Unknown",  "Unknown", "Unknown", "Range BCD", "Range ABCD"};
inline constexpr const char *kTimeoutValues[] = {
    "50us to 50ms", "50us to 100us", "1ms to 10ms", "Unknown", "Unknown", "16ms to 55ms", "65ms to 210ms", "Unknown",
    "Unknown",      "260ms to 900ms", "1s to 3.5s", "Unknown", "Unknown", "4s to 13s",    "17s to 64s",    "Unknown"};
inline constexpr const char *kObffSupport[] = {"Not Supported", "Via message", "Via WAKE#", "Via message/WAKE#"};
inline constexpr const char *kObffControl[] = {"Disabled", "Via message A", "Via message B", "Via WAKE#"};
inline constexpr const char *kEmergencyPower[] = {"Not Supported", "Dev Specific", "Form Factor Dev Specific", "Reserved"};
inline constexpr const char *kLnCls[] = {"Not Supported", "64byte cachelines", "128byte cachelines", "Reserved"};
inline constexpr const char *kMaxPrefixes[] = {"4", "1", "2", "3"};
// Link Control 2 and Link Status give a speed as a number (0 too means
// 2.5GT/s there); Link Capabilities 2 as a vector of bits, one a speed.
inline constexpr const char *kTargetSpeeds[] = {"2.5GT/s", "2.5GT/s", "5GT/s",   "8GT/s",   "16GT/s",  "32GT/s",
                                                "64GT/s",  "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
                                                "Unknown", "Unknown", "Unknown", "Unknown"};
inline constexpr const char *kTransmitMargin[] = {"Normal Operating Range",
                                                  "800-1200mV(full-swing)/400-700mV(half-swing)",
                                                  "200-400mV(full-swing)/100-200mV(half-swing)",
                                                  "200-400mV(full-swing)/100-200mV(half-swing)",
                                                  "200-400mV(full-swing)/100-200mV(half-swing)",
                                                  "200-400mV(full-swing)/100-200mV(half-swing)",
                                                  "Unknown",
                                                  "Unknown"};
inline constexpr const char *kPresets[] = {
    "-6dB de-emphasis, 0dB preshoot",   "-3.5dB de-emphasis, 0dB preshoot", "-4.4dB de-emphasis, 0dB preshoot",
    "-2.5dB de-emphasis, 0dB preshoot", "0dB de-emphasis, 0dB preshoot",    "0dB de-emphasis, 1.9dB preshoot",
    "0dB de-emphasis, 2.5dB preshoot",  "-6.0dB de-emphasis, 3.5dB preshoot", "-3.5dB de-emphasis, 3.5dB preshoot",
    "0dB de-emphasis, 3.5dB preshoot",  "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown"};
inline constexpr const char *kDeemphasis[] = {"-6dB", "-3.5dB"};
inline constexpr const char *kCrosslink[] = {"unsupported", "Upstream Port", "Downstream Port", "incomplete"};
inline constexpr const char *kDownstreamComp[] = {
    "Link Down - Not Determined", "Link Down - Not Present", "Link Down - Present", "Reserved",
    "Link Up - Present",          "Link Up - Present and DRS Received", "Reserved", "Reserved"};

// The speeds a Link Capabilities 2 vector (bits 7..1) lists, as a range
// from 2.5GT/s; the bits past 32GT/s read as reserved.
inline const char *supportedSpeeds(uint32_t vector)
{
    if (vector & 0xC0) return "RsvdP";
    if (vector & 0x20) return "2.5-32GT/s";
    if (vector & 0x10) return "2.5-16GT/s";
    if (vector & 0x08) return "2.5-8GT/s";
    if (vector & 0x04) return "2.5-5GT/s";
    if (vector & 0x02) return "2.5GT/s";
    return "Unknown";
}

// Which device/port types have which registers, from the type (bits 7..4)
// and Slot Implemented (bit 8) of the capabilities register.
inline bool hasLink(unsigned type) { return type != 9 && type != 10; }
inline bool hasSlot(unsigned type, uint16_t flags) { return (type == 4 || type == 6 || type == 8) && (flags & 0x100); }
inline bool hasRoot(unsigned type) { return type == 4 || type == 10; }

inline constexpr FieldDef kExpCap[] = {
    {0x000F, "Version=", Fmt::Dec}, {0x00F0, "", Fmt::Enum, NAMES(kPcieType)}, {0x0100, "Slot"},
    {0x3E00, "MSI ", Fmt::Hex},
};
inline constexpr FieldDef kDevCap[] = {
    {0x00000007, "MaxPayload ", Fmt::Enum, NAMES(kPayload)}, {0x00000018, "PhantFunc ", Fmt::Dec},
    {0x000001C0, "Latency L0s ", Fmt::Enum, NAMES(kL0sLatency)},
    {0x00000E00, "L1 ", Fmt::Enum, NAMES(kL1Latency)}, {0x00000020, "ExtTag"},
    {0x00001000, "AttnBtn"}, {0x00002000, "AttnInd"}, {0x00004000, "PwrInd"}, {0x00008000, "RBE"},
    {0x10000000, "FLReset"}, {0x03FC0000, "SlotPowerLimit ", Fmt::Dec},
    {0x0C000000, "SlotPowerScale ", Fmt::Enum, NAMES(kPowerScale)},
};
inline constexpr FieldDef kDevCtl[] = {
    {0x0001, "CorrErr"}, {0x0002, "NonFatalErr"}, {0x0004, "FatalErr"}, {0x0008, "UnsupReq"},
    {0x0010, "RlxdOrd"}, {0x0100, "ExtTag"}, {0x0200, "PhantFunc"}, {0x0400, "AuxPwr"}, {0x0800, "NoSnoop"},
    {0x8000, "FLReset"}, {0x00E0, "MaxPayload ", Fmt::Enum, NAMES(kPayload)},
    {0x7000, "MaxReadReq ", Fmt::Enum, NAMES(kPayload)},
};
inline constexpr FieldDef kDevSta[] = {
    {0x01, "CorrErr"}, {0x02, "NonFatalErr"}, {0x04, "FatalErr"}, {0x08, "UnsupReq"}, {0x10, "AuxPwr"},
    {0x20, "TransPend"},
};
inline constexpr FieldDef kLnkCap[] = {
    {0xFF000000, "Port #", Fmt::Dec}, {0x0000000F, "Speed ", Fmt::Speed}, {0x000003F0, "Width ", Fmt::Width},
    {0x00000C00, "ASPM ", Fmt::Enum, NAMES(kAspmSupport)},
    {0x00007000, "Exit Latency L0s ", Fmt::Enum, NAMES(kL0sLatency)},
    {0x00038000, "L1 ", Fmt::Enum, NAMES(kL1Latency)}, {0x00040000, "ClockPM"}, {0x00080000, "Surprise"},
    {0x00100000, "LLActRep"}, {0x00200000, "BwNot"}, {0x00400000, "ASPMOptComp"},
};
inline constexpr FieldDef kLnkCtl[] = {
    {0x0003, "ASPM ", Fmt::Enum, NAMES(kAspmControl)}, {0x0008, "RCB ", Fmt::Enum, NAMES(kRcb)},
    {0x0010, "Disabled"}, {0x0020, "Retrain"}, {0x0040, "CommClk"}, {0x0080, "ExtSynch"}, {0x0100, "ClockPM"},
    {0x0200, "AutWidDis"}, {0x0400, "BWInt"}, {0x0800, "AutBWInt"},
};
inline constexpr FieldDef kLnkSta[] = {
    {0x000F, "Speed ", Fmt::Speed}, {0x03F0, "Width ", Fmt::Width}, {0x0400, "TrErr"}, {0x0800, "Train"},
    {0x1000, "SlotClk"}, {0x2000, "DLActive"}, {0x4000, "BWMgmt"}, {0x8000, "ABWMgmt"},
};
inline constexpr FieldDef kSltCap[] = {
    {0x00000001, "AttnBtn"}, {0x00000002, "PwrCtrl"}, {0x00000004, "MRL"}, {0x00000008, "AttnInd"},
    {0x00000010, "PwrInd"}, {0x00000040, "HotPlug"}, {0x00000020, "Surprise"},
    {0xFFF80000, "Slot #", Fmt::Dec}, {0x00007F80, "PowerLimit ", Fmt::Dec},
    {0x00018000, "PowerScale ", Fmt::Enum, NAMES(kPowerScale)}, {0x00020000, "Interlock"},
    {0x00040000, "NoCompl"},
};
inline constexpr FieldDef kSltCtl[] = {
    {0x0001, "AttnBtn"}, {0x0002, "PwrFlt"}, {0x0004, "MRL"}, {0x0008, "PresDet"}, {0x0010, "CmdCplt"},
    {0x0020, "HPIrq"}, {0x1000, "LinkChg"}, {0x00C0, "AttnInd ", Fmt::Enum, NAMES(kIndicator)},
    {0x0300, "PwrInd ", Fmt::Enum, NAMES(kIndicator)}, {0x0400, "Power"}, {0x0800, "Interlock"},
};
inline constexpr FieldDef kSltSta[] = {
    {0x0001, "AttnBtn"}, {0x0002, "PowerFlt"}, {0x0020, "MRLState"}, {0x0010, "CmdCplt"}, {0x0040, "PresDet"},
    {0x0080, "Interlock"}, {0x0004, "MRL"}, {0x0008, "PresDetChg"}, {0x0100, "LinkState"},
};
inline constexpr FieldDef kRootCtl[] = {
    {0x01, "ErrCorrectable"}, {0x02, "ErrNon-Fatal"}, {0x04, "ErrFatal"}, {0x08, "PMEIntEna"}, {0x10, "CRSVisible"},
};
inline constexpr FieldDef kRootCap[] = {{0x01, "CRSVisible"}};
inline constexpr FieldDef kRootSta[] = {{0x0000FFFF, "PME ReqID ", Fmt::Hex}, {0x00010000, "PMEStatus"}, {0x00020000, "PMEPending"}};
inline constexpr FieldDef kDevCap2[] = {
    {0x0000000F, "Completion Timeout: ", Fmt::Enum, NAMES(kTimeoutRanges)}, {0x00000010, "TimeoutDis"},
    {0x00000400, "NROPrPrP"}, {0x00000800, "LTR"}, {0x00010000, "10BitTagComp"}, {0x00020000, "10BitTagReq"},
    {0x000C0000, "OBFF ", Fmt::Enum, NAMES(kObffSupport)}, {0x00100000, "ExtFmt"}, {0x00200000, "EETLPPrefix"},
    {0x00C00000, "MaxEETLPPrefixes ", Fmt::Enum, NAMES(kMaxPrefixes)},
    {0x03000000, "EmergencyPowerReduction ", Fmt::Enum, NAMES(kEmergencyPower)},
    {0x04000000, "EmergencyPowerReductionInit"}, {0x80000000, "FRS"},
    {0x0000C000, "LN System CLS ", Fmt::Enum, NAMES(kLnCls)}, {0x00001000, "TPHComp"}, {0x00002000, "ExtTPHComp"},
    {0x00000020, "ARIFwd"}, {0x00000040, "AtomicOpsRouting"}, {0x00000080, "32bit"}, {0x00000100, "64bit"},
    {0x00000200, "128bitCAS"},
};
inline constexpr FieldDef kDevCtl2[] = {
    {0x000F, "Completion Timeout: ", Fmt::Enum, NAMES(kTimeoutValues)}, {0x0010, "TimeoutDis"}, {0x0400, "LTR"},
    {0x1000, "10BitTagReq"}, {0x6000, "OBFF ", Fmt::Enum, NAMES(kObffControl)}, {0x0020, "ARIFwd"},
    {0x0040, "AtomicOpsReqEn"}, {0x0080, "AtomicOpsEgressBlck"}, {0x0100, "IDOReq"}, {0x0200, "IDOCompl"},
};
inline constexpr FieldDef kLnkCap2[] = {
    {0x000000FE, "Supported Link Speeds: ", Fmt::LinkSpeeds}, {0x00000100, "Crosslink"}, {0x00800000, "Retimer"},
    {0x01000000, "2Retimers"}, {0x80000000, "DRS"},
};
inline constexpr FieldDef kLnkCtl2[] = {
    {0x000F, "Target Link Speed: ", Fmt::Enum, NAMES(kTargetSpeeds)}, {0x0010, "EnterCompliance"},
    {0x0020, "SpeedDis"}, {0x0380, "Transmit Margin: ", Fmt::Enum, NAMES(kTransmitMargin)},
    {0x0400, "EnterModifiedCompliance"}, {0x0800, "ComplianceSOS"},
    {0xF000, "Compliance Preset/De-emphasis: ", Fmt::Enum, NAMES(kPresets)},
};
inline constexpr FieldDef kLnkSta2[] = {
    {0x0001, "Current De-emphasis Level: ", Fmt::Enum, NAMES(kDeemphasis)}, {0x0002, "EqualizationComplete"},
    {0x0004, "EqualizationPhase1"}, {0x0008, "EqualizationPhase2"}, {0x0010, "EqualizationPhase3"},
    {0x0020, "LinkEqualizationRequest"}, {0x0040, "Retimer"}, {0x0080, "2Retimers"},
    {0x0300, "CrosslinkRes: ", Fmt::Enum, NAMES(kCrosslink)}, {0x8000, "DRS"},
    {0x7000, "DownstreamComp: ", Fmt::Enum, NAMES(kDownstreamComp)},
};
inline constexpr RegDef kExpress[] = {
    CAP_HEADER,
    {0x02, 2, "PCI Express Capabilities", FIELDS(kExpCap)},
    {0x04, 4, "Device Capabilities", FIELDS(kDevCap)},
    {0x08, 2, "Device Control", FIELDS(kDevCtl)},
    {0x0A, 2, "Device Status", FIELDS(kDevSta)},
    {0x0C, 4, "Link Capabilities", FIELDS(kLnkCap), Cond::PcieLink},
    {0x10, 2, "Link Control", FIELDS(kLnkCtl), Cond::PcieLink},
    {0x12, 2, "Link Status", FIELDS(kLnkSta), Cond::PcieLink},
    {0x14, 4, "Slot Capabilities", FIELDS(kSltCap), Cond::PcieSlot},
    {0x18, 2, "Slot Control", FIELDS(kSltCtl), Cond::PcieSlot},
    {0x1A, 2, "Slot Status", FIELDS(kSltSta), Cond::PcieSlot},
    {0x1C, 2, "Root Control", FIELDS(kRootCtl), Cond::PcieRoot},
    {0x1E, 2, "Root Capabilities", FIELDS(kRootCap), Cond::PcieRoot},
    {0x20, 4, "Root Status", FIELDS(kRootSta), Cond::PcieRoot},
    {0x24, 4, "Device Capabilities 2", FIELDS(kDevCap2), Cond::PcieV2},
    {0x28, 2, "Device Control 2", FIELDS(kDevCtl2), Cond::PcieV2},
    {0x2A, 2, "Device Status 2", nullptr, 0, Cond::PcieV2},
    {0x2C, 4, "Link Capabilities 2", FIELDS(kLnkCap2), Cond::PcieV2Link},
    {0x30, 2, "Link Control 2", FIELDS(kLnkCtl2), Cond::PcieV2Link},
    {0x32, 2, "Link Status 2", FIELDS(kLnkSta2), Cond::PcieV2Link},
    {0x34, 4, "Slot Capabilities 2", nullptr, 0, Cond::PcieV2Slot},
    {0x38, 2, "Slot Control 2", nullptr, 0, Cond::PcieV2Slot},
    {0x3A, 2, "Slot Status 2", nullptr, 0, Cond::PcieV2Slot},
};

}  // namespace viewer::facts
