// The text of each function in lspci's forms, from the bytes read; no reading here.
#include "records.h"

#include "decode.h"
#include "lspci.h"
#include "dumptext.h"

#include <algorithm>

namespace pcitable {

namespace {


std::string classField(const Listed &f, const viewer::PciIds &ids, int numeric)
{
    return numeric == 1 ? viewer::lowerHex(f.fn.classCode(), 4) : viewer::classText(f.fn, ids, numeric >= 2);
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool has(const Listed &f, size_t offset, size_t width) { return f.bytes.size() >= offset + width; }
unsigned byteAt(const Listed &f, size_t offset) { return f.bytes[offset]; }
unsigned wordAt(const Listed &f, size_t offset) { return f.bytes[offset] | f.bytes[offset + 1] << 8; }

std::string machineRecord(const Listed &f, const Options &o, const viewer::PciIds &ids)
{
    const int n = o.numeric;
    const bool withDomain = f.domain != 0 || o.domains > 0;
    uint16_t sv = 0, sd = 0;
    const bool sub = subsystemOf(f, sv, sd);
    auto field = [&](viewer::MachineField which) {
        return viewer::machineFieldName(ids, which, f.fn.vendorId, f.fn.deviceId, sv, sd, n);
    };
    const std::string vendor = field(viewer::MachineField::Vendor), device = field(viewer::MachineField::Device);
    const std::string svendor = sub ? field(viewer::MachineField::SubsystemVendor) : "";
    const std::string sdevice = sub ? field(viewer::MachineField::SubsystemDevice) : "";
    std::string out;
    if (o.verbose == 0) {
        out = slotText(f, withDomain) + " " + quoted(classField(f, ids, n)) + " " + quoted(vendor) + " " + quoted(device);
        if (f.fn.revision)
            out += " -r" + viewer::lowerHex(f.fn.revision, 2);
        if (f.fn.progIf || o.machine >= 2)
            out += " -p" + viewer::lowerHex(f.fn.progIf, 2);
        return out + " " + quoted(svendor) + " " + quoted(sdevice) + "\n";
    }
    out = (o.machine >= 2 ? "Slot:\t" : "Device:\t") + slotText(f, withDomain) + "\n";
    out += "Class:\t" + classField(f, ids, n) + "\nVendor:\t" + vendor + "\nDevice:\t" + device + "\n";
    if (sub)
        out += "SVendor:\t" + svendor + "\nSDevice:\t" + sdevice + "\n";
    if (f.kernel && !f.kernel->physicalSlot.empty())
        out += "PhySlot:\t" + f.kernel->physicalSlot + "\n";
    if (f.fn.revision)
        out += "Rev:\t" + viewer::lowerHex(f.fn.revision, 2) + "\n";
    out += "ProgIf:\t" + viewer::lowerHex(f.fn.progIf, 2) + "\n";
    if (!f.kernel)
        return out;
    if (o.kernel && !f.kernel->driver.empty())
        out += "Driver:\t" + f.kernel->driver + "\n";
    if (o.kernel)
        for (const std::string &module : f.kernel->modules)
            out += "Module:\t" + module + "\n";
    if (f.kernel->numaNode >= 0)
        out += "NUMANode:\t" + std::to_string(f.kernel->numaNode) + "\n";
    if (!f.kernel->iommuGroup.empty())
        out += "IOMMUGroup:\t" + f.kernel->iommuGroup + "\n";
    return out;
}

std::string heading(const Listed &f, const Options &o, const viewer::PciIds &ids, bool withDomain)
{
    const viewer::PciFunction &fn = f.fn;
    std::string out = slotText(f, withDomain) + " " + classField(f, ids, o.numeric) + ": " +
                      viewer::vendorDeviceName(ids, fn.vendorId, fn.deviceId, o.numeric);
    if (fn.revision)
        out += " (rev " + viewer::lowerHex(fn.revision, 2) + ")";
    if (o.verbose)
        out += viewer::progIfText(fn, ids);   // lspci names the prog-if with -n too
    return out + "\n";
}

std::string subsystemLine(const Listed &f, const Options &o, const viewer::PciIds &ids)
{
    uint16_t sv, sd;
    if (!subsystemOf(f, sv, sd))
        return {};
    return "\tSubsystem: " + viewer::subsystemPairName(ids, f.fn.vendorId, f.fn.deviceId, sv, sd, o.numeric) + "\n";
}

}  // namespace

std::string slotText(const Listed &f, bool withDomain)
{
    return (withDomain ? viewer::lowerHex(f.domain, 4) + ":" : std::string()) + f.fn.slot();
}

bool subsystemOf(const Listed &f, uint16_t &subVendor, uint16_t &subDevice)
{
    size_t at = 0;
    const unsigned type = has(f, 0x0E, 1) ? byteAt(f, 0x0E) & 0x7F : 0x7F;
    if (type == 0) {
        at = 0x2C;
    } else if (type == 2) {
        at = 0x40;
    } else if (type == 1) {
        // A PCI bridge has its subsystem in a capability: the decoder finds it.
        const viewer::DecodedFunction decoded = viewer::decodeFunction(f.bytes.data(), std::min<size_t>(f.bytes.size(), 256));
        for (const viewer::DecodedStructure &s : decoded.structures)
            if (s.kind == viewer::DecodedStructure::Kind::Capability && s.id == 0x0D) {
                at = s.offset + 4;
                break;
            }
    }
    if (at == 0 || !has(f, at, 4))
        return false;
    subVendor = uint16_t(wordAt(f, at));
    subDevice = uint16_t(wordAt(f, at + 2));
    return subVendor != 0 && subVendor != 0xFFFF;
}

std::string recordText(const Listed &f, const Options &o, const viewer::PciIds &ids, bool withDomain)
{
    std::string out;
    if (o.machine) {
        out = machineRecord(f, o, ids);
    } else {
        out = heading(f, o, ids, withDomain);
        if (o.verbose)
            out += viewer::verboseDetail(f.fn, f.bytes.data(), f.bytes.size(), ids, std::min(o.verbose, 3), o.numeric,
                                         !f.dumped, f.posted.empty() ? nullptr : f.posted.data(),
                                         f.kernel ? &*f.kernel : nullptr);
        else if (o.kernel)
            out += (f.kernel && !f.kernel->label.empty() ? "\tDeviceName: " + f.kernel->label + "\n" : "") +
                   subsystemLine(f, o, ids);
        if ((o.verbose || o.kernel) && f.kernel)
            out += viewer::kernelLines(*f.kernel);
    }
    if (o.hex) {
        const uint8_t type = f.bytes.size() > 0x0E ? f.bytes[0x0E] : 0;
        out += viewer::hexRows(f.bytes.data(), std::min<size_t>(o.hexBytes(type), f.bytes.size()),
                               f.posted.empty() ? nullptr : f.posted.data());
    }
    if (o.verbose || o.hex)
        out += "\n";
    return out;
}

namespace {

// lspci -t's model: bridges with the bus numbers they forward, each holding
// the buses found under it and the functions on them, in the list's order.
struct TreeBus {
    uint32_t domain;
    unsigned number;
    std::vector<size_t> functions;   // indexes into the list
};

struct TreeBridge {
    bool host = false;
    uint32_t domain = 0;
    unsigned primary = 0, secondary = 0, subordinate = 0xFF;
    size_t function = 0;            // the bridge's own function (not for the host)
    std::vector<size_t> children;   // bridges below, the last found first
    std::vector<TreeBus> buses;
};

class Tree {
public:
    Tree(const std::vector<Listed> &all, const std::vector<bool> &shown, const Options &o, const viewer::PciIds &ids)
        : all_(all), shown_(shown), options_(o), ids_(ids), filtered_(o.slot.has_value() || o.ids.has_value())
    {
        bridges_.push_back(TreeBridge{});
        bridges_[0].host = true;
        bridgeOf_.assign(all.size(), -1);
        for (size_t i = 0; i < all.size(); ++i) {
            const Listed &f = all[i];
            const unsigned type = has(f, 0x0E, 1) ? byteAt(f, 0x0E) & 0x7F : 0x7F;
            // A bridge whose header the dump does not hold whole forwards nothing, as lspci reads it.
            if (f.fn.baseClass != 0x06 || (type != 1 && type != 2) || !has(f, 0, 64))
                continue;
            TreeBridge b;
            b.domain = f.domain;
            b.primary = byteAt(f, 0x18);
            b.secondary = byteAt(f, 0x19);
            b.subordinate = byteAt(f, 0x1A);
            b.function = i;
            bridgeOf_[i] = int(bridges_.size());
            bridges_.push_back(b);
        }
        // Each bridge hangs under the narrowest one whose buses hold its primary.
        for (size_t b = 1; b < bridges_.size(); ++b) {
            int best = -1;
            for (size_t c = 0; c < bridges_.size(); ++c) {
                const TreeBridge &cb = bridges_[c];
                if (c == b || (!cb.host && cb.domain != bridges_[b].domain) || bridges_[b].primary < cb.secondary ||
                    bridges_[b].primary > cb.subordinate)
                    continue;
                if (best < 0 || span(bridges_[size_t(best)]) > span(cb))
                    best = int(c);
            }
            // A loop of bridges that name each other's buses is no tree: the
            // later one hangs under the host.
            if (best >= 0 && below(size_t(best), b))
                best = 0;
            if (best >= 0)
                bridges_[size_t(best)].children.insert(bridges_[size_t(best)].children.begin(), b);
        }
        for (size_t b = 0; b < bridges_.size(); ++b)
            if (!findBus(b, bridges_[b].domain, bridges_[b].secondary))
                bridges_[b].buses.push_back(TreeBus{bridges_[b].domain, bridges_[b].secondary, {}});
        for (size_t i = 0; i < all.size(); ++i)
            insert(i, 0);
    }

    std::string text()
    {
        std::string line;
        drawBridge(0, line, 0);
        return out_;
    }

private:
    static int span(const TreeBridge &b) { return int(b.subordinate) - int(b.primary); }

    // Whether bridge `b` lies in the subtree of `top` (or is it).
    bool below(size_t b, size_t top) const
    {
        if (b == top)
            return true;
        for (size_t c : bridges_[top].children)
            if (below(b, c))
                return true;
        return false;
    }

    TreeBus *findBus(size_t b, uint32_t domain, unsigned number)
    {
        for (TreeBus &bus : bridges_[b].buses)
            if (bus.domain == domain && bus.number == number)
                return &bus;
        for (size_t c : bridges_[b].children)
            if (TreeBus *bus = findBus(c, domain, number))
                return bus;
        return nullptr;
    }

    void insert(size_t i, size_t b)
    {
        const Listed &f = all_[i];
        TreeBus *bus = findBus(b, f.domain, f.fn.bus);
        if (!bus) {
            for (size_t c : bridges_[b].children) {
                const TreeBridge &cb = bridges_[c];
                if (cb.domain == f.domain && cb.secondary <= f.fn.bus && f.fn.bus <= cb.subordinate) {
                    insert(i, c);
                    return;
                }
            }
            bridges_[b].buses.push_back(TreeBus{f.domain, f.fn.bus, {}});
            bus = &bridges_[b].buses.back();
        }
        bus->functions.push_back(i);
    }

    // Whether a branch leads to a function asked for: all of them without -s or -d.
    bool wantedFunction(size_t i) const
    {
        if (shown_[i])
            return true;
        const int b = bridgeOf_[i];
        return b > 0 && wantedBridge(size_t(b));
    }
    bool wantedBridge(size_t b) const
    {
        for (const TreeBus &bus : bridges_[b].buses)
            if (wantedBus(bus))
                return true;
        return false;
    }
    bool wantedBus(const TreeBus &bus) const
    {
        if (!filtered_)
            return true;
        return std::any_of(bus.functions.begin(), bus.functions.end(), [&](size_t i) { return wantedFunction(i); });
    }

    // The line is written, then kept as the margin of the lines below it:
    // the branches that go on (+ and |) as |, all else blank.
    void print(std::string &line, size_t end)
    {
        line.resize(end);
        out_ += line + "\n";
        for (char &c : line)
            c = (c == '+' || c == '|') ? '|' : ' ';
    }

    void put(std::string &line, size_t at, const std::string &text)
    {
        line.resize(at);
        line += text;
    }

    void drawBridge(size_t b, std::string &line, size_t at)
    {
        put(line, at, "-");
        ++at;
        const std::vector<TreeBus> &buses = bridges_[b].buses;
        // The host's buses are drawn where they lead somewhere; a bridge drawn
        // at all shows its buses, empty where nothing on them is asked for.
        const bool host = bridges_[b].host;
        if (buses.size() == 1) {
            if (host && !wantedBus(buses[0]))
                return;
            if (host) {
                put(line, at, "[" + viewer::lowerHex(buses[0].domain, 4) + ":" + viewer::lowerHex(buses[0].number, 2) + "]-");
                at = line.size();
            }
            drawBus(buses[0], line, at);
            return;
        }
        for (size_t k = 0; k < buses.size(); ++k) {
            if (host && !wantedBus(buses[k]))
                continue;
            put(line, at, (k + 1 < buses.size() ? "+-[" : "\\-[") + viewer::lowerHex(buses[k].domain, 4) + ":" + viewer::lowerHex(buses[k].number, 2) + "]-");
            drawBus(buses[k], line, line.size());
        }
    }

    void drawBus(const TreeBus &bus, std::string &line, size_t at)
    {
        if (bus.functions.empty() || !wantedBus(bus)) {
            print(line, at);
        } else if (bus.functions.size() == 1) {
            put(line, at, "--");
            drawFunction(bus.functions[0], line, at + 2);
        } else {
            for (size_t k = 0; k < bus.functions.size(); ++k) {
                if (!wantedFunction(bus.functions[k]))
                    continue;
                put(line, at, k + 1 < bus.functions.size() ? "+-" : "\\-");
                drawFunction(bus.functions[k], line, at + 2);
            }
        }
    }

    void drawFunction(size_t i, std::string &line, size_t at)
    {
        const Listed &f = all_[i];
        put(line, at, viewer::lowerHex(f.fn.device, 2) + "." + viewer::lowerHex(f.fn.function, 1));
        if (bridgeOf_[i] > 0) {
            const TreeBridge &b = bridges_[size_t(bridgeOf_[i])];
            put(line, line.size(), b.secondary == b.subordinate ? "-[" + viewer::lowerHex(b.secondary, 2) + "]-"
                                                              : "-[" + viewer::lowerHex(b.secondary, 2) + "-" + viewer::lowerHex(b.subordinate, 2) + "]-");
            drawBridge(size_t(bridgeOf_[i]), line, line.size());
            return;
        }
        if (options_.verbose)
            put(line, line.size(), "  " + viewer::vendorDeviceName(ids_, f.fn.vendorId, f.fn.deviceId, options_.numeric));
        print(line, line.size());
    }

    const std::vector<Listed> &all_;
    const std::vector<bool> &shown_;
    const Options &options_;
    const viewer::PciIds &ids_;
    const bool filtered_;
    std::vector<TreeBridge> bridges_;
    std::vector<int> bridgeOf_;   // the bridge a function is, or -1
    std::string out_;
};

}  // namespace

std::string treeText(const std::vector<Listed> &all, const std::vector<bool> &shown, const Options &o,
                     const viewer::PciIds &ids)
{
    return Tree(all, shown, o, ids).text();
}

}  // namespace pcitable
