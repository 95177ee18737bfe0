// The decoder: tables of the header and capability registers, the guarded
// walks of both capability chains, and the texts built from them.
#include "decode.h"

#include "dumptext.h"

#include <algorithm>
#include <cstdarg>
#include <bitset>
#include <cstdio>
#include <iterator>

namespace viewer {

namespace {

// ---------------------------------------------------------------------------
// Tables. A field's name carries the separator its value needs in lspci's
// words ("DEVSEL=", "Speed "); a flag's name is followed by + or -.

enum class Fmt : uint8_t { Flag, Hex, Dec, Enum, Speed, Width };

struct FieldDef {
    uint32_t mask;
    const char *name;
    Fmt fmt = Fmt::Flag;
    const char *const *names = nullptr;
    uint8_t count = 0;
};

// When a register exists: most always; some only in one layout of their
// structure (MSI's 64-bit and masking forms, PCI Express version 2, the root
// port part of AER, the n-th Resizable BAR entry).
enum class Cond : uint8_t { Always, Msi32, Msi64, Msi32Mask, Msi64Mask, PcieV2, AerRoot, RebarEntry };

struct RegDef {
    uint16_t offset;
    uint8_t width;
    const char *name;
    const FieldDef *fields = nullptr;
    uint8_t nfields = 0;
    Cond cond = Cond::Always;
    uint8_t arg = 0;
};

#define FIELDS(a) a, uint8_t(std::size(a))
#define NAMES(a) a, uint8_t(std::size(a))

// Field value names.
const char *const kDevsel[] = {"fast", "medium", "slow", "??"};
const char *const kIntPin[] = {"none", "A", "B", "C", "D"};
const char *const kBarType[] = {"32-bit", "below 1M", "64-bit", "reserved"};
const char *const kPowerState[] = {"D0", "D1", "D2", "D3hot"};
const char *const kAuxCurrent[] = {"0mA", "55mA", "100mA", "160mA", "220mA", "270mA", "320mA", "375mA"};
const char *const kPayload[] = {"128 bytes", "256 bytes", "512 bytes", "1024 bytes", "2048 bytes", "4096 bytes"};
const char *const kPcieType[] = {"Endpoint", "Legacy Endpoint", "Unknown type 2", "Unknown type 3", "Root Port",
                                 "Upstream Port", "Downstream Port", "PCI-Express to PCI/PCI-X Bridge",
                                 "PCI/PCI-X to PCI-Express Bridge", "Root Complex Integrated Endpoint",
                                 "Root Complex Event Collector"};
const char *const kL0sLatency[] = {"<64ns", "<128ns", "<256ns", "<512ns", "<1us", "<2us", "<4us", "unlimited"};
const char *const kL1Latency[] = {"<1us", "<2us", "<4us", "<8us", "<16us", "<32us", "<64us", "unlimited"};
const char *const kAspmSupport[] = {"not supported", "L0s", "L1", "L0s L1"};
const char *const kAspmControl[] = {"Disabled", "L0s Enabled", "L1 Enabled", "L0s L1 Enabled"};
const char *const kRcb[] = {"64 bytes", "128 bytes"};
const char *const kIndicator[] = {"Unknown", "On", "Blink", "Off"};
const char *const kPowerScale[] = {"1.0x", "0.1x", "0.01x", "0.001x"};
const char *const kLatencyScale[] = {"1ns", "32ns", "1024ns", "32768ns", "1048576ns", "33554432ns", "?", "?"};
const char *const kTPowerOnScale[] = {"2us", "10us", "100us", "?"};

// The standard header, registers common to every layout first.
const FieldDef kCommand[] = {
    {0x001, "I/O"},     {0x002, "Mem"},    {0x004, "BusMaster"}, {0x008, "SpecCycle"},
    {0x010, "MemWINV"}, {0x020, "VGASnoop"}, {0x040, "ParErr"}, {0x080, "Stepping"},
    {0x100, "SERR"},    {0x200, "FastB2B"}, {0x400, "DisINTx"},
};
const FieldDef kStatus[] = {
    {0x0010, "Cap"},     {0x0020, "66MHz"},    {0x0040, "UDF"},     {0x0080, "FastB2B"},
    {0x0100, "ParErr"},  {0x0600, "DEVSEL=", Fmt::Enum, NAMES(kDevsel)}, {0x0800, ">TAbort"},
    {0x1000, "<TAbort"}, {0x2000, "<MAbort"}, {0x4000, ">SERR"},   {0x8000, "<PERR"}, {0x0008, "INTx"},
};
const FieldDef kSecStatus[] = {
    {0x0020, "66MHz"},   {0x0080, "FastB2B"}, {0x0100, "ParErr"}, {0x0600, "DEVSEL=", Fmt::Enum, NAMES(kDevsel)},
    {0x0800, ">TAbort"}, {0x1000, "<TAbort"}, {0x2000, "<MAbort"}, {0x4000, "<SERR"}, {0x8000, "<PERR"},
};
const FieldDef kHeaderType[] = {{0x7F, "Layout=", Fmt::Hex}, {0x80, "MultiFunc"}};
const FieldDef kBist[] = {{0x80, "Capable"}, {0x40, "Start"}, {0x0F, "Completion=", Fmt::Hex}};
const FieldDef kBar[] = {{0x1, "I/O"}, {0x6, "Type=", Fmt::Enum, NAMES(kBarType)}, {0x8, "Prefetchable"}};
const FieldDef kRom[] = {{0x1, "Enable"}, {0xFFFFF800, "Address=", Fmt::Hex}};
const FieldDef kIntPinF[] = {{0xFF, "Pin ", Fmt::Enum, NAMES(kIntPin)}};
const FieldDef kBridgeControl[] = {
    {0x001, "Parity"},     {0x002, "SERR"},       {0x004, "NoISA"},       {0x008, "VGA"},
    {0x010, "VGA16"},      {0x020, "MAbort"},     {0x040, ">Reset"},      {0x080, "FastB2B"},
    {0x100, "PriDiscTmr"}, {0x200, "SecDiscTmr"}, {0x400, "DiscTmrStat"}, {0x800, "DiscTmrSERREn"},
};
const FieldDef kCbBridgeControl[] = {
    {0x001, "Parity"}, {0x002, "SERR"},     {0x004, "ISA"},      {0x008, "VGA"},
    {0x020, "MAbort"}, {0x040, ">Reset"},   {0x080, "16bInt"},   {0x400, "PostWrite"},
};

#define COMMON_HEADER                                                                          \
    {0x00, 2, "Vendor ID"}, {0x02, 2, "Device ID"}, {0x04, 2, "Command", FIELDS(kCommand)},    \
        {0x06, 2, "Status", FIELDS(kStatus)}, {0x08, 1, "Revision ID"}, {0x09, 1, "Prog IF"},  \
        {0x0A, 1, "Subclass"}, {0x0B, 1, "Class"}, {0x0C, 1, "Cache Line Size"},               \
        {0x0D, 1, "Latency Timer"}, {0x0E, 1, "Header Type", FIELDS(kHeaderType)},             \
        {0x0F, 1, "BIST", FIELDS(kBist)}

const RegDef kCommonHeader[] = {COMMON_HEADER};
const RegDef kHeader0[] = {
    COMMON_HEADER,
    {0x10, 4, "Base Address 0", FIELDS(kBar)}, {0x14, 4, "Base Address 1", FIELDS(kBar)},
    {0x18, 4, "Base Address 2", FIELDS(kBar)}, {0x1C, 4, "Base Address 3", FIELDS(kBar)},
    {0x20, 4, "Base Address 4", FIELDS(kBar)}, {0x24, 4, "Base Address 5", FIELDS(kBar)},
    {0x28, 4, "CardBus CIS Pointer"},          {0x2C, 2, "Subsystem Vendor ID"},
    {0x2E, 2, "Subsystem ID"},                 {0x30, 4, "Expansion ROM Base Address", FIELDS(kRom)},
    {0x34, 1, "Capabilities Pointer"},         {0x3C, 1, "Interrupt Line"},
    {0x3D, 1, "Interrupt Pin", FIELDS(kIntPinF)}, {0x3E, 1, "Min Grant"},
    {0x3F, 1, "Max Latency"},
};
const RegDef kHeader1[] = {
    COMMON_HEADER,
    {0x10, 4, "Base Address 0", FIELDS(kBar)}, {0x14, 4, "Base Address 1", FIELDS(kBar)},
    {0x18, 1, "Primary Bus Number"},           {0x19, 1, "Secondary Bus Number"},
    {0x1A, 1, "Subordinate Bus Number"},       {0x1B, 1, "Secondary Latency Timer"},
    {0x1C, 1, "I/O Base"},                     {0x1D, 1, "I/O Limit"},
    {0x1E, 2, "Secondary Status", FIELDS(kSecStatus)},
    {0x20, 2, "Memory Base"},                  {0x22, 2, "Memory Limit"},
    {0x24, 2, "Prefetchable Memory Base"},     {0x26, 2, "Prefetchable Memory Limit"},
    {0x28, 4, "Prefetchable Base Upper 32 Bits"}, {0x2C, 4, "Prefetchable Limit Upper 32 Bits"},
    {0x30, 2, "I/O Base Upper 16 Bits"},       {0x32, 2, "I/O Limit Upper 16 Bits"},
    {0x34, 1, "Capabilities Pointer"},         {0x38, 4, "Expansion ROM Base Address", FIELDS(kRom)},
    {0x3C, 1, "Interrupt Line"},               {0x3D, 1, "Interrupt Pin", FIELDS(kIntPinF)},
    {0x3E, 2, "Bridge Control", FIELDS(kBridgeControl)},
};
const RegDef kHeader2[] = {
    COMMON_HEADER,
    {0x10, 4, "CardBus Socket Base Address"},  {0x14, 1, "Capabilities Pointer"},
    {0x16, 2, "Secondary Status", FIELDS(kSecStatus)},
    {0x18, 1, "PCI Bus Number"},               {0x19, 1, "CardBus Bus Number"},
    {0x1A, 1, "Subordinate Bus Number"},       {0x1B, 1, "CardBus Latency Timer"},
    {0x1C, 4, "Memory Base 0"},                {0x20, 4, "Memory Limit 0"},
    {0x24, 4, "Memory Base 1"},                {0x28, 4, "Memory Limit 1"},
    {0x2C, 4, "I/O Base 0"},                   {0x30, 4, "I/O Limit 0"},
    {0x34, 4, "I/O Base 1"},                   {0x38, 4, "I/O Limit 1"},
    {0x3C, 1, "Interrupt Line"},               {0x3D, 1, "Interrupt Pin", FIELDS(kIntPinF)},
    {0x3E, 2, "Bridge Control", FIELDS(kCbBridgeControl)},
    {0x40, 2, "Subsystem Vendor ID"},          {0x42, 2, "Subsystem ID"},
    {0x44, 4, "16-bit Legacy Mode Base Address"},
};

// Capabilities (the list at 0x34). Every one starts with its ID and next pointer.
#define CAP_HEADER {0x00, 1, "Capability ID"}, {0x01, 1, "Next Pointer"}

const FieldDef kPmc[] = {
    {0x0007, "Version=", Fmt::Dec}, {0x0008, "PMEClk"}, {0x0020, "DSI"},
    {0x01C0, "AuxCurrent=", Fmt::Enum, NAMES(kAuxCurrent)}, {0x0200, "D1"}, {0x0400, "D2"},
    {0x0800, "PME(D0)"}, {0x1000, "PME(D1)"}, {0x2000, "PME(D2)"}, {0x4000, "PME(D3hot)"}, {0x8000, "PME(D3cold)"},
};
const FieldDef kPmcsr[] = {
    {0x0003, "", Fmt::Enum, NAMES(kPowerState)}, {0x0008, "NoSoftRst"}, {0x0100, "PME-Enable"},
    {0x1E00, "DSel=", Fmt::Dec}, {0x6000, "DScale=", Fmt::Dec}, {0x8000, "PME"},
};
const FieldDef kPmBridge[] = {{0x40, "B2/B3"}, {0x80, "BPCC"}};
const RegDef kPm[] = {
    CAP_HEADER,
    {0x02, 2, "Power Management Capabilities", FIELDS(kPmc)},
    {0x04, 2, "Power Management Control/Status", FIELDS(kPmcsr)},
    {0x06, 1, "Bridge Extensions", FIELDS(kPmBridge)},
    {0x07, 1, "Data"},
};

const FieldDef kMsiControl[] = {
    {0x0001, "Enable"}, {0x000E, "MultipleMessageCapable=", Fmt::Dec}, {0x0070, "MultipleMessageEnable=", Fmt::Dec},
    {0x0080, "64bit"}, {0x0100, "Maskable"}, {0x0200, "ExtMsgData"},
};
const RegDef kMsi[] = {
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

const FieldDef kMsixControl[] = {{0x07FF, "TableSize=", Fmt::Dec}, {0x4000, "Masked"}, {0x8000, "Enable"}};
const FieldDef kMsixBir[] = {{0x7, "BAR=", Fmt::Dec}, {0xFFFFFFF8, "offset=", Fmt::Hex}};
const RegDef kMsix[] = {
    CAP_HEADER,
    {0x02, 2, "Message Control", FIELDS(kMsixControl)},
    {0x04, 4, "Table Offset/BIR", FIELDS(kMsixBir)},
    {0x08, 4, "PBA Offset/BIR", FIELDS(kMsixBir)},
};

const FieldDef kVendorLen[] = {{0xFF, "Len=", Fmt::Hex}};
const RegDef kVendor[] = {CAP_HEADER, {0x02, 1, "Length", FIELDS(kVendorLen)}};
const RegDef kSsvid[] = {CAP_HEADER, {0x04, 2, "Subsystem Vendor ID"}, {0x06, 2, "Subsystem ID"}};

const FieldDef kExpCap[] = {
    {0x000F, "Version=", Fmt::Dec}, {0x00F0, "", Fmt::Enum, NAMES(kPcieType)}, {0x0100, "Slot"},
    {0x3E00, "IntMsgNum=", Fmt::Dec},
};
const FieldDef kDevCap[] = {
    {0x00000007, "MaxPayload ", Fmt::Enum, NAMES(kPayload)}, {0x00000018, "PhantFunc ", Fmt::Dec},
    {0x000001C0, "Latency L0s ", Fmt::Enum, NAMES(kL0sLatency)},
    {0x00000E00, "L1 ", Fmt::Enum, NAMES(kL1Latency)}, {0x00000020, "ExtTag"},
    {0x00001000, "AttnBtn"}, {0x00002000, "AttnInd"}, {0x00004000, "PwrInd"}, {0x00008000, "RBE"},
    {0x10000000, "FLReset"}, {0x03FC0000, "SlotPowerLimit ", Fmt::Dec},
    {0x0C000000, "SlotPowerScale ", Fmt::Enum, NAMES(kPowerScale)},
};
const FieldDef kDevCtl[] = {
    {0x0001, "CorrErr"}, {0x0002, "NonFatalErr"}, {0x0004, "FatalErr"}, {0x0008, "UnsupReq"},
    {0x0010, "RlxdOrd"}, {0x0100, "ExtTag"}, {0x0200, "PhantFunc"}, {0x0400, "AuxPwr"}, {0x0800, "NoSnoop"},
    {0x8000, "FLReset"}, {0x00E0, "MaxPayload ", Fmt::Enum, NAMES(kPayload)},
    {0x7000, "MaxReadReq ", Fmt::Enum, NAMES(kPayload)},
};
const FieldDef kDevSta[] = {
    {0x01, "CorrErr"}, {0x02, "NonFatalErr"}, {0x04, "FatalErr"}, {0x08, "UnsupReq"}, {0x10, "AuxPwr"},
    {0x20, "TransPend"},
};
const FieldDef kLnkCap[] = {
    {0xFF000000, "Port #", Fmt::Dec}, {0x0000000F, "Speed ", Fmt::Speed}, {0x000003F0, "Width ", Fmt::Width},
    {0x00000C00, "ASPM ", Fmt::Enum, NAMES(kAspmSupport)},
    {0x00007000, "Exit Latency L0s ", Fmt::Enum, NAMES(kL0sLatency)},
    {0x00038000, "L1 ", Fmt::Enum, NAMES(kL1Latency)}, {0x00040000, "ClockPM"}, {0x00080000, "Surprise"},
    {0x00100000, "LLActRep"}, {0x00200000, "BwNot"}, {0x00400000, "ASPMOptComp"},
};
const FieldDef kLnkCtl[] = {
    {0x0003, "ASPM ", Fmt::Enum, NAMES(kAspmControl)}, {0x0008, "RCB ", Fmt::Enum, NAMES(kRcb)},
    {0x0010, "Disabled"}, {0x0020, "Retrain"}, {0x0040, "CommClk"}, {0x0080, "ExtSynch"}, {0x0100, "ClockPM"},
    {0x0200, "AutWidDis"}, {0x0400, "BWInt"}, {0x0800, "AutBWInt"},
};
const FieldDef kLnkSta[] = {
    {0x000F, "Speed ", Fmt::Speed}, {0x03F0, "Width ", Fmt::Width}, {0x0400, "TrErr"}, {0x0800, "Train"},
    {0x1000, "SlotClk"}, {0x2000, "DLActive"}, {0x4000, "BWMgmt"}, {0x8000, "ABWMgmt"},
};
const FieldDef kSltCap[] = {
    {0x00000001, "AttnBtn"}, {0x00000002, "PwrCtrl"}, {0x00000004, "MRL"}, {0x00000008, "AttnInd"},
    {0x00000010, "PwrInd"}, {0x00000020, "Surprise"}, {0x00000040, "HotPlug"},
    {0xFFF80000, "Slot #", Fmt::Dec}, {0x00007F80, "PowerLimit ", Fmt::Dec},
    {0x00018000, "PowerScale ", Fmt::Enum, NAMES(kPowerScale)}, {0x00020000, "Interlock"},
    {0x00040000, "NoCompl"},
};
const FieldDef kSltCtl[] = {
    {0x0001, "AttnBtn"}, {0x0002, "PwrFlt"}, {0x0004, "MRL"}, {0x0008, "PresDet"}, {0x0010, "CmdCplt"},
    {0x0020, "HPIrq"}, {0x1000, "LinkChg"}, {0x00C0, "AttnInd ", Fmt::Enum, NAMES(kIndicator)},
    {0x0300, "PwrInd ", Fmt::Enum, NAMES(kIndicator)}, {0x0400, "Power"}, {0x0800, "Interlock"},
};
const FieldDef kSltSta[] = {
    {0x0001, "AttnBtn"}, {0x0002, "PowerFlt"}, {0x0004, "MRL"}, {0x0008, "PresDetChg"}, {0x0010, "CmdCplt"},
    {0x0020, "MRLState"}, {0x0040, "PresDet"}, {0x0080, "Interlock"}, {0x0100, "LinkState"},
};
const FieldDef kRootCtl[] = {
    {0x01, "ErrCorrectable"}, {0x02, "ErrNon-Fatal"}, {0x04, "ErrFatal"}, {0x08, "PMEIntEna"}, {0x10, "CRSVisible"},
};
const FieldDef kRootCap[] = {{0x01, "CRSVisible"}};
const FieldDef kRootSta[] = {{0x0000FFFF, "PME ReqID ", Fmt::Hex}, {0x00010000, "PMEStatus"}, {0x00020000, "PMEPending"}};
const FieldDef kDevCap2[] = {
    {0x0000000F, "Completion Timeout Ranges=", Fmt::Hex}, {0x00000010, "TimeoutDis"}, {0x00000020, "ARIFwd"},
    {0x00000040, "AtomicOpsRouting"}, {0x00000080, "32bit"}, {0x00000100, "64bit"}, {0x00000200, "128bitCAS"},
    {0x00000400, "NROPrPrP"}, {0x00000800, "LTR"}, {0x00001000, "TPHComp"}, {0x00002000, "ExtTPHComp"},
    {0x000C0000, "OBFF=", Fmt::Hex}, {0x00100000, "ExtFmt"}, {0x00200000, "EETLPPrefix"},
};
const FieldDef kDevCtl2[] = {
    {0x000F, "Completion Timeout=", Fmt::Hex}, {0x0010, "TimeoutDis"}, {0x0020, "ARIFwd"}, {0x0040, "AtomicOpsReqEn"},
    {0x0080, "AtomicOpsEgressBlck"}, {0x0100, "IDOReq"}, {0x0200, "IDOCompl"}, {0x0400, "LTR"},
    {0x1000, "10BitTagReq"}, {0x6000, "OBFF=", Fmt::Hex},
};
const FieldDef kLnkCap2[] = {{0x000000FE, "Supported Link Speeds=", Fmt::Hex}, {0x00000100, "Crosslink"}};
const FieldDef kLnkCtl2[] = {
    {0x000F, "Target Link Speed: ", Fmt::Speed}, {0x0010, "EnterCompliance"}, {0x0020, "SpeedDis"},
    {0x0380, "Transmit Margin=", Fmt::Dec}, {0x0400, "EnterModifiedCompliance"}, {0x0800, "ComplianceSOS"},
    {0xF000, "Compliance Preset/De-emphasis=", Fmt::Dec},
};
const FieldDef kLnkSta2[] = {
    {0x0001, "Current De-emphasis Level -3.5dB"}, {0x0002, "EqualizationComplete"},
    {0x0004, "EqualizationPhase1"}, {0x0008, "EqualizationPhase2"}, {0x0010, "EqualizationPhase3"},
    {0x0020, "LinkEqualizationRequest"},
};
const RegDef kExpress[] = {
    CAP_HEADER,
    {0x02, 2, "PCI Express Capabilities", FIELDS(kExpCap)},
    {0x04, 4, "Device Capabilities", FIELDS(kDevCap)},
    {0x08, 2, "Device Control", FIELDS(kDevCtl)},
    {0x0A, 2, "Device Status", FIELDS(kDevSta)},
    {0x0C, 4, "Link Capabilities", FIELDS(kLnkCap)},
    {0x10, 2, "Link Control", FIELDS(kLnkCtl)},
    {0x12, 2, "Link Status", FIELDS(kLnkSta)},
    {0x14, 4, "Slot Capabilities", FIELDS(kSltCap)},
    {0x18, 2, "Slot Control", FIELDS(kSltCtl)},
    {0x1A, 2, "Slot Status", FIELDS(kSltSta)},
    {0x1C, 2, "Root Control", FIELDS(kRootCtl)},
    {0x1E, 2, "Root Capabilities", FIELDS(kRootCap)},
    {0x20, 4, "Root Status", FIELDS(kRootSta)},
    {0x24, 4, "Device Capabilities 2", FIELDS(kDevCap2), Cond::PcieV2},
    {0x28, 2, "Device Control 2", FIELDS(kDevCtl2), Cond::PcieV2},
    {0x2A, 2, "Device Status 2", nullptr, 0, Cond::PcieV2},
    {0x2C, 4, "Link Capabilities 2", FIELDS(kLnkCap2), Cond::PcieV2},
    {0x30, 2, "Link Control 2", FIELDS(kLnkCtl2), Cond::PcieV2},
    {0x32, 2, "Link Status 2", FIELDS(kLnkSta2), Cond::PcieV2},
    {0x34, 4, "Slot Capabilities 2", nullptr, 0, Cond::PcieV2},
    {0x38, 2, "Slot Control 2", nullptr, 0, Cond::PcieV2},
    {0x3A, 2, "Slot Status 2", nullptr, 0, Cond::PcieV2},
};
const RegDef kCapHeaderOnly[] = {CAP_HEADER};

// Extended capabilities (from 0x100): a dword header, then their registers.
const FieldDef kExtHeader[] = {
    {0x0000FFFF, "ID=", Fmt::Hex}, {0x000F0000, "Version=", Fmt::Dec}, {0xFFF00000, "Next=", Fmt::Hex},
};
#define EXT_HEADER {0x00, 4, "Extended Capability Header", FIELDS(kExtHeader)}

const FieldDef kAerUe[] = {
    {0x00000010, "DLP"},     {0x00000020, "SDES"},      {0x00001000, "TLP"},      {0x00002000, "FCP"},
    {0x00004000, "CmpltTO"}, {0x00008000, "CmpltAbrt"}, {0x00010000, "UnxCmplt"}, {0x00020000, "RxOF"},
    {0x00040000, "MalfTLP"}, {0x00080000, "ECRC"},      {0x00100000, "UnsupReq"}, {0x00200000, "ACSViol"},
};
const FieldDef kAerCe[] = {
    {0x0001, "RxErr"}, {0x0040, "BadTLP"}, {0x0080, "BadDLLP"}, {0x0100, "Rollover"}, {0x1000, "Timeout"},
    {0x2000, "AdvNonFatalErr"},
};
const FieldDef kAerCap[] = {
    {0x001F, "First Error Pointer: ", Fmt::Hex}, {0x0020, "ECRCGenCap"}, {0x0040, "ECRCGenEn"},
    {0x0080, "ECRCChkCap"}, {0x0100, "ECRCChkEn"}, {0x0200, "MultHdrRecCap"}, {0x0400, "MultHdrRecEn"},
    {0x0800, "TLPPfxPres"}, {0x1000, "HdrLogCap"},
};
const FieldDef kAerRootCmd[] = {{0x1, "CERptEn"}, {0x2, "NFERptEn"}, {0x4, "FERptEn"}};
const FieldDef kAerRootSta[] = {
    {0x01, "CERcvd"}, {0x02, "MultCERcvd"}, {0x04, "UERcvd"}, {0x08, "MultUERcvd"}, {0x10, "FirstFatal"},
    {0x20, "NonFatalMsg"}, {0x40, "FatalMsg"}, {0xF8000000, "IntMsgNum ", Fmt::Dec},
};
const FieldDef kAerSrc[] = {{0x0000FFFF, "ERR_COR: ", Fmt::Hex}, {0xFFFF0000, "ERR_FATAL/NONFATAL: ", Fmt::Hex}};
const RegDef kAer[] = {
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
const RegDef kDsn[] = {EXT_HEADER, {0x04, 4, "Serial Number Low"}, {0x08, 4, "Serial Number High"}};
const FieldDef kLtrLatency[] = {{0x03FF, "Value=", Fmt::Dec}, {0x1C00, "Scale=", Fmt::Enum, NAMES(kLatencyScale)}};
const RegDef kLtr[] = {
    EXT_HEADER,
    {0x04, 2, "Max Snoop Latency", FIELDS(kLtrLatency)},
    {0x06, 2, "Max No-Snoop Latency", FIELDS(kLtrLatency)},
};
const FieldDef kL1ssCap[] = {
    {0x00000001, "PCI-PM_L1.2"}, {0x00000002, "PCI-PM_L1.1"}, {0x00000004, "ASPM_L1.2"}, {0x00000008, "ASPM_L1.1"},
    {0x00000010, "L1_PM_Substates"}, {0x0000FF00, "PortCommonModeRestoreTime=", Fmt::Dec},
    {0x00030000, "PortTPowerOnScale=", Fmt::Enum, NAMES(kTPowerOnScale)},
    {0x00F80000, "PortTPowerOnValue=", Fmt::Dec},
};
const FieldDef kL1ssCtl1[] = {
    {0x00000001, "PCI-PM_L1.2"}, {0x00000002, "PCI-PM_L1.1"}, {0x00000004, "ASPM_L1.2"}, {0x00000008, "ASPM_L1.1"},
    {0x0000FF00, "T_CommonMode=", Fmt::Dec}, {0x03FF0000, "LTR1.2_ThresholdValue=", Fmt::Dec},
    {0xE0000000, "LTR1.2_ThresholdScale=", Fmt::Enum, NAMES(kLatencyScale)},
};
const FieldDef kL1ssCtl2[] = {{0x03, "T_PwrOnScale=", Fmt::Enum, NAMES(kTPowerOnScale)}, {0xF8, "T_PwrOnValue=", Fmt::Dec}};
const RegDef kL1ss[] = {
    EXT_HEADER,
    {0x04, 4, "L1 PM Substates Capabilities", FIELDS(kL1ssCap)},
    {0x08, 4, "L1 PM Substates Control 1", FIELDS(kL1ssCtl1)},
    {0x0C, 4, "L1 PM Substates Control 2", FIELDS(kL1ssCtl2)},
};
const FieldDef kAcsFlags[] = {
    {0x01, "SrcValid"}, {0x02, "TransBlk"}, {0x04, "ReqRedir"}, {0x08, "CmpltRedir"}, {0x10, "UpstreamFwd"},
    {0x20, "EgressCtrl"}, {0x40, "DirectTrans"},
};
const FieldDef kAcsCap[] = {
    {0x01, "SrcValid"}, {0x02, "TransBlk"}, {0x04, "ReqRedir"}, {0x08, "CmpltRedir"}, {0x10, "UpstreamFwd"},
    {0x20, "EgressCtrl"}, {0x40, "DirectTrans"}, {0xFF00, "EgressVectorSize=", Fmt::Dec},
};
const RegDef kAcs[] = {
    EXT_HEADER,
    {0x04, 2, "ACS Capability", FIELDS(kAcsCap)},
    {0x06, 2, "ACS Control", FIELDS(kAcsFlags)},
};
const FieldDef kLnkCtl3[] = {{0x1, "PerformEqu"}, {0x2, "LnkEquIntrruptEn"}};
const RegDef kSecPcie[] = {
    EXT_HEADER,
    {0x04, 4, "Link Control 3", FIELDS(kLnkCtl3)},
    {0x08, 4, "Lane Error Status"},
};
const FieldDef kRebarCap[] = {{0x00FFFFF0, "Sizes=", Fmt::Hex}};
const FieldDef kRebarCtl[] = {{0x0007, "BAR=", Fmt::Dec}, {0x00E0, "NumBARs=", Fmt::Dec}, {0x1F00, "Size=", Fmt::Dec}};
#define REBAR(n, o)                                                                           \
    {o, 4, "Resizable BAR " #n " Capability", FIELDS(kRebarCap), Cond::RebarEntry, n},        \
        {o + 4, 4, "Resizable BAR " #n " Control", FIELDS(kRebarCtl), Cond::RebarEntry, n}
const RegDef kRebar[] = {EXT_HEADER, REBAR(0, 0x04), REBAR(1, 0x0C), REBAR(2, 0x14),
                         REBAR(3, 0x1C), REBAR(4, 0x24), REBAR(5, 0x2C)};
const FieldDef kSriovCap[] = {{0x00000001, "VF Migration"}, {0x00000002, "ARIHierarchyPreserved"},
                              {0x00000004, "VF10BitTagReq"}, {0xFFE00000, "IntMsgNum=", Fmt::Dec}};
const FieldDef kSriovCtl[] = {{0x01, "VF Enable"}, {0x02, "Migration"}, {0x04, "Interrupt"}, {0x08, "MSE"},
                              {0x10, "ARIHierarchy"}, {0x20, "VF10BitTagReq"}};
const FieldDef kSriovSta[] = {{0x01, "VF Migration"}};
const RegDef kSriov[] = {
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
const FieldDef kVsecHeader[] = {{0x0000FFFF, "ID=", Fmt::Hex}, {0x000F0000, "Rev=", Fmt::Dec}, {0xFFF00000, "Len=", Fmt::Hex}};
const RegDef kVsec[] = {EXT_HEADER, {0x04, 4, "Vendor-Specific Header", FIELDS(kVsecHeader)}};
const RegDef kExtHeaderOnly[] = {EXT_HEADER};

// How far past the registers a structure's raw dwords go: not at all, up to
// the length it states (Vendor Specific), or up to the next structure.
enum class Raw : uint8_t { None, Length8, Length12, ToNext };

struct CapDef {
    unsigned id;
    const char *name;
    const RegDef *regs;
    size_t nregs;
    Raw raw;
};
#define REGS(a) a, std::size(a)

// Every capability ID assigned (PCI Code and ID Assignment), with the names
// lspci gives them where it names them.
const CapDef kCaps[] = {
    {0x01, "Power Management", REGS(kPm), Raw::None},
    {0x02, "AGP", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x03, "Vital Product Data", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x04, "Slot ID", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x05, "MSI", REGS(kMsi), Raw::None},
    {0x06, "CompactPCI hot-swap", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x07, "PCI-X", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x08, "HyperTransport", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x09, "Vendor Specific Information", REGS(kVendor), Raw::Length8},
    {0x0A, "Debug port", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x0B, "CompactPCI central resource control", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x0C, "Hot-plug", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x0D, "Subsystem", REGS(kSsvid), Raw::None},
    {0x0E, "AGP 8x", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x0F, "Secure device", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x10, "Express", REGS(kExpress), Raw::None},
    {0x11, "MSI-X", REGS(kMsix), Raw::None},
    {0x12, "SATA HBA", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x13, "PCI Advanced Features", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x14, "Enhanced Allocation", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x15, "Flattening Portal Bridge", REGS(kCapHeaderOnly), Raw::ToNext},
};
const CapDef kExtCaps[] = {
    {0x01, "Advanced Error Reporting", REGS(kAer), Raw::None},
    {0x02, "Virtual Channel", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x03, "Device Serial Number", REGS(kDsn), Raw::None},
    {0x04, "Power Budgeting", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x05, "Root Complex Link", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x06, "Root Complex Internal Link", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x07, "Root Complex Event Collector Endpoint Association", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x08, "Multi-Function Virtual Channel", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x09, "Virtual Channel", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x0A, "Root Complex Register Block", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x0B, "Vendor Specific Extended", REGS(kVsec), Raw::Length12},
    {0x0C, "Configuration Access Correlation", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x0D, "Access Control Services", REGS(kAcs), Raw::None},
    {0x0E, "Alternative Routing-ID Interpretation (ARI)", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x0F, "Address Translation Service (ATS)", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x10, "Single Root I/O Virtualization (SR-IOV)", REGS(kSriov), Raw::None},
    {0x11, "Multi-Root I/O Virtualization", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x12, "Multicast", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x13, "Page Request Interface (PRI)", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x14, "Reserved for AMD", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x15, "Physical Resizable BAR", REGS(kRebar), Raw::None},
    {0x16, "Dynamic Power Allocation", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x17, "Transaction Processing Hints", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x18, "Latency Tolerance Reporting", REGS(kLtr), Raw::None},
    {0x19, "Secondary PCI Express", REGS(kSecPcie), Raw::ToNext},
    {0x1A, "Protocol Multiplexing", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x1B, "Process Address Space ID (PASID)", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x1C, "LN Requester", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x1D, "Downstream Port Containment", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x1E, "L1 PM Substates", REGS(kL1ss), Raw::None},
    {0x1F, "Precision Time Measurement", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x20, "PCI Express over M_PHY", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x21, "FRS Queueing", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x22, "Readiness Time Reporting", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x23, "Designated Vendor-Specific", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x24, "Virtual Resizable BAR", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x25, "Data Link Feature", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x26, "Physical Layer 16.0 GT/s", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x27, "Lane Margining at the Receiver", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x28, "Hierarchy ID", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x29, "Native PCIe Enclosure Management", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2A, "Physical Layer 32.0 GT/s", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2B, "Alternate Protocol", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2C, "System Firmware Intermediary", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2D, "Shadow Functions", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2E, "Data Object Exchange", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2F, "Device 3", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x30, "Integrity and Data Encryption", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x31, "Physical Layer 64.0 GT/s", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x32, "Flit Logging", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x33, "Flit Performance Measurement", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x34, "Flit Error Injection", REGS(kExtHeaderOnly), Raw::ToNext},
};

// lspci names these by number: its -v lines do the same, so that the two agree.
bool lspciNamesExt(unsigned id) { return (id != 0x0C && id != 0x14 && id <= 0x29) || id == 0x2E; }

const CapDef *findCap(const CapDef *table, size_t n, unsigned id)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].id == id) return &table[i];
    return nullptr;
}

// ---------------------------------------------------------------------------
// Reading the bytes: every read is checked against the count given.

struct Bytes {
    const uint8_t *p;
    size_t size;
    bool has(unsigned off, unsigned width) const { return size_t(off) + width <= size; }
    uint32_t get(unsigned off, unsigned width) const
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            if (size_t(off) + i < size) v |= uint32_t(p[off + i]) << (8 * i);
        return v;
    }
    uint8_t b(unsigned off) const { return uint8_t(get(off, 1)); }
    uint16_t w(unsigned off) const { return uint16_t(get(off, 2)); }
    uint32_t d(unsigned off) const { return get(off, 4); }
};

std::string hex(uint32_t v, int digits, bool upper = true)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, upper ? "%0*X" : "%0*x", digits, unsigned(v));
    return buf;
}

unsigned shiftOf(uint32_t mask)
{
    unsigned s = 0;
    while (s < 32 && !(mask >> s & 1)) ++s;
    return s;
}

unsigned bitsOf(uint32_t mask)
{
    unsigned n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

const char *const kSpeeds[] = {"unknown", "2.5GT/s", "5GT/s", "8GT/s", "16GT/s", "32GT/s", "64GT/s"};

std::string cleanName(const char *name)
{
    std::string s = name;
    while (!s.empty() && (s.back() == '=' || s.back() == ' ' || s.back() == ':' || s.back() == '#')) s.pop_back();
    return s;
}

DecodedField decodeField(const FieldDef &f, uint32_t regValue)
{
    uint32_t v = (regValue & f.mask) >> shiftOf(f.mask);
    DecodedField out;
    out.name = cleanName(f.name);
    out.mask = f.mask;
    switch (f.fmt) {
    case Fmt::Flag: out.text = std::string(f.name) + (v ? "+" : "-"); break;
    case Fmt::Hex: out.text = std::string(f.name) + hex(v, int((bitsOf(f.mask) + 3) / 4), false); break;
    case Fmt::Dec: out.text = std::string(f.name) + std::to_string(v); break;
    case Fmt::Enum:
        out.text = std::string(f.name) + (v < f.count ? std::string(f.names[v]) : "?" + std::to_string(v));
        break;
    case Fmt::Speed:
        out.text = std::string(f.name) + (v < std::size(kSpeeds) ? kSpeeds[v] : "unknown");
        break;
    case Fmt::Width: out.text = std::string(f.name) + "x" + std::to_string(v); break;
    }
    return out;
}

// What the register conditions look at.
struct Context {
    Bytes bytes;
    int pcieType = -1;   // the PCI Express capability's device/port type, -1 where none
};

bool present(const RegDef &r, const Context &ctx, unsigned base)
{
    const Bytes &b = ctx.bytes;
    switch (r.cond) {
    case Cond::Always: return true;
    case Cond::Msi32: return !(b.w(base + 2) & 0x80);
    case Cond::Msi64: return (b.w(base + 2) & 0x80) != 0;
    case Cond::Msi32Mask: return (b.w(base + 2) & 0x180) == 0x100;
    case Cond::Msi64Mask: return (b.w(base + 2) & 0x180) == 0x180;
    case Cond::PcieV2: return (b.w(base + 2) & 0xF) >= 2;
    case Cond::AerRoot: return ctx.pcieType == 4 || ctx.pcieType == 0xA;
    case Cond::RebarEntry: {
        unsigned n = (b.d(base + 8) >> 5) & 7;
        return r.arg < (n ? n : 1);
    }
    }
    return true;
}

// Fills `s` with the registers of `regs` at `base`, then raw dwords up to
// `rawEnd`. Nothing at or past `limit` (the end of the space the structure
// may occupy, and of the bytes given) is decoded; the note says so.
void fillRegisters(DecodedStructure &s, const RegDef *regs, size_t n, const Context &ctx, unsigned base,
                   unsigned rawFrom, unsigned rawEnd, unsigned limit)
{
    unsigned firstOutside = 0;
    auto add = [&](unsigned off, unsigned width, std::string name, const FieldDef *fields, size_t nf) {
        if (off + width > limit) {
            if (!firstOutside) firstOutside = off;
            return;
        }
        DecodedRegister r;
        r.offset = off;
        r.width = width;
        r.name = std::move(name);
        r.value = ctx.bytes.get(off, width);
        for (size_t i = 0; i < nf; ++i) r.fields.push_back(decodeField(fields[i], r.value));
        s.registers.push_back(std::move(r));
    };
    unsigned end = base;
    for (size_t i = 0; i < n; ++i) {
        if (!present(regs[i], ctx, base)) continue;
        add(base + regs[i].offset, regs[i].width, regs[i].name, regs[i].fields, regs[i].nfields);
        end = std::max(end, base + regs[i].offset + regs[i].width);
    }
    unsigned from = std::max(base + rawFrom, (end + 3) & ~3u);
    for (unsigned off = from, i = (from - base) / 4; off < rawEnd; off += 4, ++i)
        add(off, 4, "Dword " + std::to_string(i), nullptr, 0);
    if (firstOutside) {
        s.note = "registers from " + hex(firstOutside, firstOutside > 0xFF ? 3 : 2) + " lie outside the " +
                 std::to_string(std::min<size_t>(limit, ctx.bytes.size)) + " bytes that hold it";
        if (limit < ctx.bytes.size) s.note = "registers from " + hex(firstOutside, firstOutside > 0xFF ? 3 : 2) +
                                             " lie outside the 256-byte space";
    }
    std::stable_sort(s.registers.begin(), s.registers.end(),
                     [](const DecodedRegister &a, const DecodedRegister &b) { return a.offset < b.offset; });
}

std::string at(unsigned off) { return hex(off, off > 0xFF ? 3 : 2); }

// The header's layout number, bits 6..0 of byte 0E.
unsigned layoutOf(const Bytes &b) { return b.b(0x0E) & 0x7F; }
unsigned headerEnd(unsigned layout) { return layout == 2 ? 0x48 : 0x40; }

}  // namespace

// ---------------------------------------------------------------------------

DecodedFunction decodeFunction(const uint8_t *bytes, size_t size)
{
    DecodedFunction out;
    out.size = size;
    if (!bytes) size = 0;
    Context ctx{Bytes{bytes, size}};
    const Bytes &b = ctx.bytes;

    // The header.
    DecodedStructure header;
    unsigned layout = layoutOf(b);
    header.id = layout;
    const RegDef *hregs = kCommonHeader;
    size_t hn = std::size(kCommonHeader);
    switch (layout) {
    case 0: header.name = "Type 0 header"; hregs = kHeader0; hn = std::size(kHeader0); break;
    case 1: header.name = "Type 1 header (PCI-to-PCI bridge)"; hregs = kHeader1; hn = std::size(kHeader1); break;
    case 2: header.name = "Type 2 header (CardBus bridge)"; hregs = kHeader2; hn = std::size(kHeader2); break;
    default: header.name = "Header type " + hex(layout, 2) + " (layout not known)"; break;
    }
    fillRegisters(header, hregs, hn, ctx, 0, 0, 0, unsigned(std::min<size_t>(size, 256)));
    if (!header.note.empty()) header.note = "only " + std::to_string(size) + " bytes were read";
    out.structures.push_back(std::move(header));

    // The capability list. The first pass finds the PCI Express type, which
    // decides whether AER has its root port registers.
    std::vector<std::pair<unsigned, unsigned>> caps;   // offset, id
    if (size <= 0x40) {
        out.capabilityStop = "only " + std::to_string(size) + " bytes were read: the capabilities cannot be read";
        out.capabilityStopKind = DecodedFunction::Stop::PastEnd;
    } else if (layout > 2) {
        out.capabilityStop = "header type " + hex(layout, 2) + " is not known: the capability list is not walked";
        out.capabilityStopKind = DecodedFunction::Stop::NotWalked;
    } else if (b.w(0x06) & 0x10) {
        unsigned from = layout == 2 ? 0x14 : 0x34;
        std::bitset<256> seen;
        // At most one capability per dword after the header can be real.
        const unsigned maxEntries = (256 - 0x40) / 4;
        unsigned ptr = b.b(from) & 0xFC;
        while (ptr) {
            std::string where = "pointer " + hex(ptr, 2) + " at " + hex(from, 2);
            using Stop = DecodedFunction::Stop;
            auto stop = [&](Stop kind, std::string why) {
                out.capabilityStop = std::move(why);
                out.capabilityStopKind = kind;
                out.capabilityStopAt = ptr;
            };
            if (ptr < headerEnd(layout)) {
                stop(Stop::IntoHeader, where + " points into the header");
                break;
            }
            if (!b.has(ptr, 2)) {
                stop(Stop::PastEnd, where + " points past the " + std::to_string(size) + " bytes read");
                break;
            }
            if (seen[ptr]) {
                stop(Stop::Loop, where + " loops back to the capability at " + hex(ptr, 2));
                break;
            }
            if (caps.size() >= maxEntries) {
                stop(Stop::TooMany, "more than " + std::to_string(maxEntries) + " capabilities: more than the space can hold");
                break;
            }
            seen[ptr] = true;
            caps.push_back({ptr, b.b(ptr)});
            if (b.b(ptr) == 0x10 && ctx.pcieType < 0) ctx.pcieType = (b.w(ptr + 2) >> 4) & 0xF;
            from = ptr + 1;
            ptr = b.b(from) & 0xFC;
        }
    }

    // The extended list, where more than the 256 bytes were given.
    std::vector<std::pair<unsigned, uint32_t>> ext;   // offset, header
    if (size > 256 && b.has(0x100, 4)) {
        std::bitset<1024> seen;
        const unsigned maxEntries = unsigned((size - 256) / 4);
        unsigned off = 0x100;
        std::string where = "at 100";
        using Stop = DecodedFunction::Stop;
        auto stop = [&](Stop kind, unsigned at, std::string why) {
            out.extendedStop = std::move(why);
            out.extendedStopKind = kind;
            out.extendedStopAt = at;
        };
        for (;;) {
            uint32_t h = b.d(off);
            if (h == 0) {
                if (off != 0x100) stop(Stop::Zero, off, "extended header " + where + " is zero");
                break;
            }
            if (h == 0xFFFFFFFF) {
                stop(Stop::AllOnes, off, "extended header " + where + " is all ones");
                break;
            }
            seen[off / 4] = true;
            ext.push_back({off, h});
            unsigned next = (h >> 20) & 0xFFC;
            if (!next) break;
            where = "at " + at(next) + " (from " + at(off) + ")";
            std::string ptr = "pointer " + at(next) + " at " + at(off);
            if (next < 0x100) {
                stop(Stop::BelowExtended, next, ptr + " points below 100, into the first 256 bytes");
                break;
            }
            if (!b.has(next, 4)) {
                stop(Stop::PastEnd, next, ptr + " points past the " + std::to_string(size) + " bytes read");
                break;
            }
            if (seen[next / 4]) {
                stop(Stop::Loop, next, ptr + " loops back to the capability at " + at(next));
                break;
            }
            if (ext.size() >= maxEntries) {
                stop(Stop::TooMany, next, "more than " + std::to_string(maxEntries) +
                                              " extended capabilities: more than the space can hold");
                break;
            }
            off = next;
        }
    }

    // Where each structure's raw dwords end: at the next structure above it.
    std::vector<unsigned> starts;
    for (auto &c : caps) starts.push_back(c.first);
    for (auto &e : ext) starts.push_back(e.first);
    auto nextStart = [&](unsigned off, unsigned limit) {
        unsigned n = limit;
        for (unsigned s : starts)
            if (s > off && s < n) n = s;
        return std::min(n, off + 0x40);
    };

    unsigned capLimit = unsigned(std::min<size_t>(size, 256));
    for (auto &c : caps) {
        DecodedStructure s;
        s.kind = DecodedStructure::Kind::Capability;
        s.offset = c.first;
        s.id = c.second;
        const CapDef *def = findCap(kCaps, std::size(kCaps), c.second);
        s.name = def ? def->name : "Capability " + hex(c.second, 2, false).insert(0, "0x");
        if (c.second == 0x01) s.version = b.w(c.first + 2) & 7;
        if (c.second == 0x10) s.version = b.w(c.first + 2) & 0xF;
        Raw raw = def ? def->raw : Raw::ToNext;
        unsigned rawEnd = 0, rawFrom = 2;
        if (raw == Raw::ToNext) rawEnd = nextStart(c.first, capLimit);
        if (raw == Raw::Length8) rawEnd = c.first + b.b(c.first + 2), rawFrom = 4;
        const RegDef *regs = def ? def->regs : kCapHeaderOnly;
        size_t n = def ? def->nregs : std::size(kCapHeaderOnly);
        fillRegisters(s, regs, n, ctx, c.first, rawFrom, std::min(rawEnd, capLimit + 4), capLimit);
        out.structures.push_back(std::move(s));
    }
    for (auto &e : ext) {
        DecodedStructure s;
        s.kind = DecodedStructure::Kind::ExtendedCapability;
        s.offset = e.first;
        s.id = e.second & 0xFFFF;
        s.version = (e.second >> 16) & 0xF;
        const CapDef *def = findCap(kExtCaps, std::size(kExtCaps), s.id);
        s.name = def ? def->name : "Extended capability " + hex(s.id, 4, false).insert(0, "0x");
        Raw raw = def ? def->raw : Raw::ToNext;
        unsigned rawEnd = 0, rawFrom = 4;
        if (raw == Raw::ToNext) rawEnd = nextStart(e.first, unsigned(size));
        if (raw == Raw::Length12) rawEnd = e.first + (b.d(e.first + 4) >> 20), rawFrom = 8;
        const RegDef *regs = def ? def->regs : kExtHeaderOnly;
        size_t n = def ? def->nregs : std::size(kExtHeaderOnly);
        fillRegisters(s, regs, n, ctx, e.first, rawFrom, std::min<unsigned>(rawEnd, unsigned(size) + 4),
                      unsigned(size));
        out.structures.push_back(std::move(s));
    }
    return out;
}

RegisterAt registerAt(const DecodedFunction &decoded, unsigned offset)
{
    for (const DecodedStructure &s : decoded.structures)
        for (const DecodedRegister &r : s.registers)
            if (offset >= r.offset && offset < r.offset + r.width) return {&s, &r};
    return {};
}

namespace {

std::string rangeText(const DecodedRegister &r)
{
    std::string t = at(r.offset);
    if (r.width > 1) t += "-" + at(r.offset + r.width - 1);
    return t;
}

std::string registerLine(const DecodedRegister &r)
{
    return rangeText(r) + " " + r.name + " = " + hex(r.value, int(r.width * 2));
}

std::string structureTitle(const DecodedStructure &s)
{
    if (s.kind == DecodedStructure::Kind::Header) return s.name;
    return "[" + at(s.offset) + "] " + s.name;
}

}  // namespace

std::vector<DetailRow> detailRows(const DecodedFunction &decoded)
{
    std::vector<DetailRow> rows;
    for (const DecodedStructure &s : decoded.structures) {
        unsigned width = 0;
        if (!s.registers.empty()) width = s.registers.back().offset + s.registers.back().width - s.offset;
        rows.push_back({0, structureTitle(s), s.offset, width});
        for (const DecodedRegister &r : s.registers) {
            rows.push_back({1, registerLine(r), r.offset, r.width});
            for (const DecodedField &f : r.fields) rows.push_back({2, f.text, r.offset, r.width});
        }
        if (!s.note.empty()) rows.push_back({1, s.note, s.offset, 0});
    }
    if (!decoded.capabilityStop.empty())
        rows.push_back({0, "Capability list stopped: " + decoded.capabilityStop, 0, 0});
    if (!decoded.extendedStop.empty())
        rows.push_back({0, "Extended capability list stopped: " + decoded.extendedStop, 0, 0});
    return rows;
}

std::string registerViewTitle(const std::string &slot)
{
    return slot.empty() ? "寄存器说明" : "寄存器说明 - " + slot;
}

std::string registerViewCopyText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids)
{
    return verboseText(fn, bytes, size, ids, 2);
}

bool hasExtendedSpace(const DecodedFunction &decoded)
{
    // As lspci (and the kernel, which gives others 256 bytes), extended space
    // belongs to PCI Express and PCI-X functions only.
    for (const DecodedStructure &s : decoded.structures)
        if (s.kind == DecodedStructure::Kind::Capability && (s.id == 0x10 || s.id == 0x07))
            return true;
    return false;
}

const char *const ExtendedSpaceUnavailable =
    "Extended configuration space (100-FFF): not available, the port I/O library has no memory access";

std::string describeOffset(const DecodedFunction &decoded, unsigned offset)
{
    RegisterAt found = registerAt(decoded, offset);
    if (!found.reg) return {};
    std::string line;
    if (found.structure->kind != DecodedStructure::Kind::Header) line = structureTitle(*found.structure) + ": ";
    line += registerLine(*found.reg);
    if (!found.reg->fields.empty()) {
        line += ":";
        for (const DecodedField &f : found.reg->fields) line += " " + f.text;
    }
    return line;
}

namespace {

struct Table {
    const RegDef *regs;
    size_t n;
};

Table tableOf(const std::string &structure)
{
    if (structure == "Type 0 header") return {REGS(kHeader0)};
    if (structure == "Type 1 header") return {REGS(kHeader1)};
    if (structure == "Type 2 header") return {REGS(kHeader2)};
    for (const CapDef &c : kCaps)
        if (structure == c.name) return {c.regs, c.nregs};
    for (const CapDef &c : kExtCaps)
        if (structure == c.name) return {c.regs, c.nregs};
    return {nullptr, 0};
}

const RegDef *tableRegister(const std::string &structure, const std::string &reg)
{
    Table t = tableOf(structure);
    for (size_t i = 0; i < t.n; ++i)
        if (reg == t.regs[i].name) return &t.regs[i];
    return nullptr;
}

}  // namespace

int tableOffset(const std::string &structure, const std::string &reg)
{
    const RegDef *r = tableRegister(structure, reg);
    return r ? int(r->offset) : -1;
}

uint32_t tableMask(const std::string &structure, const std::string &reg, const std::string &field)
{
    const RegDef *r = tableRegister(structure, reg);
    for (size_t i = 0; r && i < r->nfields; ++i)
        if (cleanName(r->fields[i].name) == field) return r->fields[i].mask;
    return 0;
}

int capabilityId(const std::string &name)
{
    for (const CapDef &c : kCaps)
        if (name == c.name) return int(c.id);
    return -1;
}

int extendedCapabilityId(const std::string &name)
{
    for (const CapDef &c : kExtCaps)
        if (name == c.name) return int(c.id);
    return -1;
}

// ---------------------------------------------------------------------------
// lspci's text.

namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

char pm(uint32_t v, uint32_t mask) { return (v & mask) ? '+' : '-'; }

// lspci's subsystem: the database's name for it under the function's device,
// or the device's own name where the subsystem is the device itself.
std::string subsystemText(const PciFunction &fn, uint16_t vendor, uint16_t device, const PciIds &ids)
{
    std::string v = ids.vendorName(vendor);
    std::string name = ids.subsystemName(fn.vendorId, fn.deviceId, vendor, device);
    if (name.empty() && vendor == fn.vendorId && device == fn.deviceId) name = ids.deviceName(vendor, device);
    if (v.empty()) return name.empty() ? format("Device %04x:%04x", vendor, device) : "Device " + name;
    return v + " " + (name.empty() ? format("Device %04x", device) : name);
}

std::string hyperTransport(const Bytes &b, unsigned where)
{
    uint16_t cmd = b.w(where + 2);
    if ((cmd & 0xE000) == 0x0000) return "HyperTransport: Slave or Primary Interface";
    if ((cmd & 0xE000) == 0x2000) return "HyperTransport: Host or Secondary Interface";
    switch ((cmd >> 11) & 0x1F) {
    case 0x08: return "HyperTransport: Switch";
    case 0x10: return "HyperTransport: Interrupt Discovery and Configuration";
    case 0x11: return format("HyperTransport: Revision ID: %x.%02x", (cmd >> 5) & 7, cmd & 0x1F);
    case 0x12: return "HyperTransport: UnitID Clumping";
    case 0x13: return "HyperTransport: Extended Configuration Space Access";
    case 0x14: return "HyperTransport: Address Mapping";
    case 0x15: return format("HyperTransport: MSI Mapping Enable%c Fixed%c", pm(cmd, 0x1), pm(cmd, 0x2));
    case 0x16: return "HyperTransport: DirectRoute";
    case 0x17: return "HyperTransport: VCSet";
    case 0x18: return "HyperTransport: Retry Mode";
    case 0x19: return "HyperTransport: X86 (reserved)";
    default: return format("HyperTransport: #%02x", (cmd >> 11) & 0x1F);
    }
}

const char *const kVirtio[] = {"<unknown>", "CommonCfg", "Notify", "ISR", "DeviceCfg"};

// The text after "Capabilities: [OFF] " and the lines lspci prints under it
// at this verbosity where the decode gives them.
std::string capabilityText(const DecodedStructure &s, const Bytes &b, const PciFunction &fn, const PciIds &ids,
                           int verbosity, std::string &below)
{
    unsigned o = s.offset;
    uint16_t w = b.w(o + 2);
    switch (s.id) {
    case 0x01: return format("Power Management version %u", w & 7);
    case 0x02: return format("AGP version %x.%x", (w >> 4) & 0xF, w & 0xF);
    case 0x03: return "Vital Product Data";
    case 0x04: return format("Slot ID: %u slots, First%c, chassis %02x", w & 0x1F, pm(w, 0x20), (w >> 8) & 0xFF);
    case 0x05:
        if (verbosity > 1) {
            bool is64 = w & 0x80;
            if (is64)
                below += format("\t\tAddress: %08x%08x  Data: %04x\n", b.d(o + 8), b.d(o + 4), b.w(o + 12));
            else
                below += format("\t\tAddress: %08x  Data: %04x\n", b.d(o + 4), b.w(o + 8));
            if (w & 0x100) {
                unsigned m = is64 ? 0x10 : 0x0C;
                below += format("\t\tMasking: %08x  Pending: %08x\n", b.d(o + m), b.d(o + m + 4));
            }
        }
        return format("MSI: Enable%c Count=%u/%u Maskable%c 64bit%c", pm(w, 1), 1u << ((w >> 4) & 7),
                      1u << ((w >> 1) & 7), pm(w, 0x100), pm(w, 0x80));
    case 0x06: return "CompactPCI hot-swap <?>";
    case 0x07: return (fn.headerType & 0x7F) == 1 ? "PCI-X bridge device" : "PCI-X non-bridge device";
    case 0x08: return hyperTransport(b, o);
    case 0x09:
        if (fn.vendorId == 0x1AF4) {
            unsigned type = b.b(o + 3);
            if (verbosity > 1) {
                below += format("\t\tBAR=%u offset=%08x size=%08x", b.b(o + 4), b.d(o + 8), b.d(o + 12));
                if (type == 2) below += format(" multiplier=%08x", b.d(o + 16));
                below += "\n";
            }
            return std::string("Vendor Specific Information: VirtIO: ") + (type < 5 ? kVirtio[type] : kVirtio[0]);
        }
        return format("Vendor Specific Information: Len=%02x <?>", b.b(o + 2));
    case 0x0A: return format("Debug port: BAR=%u offset=%04x", w >> 13, w & 0x1FFF);
    case 0x0B: return "CompactPCI central resource control <?>";
    case 0x0C: return "Hot-plug capable";
    case 0x0D: return "Subsystem: " + subsystemText(fn, b.w(o + 4), b.w(o + 6), ids);
    case 0x0E: return "AGP3 <?>";
    case 0x0F: return "Secure device <?>";
    case 0x10: {
        unsigned type = (w >> 4) & 0xF;
        std::string t = "Express ";
        if (verbosity > 1) t += format("(v%u) ", w & 0xF);
        if (type == 4 || type == 6)
            t += format("%s (Slot%c)", kPcieType[type], pm(w, 0x100));
        else
            t += type < std::size(kPcieType) ? kPcieType[type] : format("Unknown type %u", type).c_str();
        return t + format(", MSI %02x", (w >> 9) & 0x1F);
    }
    case 0x11: {
        if (verbosity > 1) {
            uint32_t t = b.d(o + 4), p = b.d(o + 8);
            below += format("\t\tVector table: BAR=%u offset=%08x\n", t & 7, t & ~7u);
            below += format("\t\tPBA: BAR=%u offset=%08x\n", p & 7, p & ~7u);
        }
        return format("MSI-X: Enable%c Count=%u Masked%c", pm(w, 0x8000), (w & 0x7FF) + 1, pm(w, 0x4000));
    }
    case 0x12: {
        std::string t = format("SATA HBA v%u.%u", (w >> 4) & 0xF, w & 0xF);
        if (verbosity < 2) return t;
        uint32_t bar = b.d(o + 4);
        unsigned loc = bar & 0xF;
        if (loc >= 4 && loc <= 9) return t + format(" BAR%u Offset=%08x", loc - 4, (bar >> 4) & 0xFFFFF);
        return t + (loc == 0xF ? std::string(" InCfgSpace") : format(" BAR??%u", loc));
    }
    case 0x13: return "PCI Advanced Features";
    case 0x14: return format("Enhanced Allocation (EA): NumEntries=%u", w & 0x3F);
    default: return format("Capability ID %#02x [%04x]", s.id, w);
    }
}

std::string extendedText(const DecodedStructure &s, const Bytes &b)
{
    unsigned o = s.offset;
    switch (s.id) {
    case 0x03: {
        uint32_t lo = b.d(o + 4), hi = b.d(o + 8);
        return format("Device Serial Number %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x", hi >> 24, (hi >> 16) & 0xFF,
                      (hi >> 8) & 0xFF, hi & 0xFF, lo >> 24, (lo >> 16) & 0xFF, (lo >> 8) & 0xFF, lo & 0xFF);
    }
    case 0x0B: {
        uint32_t h = b.d(o + 4);
        return format("Vendor Specific Information: ID=%04x Rev=%u Len=%03x <?>", h & 0xFFFF, (h >> 16) & 0xF,
                      h >> 20);
    }
    case 0x23: {
        uint32_t h1 = b.d(o + 4), h2 = b.d(o + 8);
        return format("Designated Vendor-Specific: Vendor=%04x ID=%04x Rev=%u Len=%u <?>", h1 & 0xFFFF, h2 & 0xFFFF,
                      (h1 >> 16) & 0xF, h1 >> 20);
    }
    case 0x04: case 0x06: case 0x08: case 0x0A: case 0x11: case 0x16: case 0x1A: case 0x1C: case 0x20:
    case 0x21: case 0x22: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
        return s.name + " <?>";
    default:
        if (!lspciNamesExt(s.id)) return format("Extended Capability ID %#x", s.id);
        return s.name;
    }
}

// lspci's lines under the capabilities whose registers it words itself.

// The fields [first, last) of a table, worded as the register view words
// them ("DLP+ SDES-"): lspci's flags carry the same names.
std::string flags(uint32_t v, const FieldDef *first, const FieldDef *last)
{
    std::string out;
    for (const FieldDef *f = first; f != last; ++f) out += (out.empty() ? "" : " ") + decodeField(*f, v).text;
    return out;
}
template <size_t N>
std::string flags(uint32_t v, const FieldDef (&all)[N])
{
    return flags(v, all, all + N);
}

// value x 32^scale ns. Scales 6 and 7 are reserved; lspci's figure for 7 is
// value x 8 (its shift by 35 wraps to 3), and the text follows it.
std::string latencyNs(unsigned value, unsigned scale)
{
    return std::to_string(static_cast<unsigned long long>(value) << ((5 * scale) & 31)) + "ns";
}

std::string powerManagementLines(const Bytes &b, unsigned o)
{
    uint16_t pmc = b.w(o + 2), csr = b.w(o + 4);
    std::string out = format("\t\tFlags: PMEClk%c DSI%c D1%c D2%c AuxCurrent=%s PME(D0%c,D1%c,D2%c,D3hot%c,D3cold%c)\n",
                             pm(pmc, 0x8), pm(pmc, 0x20), pm(pmc, 0x200), pm(pmc, 0x400), kAuxCurrent[(pmc >> 6) & 7],
                             pm(pmc, 0x800), pm(pmc, 0x1000), pm(pmc, 0x2000), pm(pmc, 0x4000), pm(pmc, 0x8000));
    out += format("\t\tStatus: D%u NoSoftRst%c PME-Enable%c DSel=%u DScale=%u PME%c\n", csr & 3, pm(csr, 0x8),
                  pm(csr, 0x100), (csr >> 9) & 0xF, (csr >> 13) & 3, pm(csr, 0x8000));
    uint8_t bridge = b.b(o + 6);
    if (bridge) out += format("\t\tBridge: PM%c B3%c\n", pm(bridge, 0x80), pm(~bridge, 0x40));
    return out;
}

std::string aerLines(const Bytes &b, unsigned o, int pcieType)
{
    auto ue = [&](unsigned off) { return flags(b.d(o + off), kAerUe); };
    auto ce = [&](unsigned off) { return flags(b.d(o + off), kAerCe); };
    std::string out = "\t\tUESta:\t" + ue(0x04) + "\n\t\tUEMsk:\t" + ue(0x08) + "\n\t\tUESvrt:\t" + ue(0x0C) + "\n";
    out += "\t\tCESta:\t" + ce(0x10) + "\n\t\tCEMsk:\t" + ce(0x14) + "\n";
    uint32_t cap = b.d(o + 0x18);
    out += format("\t\tAERCap:\tFirst Error Pointer: %02x, ", cap & 0x1F) +
           flags(cap, kAerCap + 1, kAerCap + 5) + "\n\t\t\t" + flags(cap, kAerCap + 5, kAerCap + 9) + "\n";
    out += format("\t\tHeaderLog: %08x %08x %08x %08x\n", b.d(o + 0x1C), b.d(o + 0x20), b.d(o + 0x24), b.d(o + 0x28));
    if (pcieType == 4 || pcieType == 0xA) {
        uint32_t cmd = b.d(o + 0x2C), sta = b.d(o + 0x30), src = b.d(o + 0x34);
        out += "\t\tRootCmd: " + flags(cmd, kAerRootCmd) + "\n";
        out += "\t\tRootSta: " + flags(sta, kAerRootSta, kAerRootSta + 4) + "\n\t\t\t " +
               flags(sta, kAerRootSta + 4, kAerRootSta + 7) + format(" IntMsg %u\n", sta >> 27);
        out += format("\t\tErrorSrc: ERR_COR: %04x ERR_FATAL/NONFATAL: %04x\n", src & 0xFFFF, src >> 16);
    }
    return out;
}

std::string acsLines(const Bytes &b, unsigned o)
{
    return "\t\tACSCap:\t" + flags(b.w(o + 4), kAcsFlags) + "\n\t\tACSCtl:\t" + flags(b.w(o + 6), kAcsFlags) + "\n";
}

std::string l1ssLines(const Bytes &b, unsigned o)
{
    static const unsigned powerOnScale[] = {2, 10, 100};
    uint32_t cap = b.d(o + 4), ctl1 = b.d(o + 8), ctl2 = b.d(o + 12);
    auto powerOn = [&](unsigned scale, unsigned value) {
        return scale < 3 ? std::to_string(value * powerOnScale[scale]) + "us" : std::string("<error>");
    };
    bool l12 = cap & 0x5;
    std::string out = "\t\tL1SubCap: " + flags(cap, kL1ssCap, kL1ssCap + 5) + "\n";
    if (l12)
        out += format("\t\t\t  PortCommonModeRestoreTime=%uus PortTPowerOnTime=", (cap >> 8) & 0xFF) +
               powerOn((cap >> 16) & 3, (cap >> 19) & 0x1F) + "\n";
    out += "\t\tL1SubCtl1: " + flags(ctl1, kL1ssCtl1, kL1ssCtl1 + 4) + "\n";
    if (l12) {
        out += format("\t\t\t   T_CommonMode=%uus", (ctl1 >> 8) & 0xFF);
        if (cap & 0x4) {
            unsigned scale = ctl1 >> 29;
            out += " LTR1.2_Threshold=" + (scale > 5 ? std::string("<error>") : latencyNs((ctl1 >> 16) & 0x3FF, scale));
        }
        out += "\n";
    }
    out += "\t\tL1SubCtl2:";
    if (l12) out += " T_PwrOn=" + powerOn(ctl2 & 3, (ctl2 >> 3) & 0x1F);
    return out + "\n";
}

std::string ltrLines(const Bytes &b, unsigned o)
{
    uint16_t snoop = b.w(o + 4), noSnoop = b.w(o + 6);
    return "\t\tMax snoop latency: " + latencyNs(snoop & 0x3FF, (snoop >> 10) & 7) + "\n\t\tMax no snoop latency: " +
           latencyNs(noSnoop & 0x3FF, (noSnoop >> 10) & 7) + "\n";
}

// The register lines under a capability in -vv where lspci's own lines are
// not given: each register after the structure's header, with its fields.
std::string registerLines(const DecodedStructure &s)
{
    std::string out;
    size_t skip = s.kind == DecodedStructure::Kind::Capability ? 2 : 1;
    for (size_t i = skip; i < s.registers.size(); ++i) {
        const DecodedRegister &r = s.registers[i];
        out += "\t\t" + r.name + format(": %0*x", int(r.width * 2), r.value);
        for (const DecodedField &f : r.fields) out += " " + f.text;
        out += "\n";
    }
    if (!s.note.empty()) out += "\t\t<" + s.note + ">\n";
    return out;
}

std::string barLines(const Bytes &b, unsigned count, int verbosity)
{
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        unsigned off = 0x10 + 4 * i;
        uint32_t v = b.d(off);
        if (v == 0 || v == 0xFFFFFFFF) continue;
        std::string head = verbosity > 1 ? format("\tRegion %u: ", i) : "\t";
        if (v & 1) {
            out += head + format("I/O ports at %04x\n", v & ~3u);
            continue;
        }
        unsigned type = (v >> 1) & 3;
        uint64_t addr = v & ~0xFu;
        if (type == 2 && i + 1 < count) {
            addr |= uint64_t(b.d(off + 4)) << 32;
            ++i;
        }
        out += head + format("Memory at %0*llx (%s, %sprefetchable)\n", addr >> 32 ? 1 : 8,
                             static_cast<unsigned long long>(addr), type == 2 ? "64-bit" : type == 1 ? "low-1M" : "32-bit",
                             (v & 8) ? "" : "non-");
    }
    return out;
}

// The line lspci gives where the capability list stops, or ours where it has
// none: it follows a pointer into the header, which this walk refuses.
std::string capabilityStopLine(const DecodedFunction &d)
{
    switch (d.capabilityStopKind) {
    case DecodedFunction::Stop::None: return {};
    case DecodedFunction::Stop::Loop: return format("\tCapabilities: [%02x] <chain looped>\n", d.capabilityStopAt);
    case DecodedFunction::Stop::PastEnd: return "\tCapabilities: <access denied>\n";
    default: return "\tCapabilities: <" + d.capabilityStop + ">\n";
    }
}

// A bridge's window as lspci gives it: "NAME: 0000-0fff [size=4K] [16-bit]".
std::string windowLine(const char *name, uint64_t base, uint64_t limit, int bits, int digits)
{
    if (base > limit) return format("\t%s: [disabled] [%d-bit]\n", name, bits);
    uint64_t size = limit - base + 1;
    const char *unit = "";
    for (const char *u : {"K", "M", "G", "T"}) {
        if (size % 1024) break;
        size /= 1024, unit = u;
    }
    // lspci gives the count of units in 32 bits; past 4G units it wraps, and so does this.
    return format("\t%s: %0*llx-%0*llx [size=%u%s] [%d-bit]\n", name, digits, static_cast<unsigned long long>(base),
                  digits, static_cast<unsigned long long>(limit), static_cast<unsigned>(size), unit, bits);
}

std::string bridgeWindows(const Bytes &b)
{
    std::string out;
    unsigned ioBase = b.b(0x1C), ioLimit = b.b(0x1D);
    if ((ioBase & 0xF) != (ioLimit & 0xF) || (ioBase & 0xF) > 1) {
        out += format("\t!!! Unknown I/O range types %x/%x\n", ioBase, ioLimit);
    } else {
        uint64_t base = (ioBase & 0xF0) << 8, limit = (ioLimit & 0xF0) << 8 | 0xFFF;
        bool wide = ioBase & 1;
        if (wide) base |= uint64_t(b.w(0x30)) << 16, limit |= uint64_t(b.w(0x32)) << 16;
        out += windowLine("I/O behind bridge", base, limit, wide ? 32 : 16, wide ? 8 : 4);
    }
    unsigned memBase = b.w(0x20), memLimit = b.w(0x22);
    if ((memBase & 0xF) || (memLimit & 0xF))
        out += format("\t!!! Unknown memory range types %x/%x\n", memBase, memLimit);
    else
        out += windowLine("Memory behind bridge", uint64_t(memBase & 0xFFF0) << 16,
                          uint64_t(memLimit & 0xFFF0) << 16 | 0xFFFFF, 32, 8);
    unsigned prefBase = b.w(0x24), prefLimit = b.w(0x26);
    if ((prefBase & 0xF) != (prefLimit & 0xF) || (prefBase & 0xF) > 1) {
        out += format("\t!!! Unknown prefetchable memory range types %x/%x\n", prefBase, prefLimit);
    } else {
        uint64_t base = uint64_t(prefBase & 0xFFF0) << 16, limit = uint64_t(prefLimit & 0xFFF0) << 16 | 0xFFFFF;
        bool wide = prefBase & 1;
        if (wide) base |= uint64_t(b.d(0x28)) << 32, limit |= uint64_t(b.d(0x2C)) << 32;
        out += windowLine("Prefetchable memory behind bridge", base, limit, wide ? 64 : 32, wide ? 16 : 8);
    }
    return out;
}

std::string bridgeControlLines(const Bytes &b)
{
    uint16_t sec = b.w(0x1E), ctl = b.w(0x3E);
    return "\tSecondary status: " + flags(sec, kSecStatus) + "\n\tBridgeCtl: " +
           flags(ctl, kBridgeControl, kBridgeControl + 8) + "\n\t\t" +
           flags(ctl, kBridgeControl + 8, kBridgeControl + 12) + "\n";
}

}  // namespace

std::string verboseDetail(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity)
{
    if (!bytes) size = 0;
    Bytes b{bytes, size};
    DecodedFunction d = decodeFunction(bytes, size);
    std::string out;
    unsigned layout = layoutOf(b);
    uint16_t cmd = b.w(4), status = b.w(6);

    // lspci says only this of a header layout it does not know.
    if (size >= 0x40 && layout > 2) return format("\t!!! Unknown header type %02x\n", layout);
    if (size >= 0x40) {
        if (layout == 0 && b.w(0x2C)) out += "\tSubsystem: " + subsystemText(fn, b.w(0x2C), b.w(0x2E), ids) + "\n";
        if (layout == 2 && b.w(0x40)) out += "\tSubsystem: " + subsystemText(fn, b.w(0x40), b.w(0x42), ids) + "\n";
    }
    unsigned irq = b.b(0x3C), pin = b.b(0x3D);
    if (verbosity > 1) {
        out += format("\tControl: I/O%c Mem%c BusMaster%c SpecCycle%c MemWINV%c VGASnoop%c ParErr%c Stepping%c "
                      "SERR%c FastB2B%c DisINTx%c\n",
                      pm(cmd, 1), pm(cmd, 2), pm(cmd, 4), pm(cmd, 8), pm(cmd, 0x10), pm(cmd, 0x20), pm(cmd, 0x40),
                      pm(cmd, 0x80), pm(cmd, 0x100), pm(cmd, 0x200), pm(cmd, 0x400));
        out += format("\tStatus: Cap%c 66MHz%c UDF%c FastB2B%c ParErr%c DEVSEL=%s >TAbort%c <TAbort%c <MAbort%c "
                      ">SERR%c <PERR%c INTx%c\n",
                      pm(status, 0x10), pm(status, 0x20), pm(status, 0x40), pm(status, 0x80), pm(status, 0x100),
                      kDevsel[(status >> 9) & 3], pm(status, 0x800), pm(status, 0x1000), pm(status, 0x2000),
                      pm(status, 0x4000), pm(status, 0x8000), pm(status, 0x8));
        if (size >= 0x40 && (cmd & 4)) {
            out += format("\tLatency: %u", b.b(0x0D));
            unsigned minGnt = b.b(0x3E), maxLat = b.b(0x3F);
            if (layout == 0 && (minGnt || maxLat)) {
                out += " (";
                if (minGnt) out += format("%uns min", minGnt * 250);
                if (minGnt && maxLat) out += ", ";
                if (maxLat) out += format("%uns max", maxLat * 250);
                out += ")";
            }
            if (b.b(0x0C)) out += format(", Cache Line Size: %u bytes", b.b(0x0C) * 4);
            out += "\n";
        }
        if (size >= 0x40 && (pin || irq))
            out += format("\tInterrupt: pin %c routed to IRQ %u\n", pin ? char('A' + pin - 1) : '?', irq);
    } else {
        out += "\tFlags: ";
        if (cmd & 4) out += "bus master, ";
        if (status & 0x20) out += "66MHz, ";
        if (status & 0x40) out += "user-definable features, ";
        if (status & 0x80) out += "fast Back2Back, ";
        out += std::string(kDevsel[(status >> 9) & 3]) + " devsel";
        if (cmd & 4) out += format(", latency %u", b.b(0x0D));
        if (size >= 0x40 && irq) out += format(", IRQ %u", irq);
        out += "\n";
    }
    if (size >= 0x40 && layout == 0) out += barLines(b, 6, verbosity);
    if (size >= 0x40 && layout == 1) {
        out += barLines(b, 2, verbosity);
        out += format("\tBus: primary=%02x, secondary=%02x, subordinate=%02x, sec-latency=%u\n", b.b(0x18), b.b(0x19),
                      b.b(0x1A), b.b(0x1B));
        out += bridgeWindows(b);
        if (verbosity > 1) out += bridgeControlLines(b);
    }

    if (size <= 0x40) {
        if (status & 0x10) out += "\tCapabilities: <access denied>\n";
        return out;
    }
    const bool extended = hasExtendedSpace(d);
    using Stop = DecodedFunction::Stop;
    int pcieType = -1;
    for (const DecodedStructure &s : d.structures)
        if (s.kind == DecodedStructure::Kind::Capability && s.id == 0x10 && pcieType < 0)
            pcieType = (b.w(s.offset + 2) >> 4) & 0xF;
    for (const DecodedStructure &s : d.structures) {
        if (s.kind == DecodedStructure::Kind::Header) continue;
        if (s.kind == DecodedStructure::Kind::ExtendedCapability && !extended) break;
        if (s.kind == DecodedStructure::Kind::ExtendedCapability && d.capabilityStopKind != Stop::None) {
            out += capabilityStopLine(d);
            d.capabilityStopKind = Stop::None;
        }
        std::string below;
        if (s.kind == DecodedStructure::Kind::Capability) {
            std::string text = capabilityText(s, b, fn, ids, verbosity, below);
            out += format("\tCapabilities: [%02x] ", s.offset) + text + "\n";
            if (verbosity > 1 && s.id == 0x01 && s.note.empty()) below = powerManagementLines(b, s.offset);
            if (verbosity > 1 && below.empty() && s.id != 0x09 && s.id != 0x12) below = registerLines(s);
        } else {
            out += format("\tCapabilities: [%03x", s.offset);
            if (verbosity > 1) out += format(" v%u", s.version);
            out += "] " + extendedText(s, b) + "\n";
            // lspci's own words where all the registers are there to word.
            bool whole = s.note.empty();
            if (verbosity > 1 && whole && s.id == 0x01) below = aerLines(b, s.offset, pcieType);
            if (verbosity > 1 && whole && s.id == 0x0D) below = acsLines(b, s.offset);
            if (verbosity > 1 && whole && s.id == 0x1E) below = l1ssLines(b, s.offset);
            if (verbosity > 1 && whole && s.id == 0x18) below = ltrLines(b, s.offset);
            if (verbosity > 1 && below.empty() && s.id != 0x03 && s.id != 0x0B) below = registerLines(s);
        }
        out += below;
    }
    out += capabilityStopLine(d);
    if (!extended) return out;
    // lspci ends the extended list without a word at a zero or all-ones
    // header, a pointer below 100 or past the bytes.
    if (d.extendedStopKind == Stop::Loop) {
        out += format("\tCapabilities: [%03x", d.extendedStopAt);
        if (verbosity > 1) out += format(" v%u", (b.d(d.extendedStopAt) >> 16) & 0xF);
        out += "] <chain looped>\n";
    }
    if (d.extendedStopKind == Stop::TooMany) out += "\tCapabilities: <" + d.extendedStop + ">\n";
    return out;
}

std::string verboseText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity)
{
    return headingLine(fn, ids) + progIfText(fn, ids) + "\n" + verboseDetail(fn, bytes, size, ids, verbosity) + "\n";
}

}  // namespace viewer
