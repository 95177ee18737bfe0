// The tables of every structure gathered, and the lookups over them.
#include "facts.h"

#include "facts_caps.h"
#include "facts_ext.h"
#include "facts_header.h"
#include "facts_pcie.h"
#include "facts_pcie_ext.h"

namespace viewer::facts {

namespace {

#define REGS(a) a, std::size(a)

// Every capability ID assigned (PCI Code and ID Assignment), with the names
// lspci gives them where it names them.
const CapDef kCaps[] = {
    {0x01, "Power Management", REGS(kPm), Raw::None},
    {0x02, "AGP", REGS(kAgp), Raw::None},
    {0x03, "Vital Product Data", REGS(kVpd), Raw::None},
    {0x04, "Slot ID", REGS(kSlot), Raw::None},
    {0x05, "MSI", REGS(kMsi), Raw::None},
    {0x06, "CompactPCI hot-swap", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x07, "PCI-X", REGS(kPcix), Raw::None},
    {0x08, "HyperTransport", REGS(kHt), Raw::ToNext},
    {0x09, "Vendor Specific Information", REGS(kVendor), Raw::Length8},
    {0x0A, "Debug port", REGS(kDebug), Raw::None},
    {0x0B, "CompactPCI central resource control", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x0C, "Hot-plug", REGS(kHotplug), Raw::None},
    {0x0D, "Subsystem", REGS(kSsvid), Raw::None},
    {0x0E, "AGP 8x", REGS(kAgp), Raw::None},
    {0x0F, "Secure device", REGS(kCapHeaderOnly), Raw::ToNext},
    {0x10, "Express", REGS(kExpress), Raw::None},
    {0x11, "MSI-X", REGS(kMsix), Raw::None},
    {0x12, "SATA HBA", REGS(kSata), Raw::None},
    {0x13, "PCI Advanced Features", REGS(kAf), Raw::None},
    {0x14, "Enhanced Allocation", REGS(kEa), Raw::ToNext},
    {0x15, "Flattening Portal Bridge", REGS(kCapHeaderOnly), Raw::ToNext},
};
const CapDef kExtCaps[] = {
    {0x00, "Null", REGS(kExtHeaderOnly), Raw::None},   // a header with no ID but a version or a next pointer
    {0x01, "Advanced Error Reporting", REGS(kAer), Raw::None},
    {0x02, "Virtual Channel", REGS(kVc), Raw::None},
    {0x03, "Device Serial Number", REGS(kDsn), Raw::None},
    {0x04, "Power Budgeting", REGS(kPowerBudget), Raw::None},
    {0x05, "Root Complex Link", REGS(kRcLink), Raw::None},
    {0x06, "Root Complex Internal Link", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x07, "Root Complex Event Collector Endpoint Association", REGS(kRcec), Raw::None},
    {0x08, "Multi-Function Virtual Channel", REGS(kVc), Raw::None},
    {0x09, "Virtual Channel", REGS(kVc), Raw::None},
    {0x0A, "Root Complex Register Block", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x0B, "Vendor Specific Extended", REGS(kVsec), Raw::Length12},
    {0x0C, "Configuration Access Correlation", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x0D, "Access Control Services", REGS(kAcs), Raw::None},
    {0x0E, "Alternative Routing-ID Interpretation (ARI)", REGS(kAri), Raw::None},
    {0x0F, "Address Translation Service (ATS)", REGS(kAts), Raw::None},
    {0x10, "Single Root I/O Virtualization (SR-IOV)", REGS(kSriov), Raw::None},
    {0x11, "Multi-Root I/O Virtualization", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x12, "Multicast", REGS(kMulticast), Raw::None},
    {0x13, "Page Request Interface (PRI)", REGS(kPri), Raw::None},
    {0x14, "Reserved for AMD", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x15, "Physical Resizable BAR", REGS(kRebar), Raw::None},
    {0x16, "Dynamic Power Allocation", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x17, "Transaction Processing Hints", REGS(kTph), Raw::ToNext},
    {0x18, "Latency Tolerance Reporting", REGS(kLtr), Raw::None},
    {0x19, "Secondary PCI Express", REGS(kSecPcie), Raw::ToNext},
    {0x1A, "Protocol Multiplexing", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x1B, "Process Address Space ID (PASID)", REGS(kPasid), Raw::None},
    {0x1C, "LN Requester", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x1D, "Downstream Port Containment", REGS(kDpc), Raw::None},
    {0x1E, "L1 PM Substates", REGS(kL1ss), Raw::None},
    {0x1F, "Precision Time Measurement", REGS(kPtm), Raw::None},
    {0x20, "PCI Express over M_PHY", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x21, "FRS Queueing", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x22, "Readiness Time Reporting", REGS(kRtr), Raw::None},
    {0x23, "Designated Vendor-Specific", REGS(kDvsec), Raw::ToNext},
    {0x24, "Virtual Resizable BAR", REGS(kRebar), Raw::None},   // the physical one's layout, for VFs
    {0x25, "Data Link Feature", REGS(kDlf), Raw::None},
    {0x26, "Physical Layer 16.0 GT/s", REGS(kPl16), Raw::None},
    {0x27, "Lane Margining at the Receiver", REGS(kMargining), Raw::None},
    {0x28, "Hierarchy ID", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x29, "Native PCIe Enclosure Management", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2A, "Physical Layer 32.0 GT/s", REGS(kPl32), Raw::None},
    {0x2B, "Alternate Protocol", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2C, "System Firmware Intermediary", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2D, "Shadow Functions", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x2E, "Data Object Exchange", REGS(kDoe), Raw::None},
    {0x2F, "Device 3", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x30, "Integrity and Data Encryption", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x31, "Physical Layer 64.0 GT/s", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x32, "Flit Logging", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x33, "Flit Performance Measurement", REGS(kExtHeaderOnly), Raw::ToNext},
    {0x34, "Flit Error Injection", REGS(kExtHeaderOnly), Raw::ToNext},
};

const CapDef *find(const CapDef *table, size_t n, unsigned id)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].id == id) return &table[i];
    return nullptr;
}

RegTable tableOf(const std::string &structure)
{
    if (structure == "Type 0 header") return headerRegisters(0);
    if (structure == "Type 1 header") return headerRegisters(1);
    if (structure == "Type 2 header") return headerRegisters(2);
    for (const CapDef &c : kCaps)
        if (structure == c.name) return {c.regs, c.nregs};
    for (const CapDef &c : kExtCaps)
        if (structure == c.name) return {c.regs, c.nregs};
    return {nullptr, 0};
}

const RegDef *tableRegister(const std::string &structure, const std::string &reg)
{
    RegTable t = tableOf(structure);
    for (size_t i = 0; i < t.count; ++i)
        if (reg == t.regs[i].name) return &t.regs[i];
    return nullptr;
}

}  // namespace

const CapDef *findCapability(unsigned id) { return find(kCaps, std::size(kCaps), id); }
const CapDef *findExtendedCapability(unsigned id) { return find(kExtCaps, std::size(kExtCaps), id); }

RegTable headerRegisters(unsigned layout)
{
    switch (layout) {
    case 0: return {REGS(kHeader0)};
    case 1: return {REGS(kHeader1)};
    case 2: return {REGS(kHeader2)};
    default: return {REGS(kCommonHeader)};
    }
}

std::string cleanName(const char *name)
{
    std::string s = name;
    while (!s.empty() && (s.back() == '=' || s.back() == ' ' || s.back() == ':' || s.back() == '#')) s.pop_back();
    return s;
}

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

}  // namespace viewer::facts
