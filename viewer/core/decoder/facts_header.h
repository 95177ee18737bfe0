// The configuration header: the registers all layouts share, then layouts 0, 1 and 2.
#pragma once

#include "facts.h"

namespace viewer::facts {

inline constexpr const char *kDevsel[] = {"fast", "medium", "slow", "??"};
inline constexpr const char *kIntPin[] = {"none", "A", "B", "C", "D"};
inline constexpr const char *kBarType[] = {"32-bit", "below 1M", "64-bit", "reserved"};

// The standard header, registers common to every layout first.
inline constexpr FieldDef kCommand[] = {
    {0x001, "I/O"},     {0x002, "Mem"},    {0x004, "BusMaster"}, {0x008, "SpecCycle"},
    {0x010, "MemWINV"}, {0x020, "VGASnoop"}, {0x040, "ParErr"}, {0x080, "Stepping"},
    {0x100, "SERR"},    {0x200, "FastB2B"}, {0x400, "DisINTx"},
};
inline constexpr FieldDef kStatus[] = {
    {0x0010, "Cap"},     {0x0020, "66MHz"},    {0x0040, "UDF"},     {0x0080, "FastB2B"},
    {0x0100, "ParErr"},  {0x0600, "DEVSEL=", Fmt::Enum, NAMES(kDevsel)}, {0x0800, ">TAbort"},
    {0x1000, "<TAbort"}, {0x2000, "<MAbort"}, {0x4000, ">SERR"},   {0x8000, "<PERR"}, {0x0008, "INTx"},
};
inline constexpr FieldDef kSecStatus[] = {
    {0x0020, "66MHz"},   {0x0080, "FastB2B"}, {0x0100, "ParErr"}, {0x0600, "DEVSEL=", Fmt::Enum, NAMES(kDevsel)},
    {0x0800, ">TAbort"}, {0x1000, "<TAbort"}, {0x2000, "<MAbort"}, {0x4000, "<SERR"}, {0x8000, "<PERR"},
};
inline constexpr FieldDef kHeaderType[] = {{0x7F, "Layout=", Fmt::Hex}, {0x80, "MultiFunc"}};
inline constexpr FieldDef kBist[] = {{0x80, "Capable"}, {0x40, "Start"}, {0x0F, "Completion=", Fmt::Hex}};
inline constexpr FieldDef kBar[] = {{0x1, "I/O"}, {0x6, "Type=", Fmt::Enum, NAMES(kBarType)}, {0x8, "Prefetchable"}};
inline constexpr FieldDef kRom[] = {{0x1, "Enable"}, {0xFFFFF800, "Address=", Fmt::Hex}};
inline constexpr FieldDef kIntPinF[] = {{0xFF, "Pin ", Fmt::Enum, NAMES(kIntPin)}};
inline constexpr FieldDef kBridgeControl[] = {
    {0x001, "Parity"},     {0x002, "SERR"},       {0x004, "NoISA"},       {0x008, "VGA"},
    {0x010, "VGA16"},      {0x020, "MAbort"},     {0x040, ">Reset"},      {0x080, "FastB2B"},
    {0x100, "PriDiscTmr"}, {0x200, "SecDiscTmr"}, {0x400, "DiscTmrStat"}, {0x800, "DiscTmrSERREn"},
};
inline constexpr FieldDef kCbBridgeControl[] = {
    {0x001, "Parity"}, {0x002, "SERR"},     {0x004, "ISA"},      {0x008, "VGA"},
    {0x020, "MAbort"}, {0x040, ">Reset"},   {0x080, "16bInt"},   {0x400, "PostWrite"},
};

#define COMMON_HEADER                                                                          \
    {0x00, 2, "Vendor ID"}, {0x02, 2, "Device ID"}, {0x04, 2, "Command", FIELDS(kCommand)},    \
        {0x06, 2, "Status", FIELDS(kStatus)}, {0x08, 1, "Revision ID"}, {0x09, 1, "Prog IF"},  \
        {0x0A, 1, "Subclass"}, {0x0B, 1, "Class"}, {0x0C, 1, "Cache Line Size"},               \
        {0x0D, 1, "Latency Timer"}, {0x0E, 1, "Header Type", FIELDS(kHeaderType)},             \
        {0x0F, 1, "BIST", FIELDS(kBist)}

inline constexpr RegDef kCommonHeader[] = {COMMON_HEADER};
inline constexpr RegDef kHeader0[] = {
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
inline constexpr RegDef kHeader1[] = {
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
inline constexpr RegDef kHeader2[] = {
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

}  // namespace viewer::facts
