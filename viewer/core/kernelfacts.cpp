// The kernel's facts of a function, read from sysfs and libkmod as the user.
#include "kernelfacts.h"

#include "kernel.h"
#include "lspcidump.h"

#include <dirent.h>
#include <fstream>
#include <libkmod.h>
#include <sstream>
#include <unistd.h>

namespace viewer {

struct ModuleLookup::Context {
    kmod_ctx *ctx = nullptr;
    ~Context()
    {
        if (ctx)
            kmod_unref(ctx);
    }
};

namespace {

// The last part of the link at `path`, or "" where there is none; escaped
// for a terminal, as anything else printed of a file this program did not
// write: whoever names a driver or fakes the tree chooses these bytes.
std::string linkName(const std::string &path)
{
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    const std::string text(target, size_t(n));
    return portio::escapedForTerminal(text.substr(text.rfind('/') + 1), 255);
}

std::vector<KernelResource> readResources(const std::string &path)
{
    std::vector<KernelResource> out;
    std::ifstream file(path);
    std::string line;
    while (out.size() < 7 && std::getline(file, line)) {
        KernelResource r;
        std::istringstream words(line);
        words >> std::hex >> r.start >> r.end >> r.flags;
        if (!words)
            return {};   // not the kernel's form: no sizes rather than wrong ones
        out.push_back(r);
    }
    return out.size() == 7 ? out : std::vector<KernelResource>();
}

}  // namespace

ModuleLookup::ModuleLookup() : ModuleLookup(std::string(), {}) {}

ModuleLookup::ModuleLookup(const std::string &modulesDir, const std::vector<std::string> &configPaths)
    : context_(std::make_unique<Context>())
{
    std::vector<const char *> paths;
    for (const std::string &p : configPaths)
        paths.push_back(p.c_str());
    paths.push_back(nullptr);
    context_->ctx = kmod_new(modulesDir.empty() ? nullptr : modulesDir.c_str(), configPaths.empty() ? nullptr : paths.data());
    if (!context_->ctx) {
        failure_ = "libkmod could not start";
        return;
    }
    const int error = kmod_load_resources(context_->ctx);
    if (error < 0) {
        failure_ = "libkmod could not load the module index (error " + std::to_string(error) + ")";
        kmod_unref(context_->ctx);
        context_->ctx = nullptr;
    }
}

ModuleLookup::~ModuleLookup() = default;

std::vector<std::string> ModuleLookup::modulesFor(const std::string &modalias) const
{
    std::vector<std::string> names;
    if (!context_->ctx || modalias.empty())
        return names;
    kmod_list *list = nullptr;
    if (kmod_module_new_from_lookup(context_->ctx, modalias.c_str(), &list) < 0 || !list)
        return names;
    kmod_list *item;
    kmod_list_foreach(item, list) {
        kmod_module *module = kmod_module_get_module(item);
        names.emplace_back(kmod_module_get_name(module));
        kmod_module_unref(module);
    }
    kmod_module_unref_list(list);
    return names;
}

std::vector<DomainFunction> otherDomainsListed(const std::string &devices)
{
    std::vector<DomainFunction> listed;
    for (const portio::SysfsFunction &f : portio::otherDomainFunctions(devices)) {
        DomainFunction d;
        d.domain = f.domain;
        d.fn.bus = f.bus, d.fn.device = f.device, d.fn.function = f.function;
        const std::string entry = devices + "/" + portio::sysfsFunctionName(f.bus, f.device, f.function, f.domain);
        auto number = [&](const char *file) {
            unsigned long value = 0;
            std::ifstream(entry + "/" + file) >> std::hex >> value;
            return value;
        };
        d.fn.vendorId = uint16_t(number("vendor"));
        d.fn.deviceId = uint16_t(number("device"));
        const unsigned long classCode = number("class");
        d.fn.baseClass = uint8_t(classCode >> 16), d.fn.subClass = uint8_t(classCode >> 8), d.fn.progIf = uint8_t(classCode);
        d.fn.revision = uint8_t(number("revision"));
        listed.push_back(d);
    }
    return listed;
}

KernelFacts readKernelFacts(const std::string &entry, const ModuleLookup *modules)
{
    KernelFacts facts;
    facts.resources = readResources(entry + "/resource");
    facts.driver = linkName(entry + "/driver");
    std::ifstream irq(entry + "/irq"), numa(entry + "/numa_node");
    int number = -1;
    if (irq >> number)
        facts.irq = number;
    if (numa >> number)
        facts.numaNode = number;
    facts.iommuGroup = linkName(entry + "/iommu_group");
    std::getline(std::ifstream(entry + "/label"), facts.label);
    // The slots sit beside the devices folder, each naming the device in it
    // as "DDDD:BB:DD"; entry is taken by its text, not through its link.
    const size_t name = entry.rfind('/'), folder = name == std::string::npos ? name : entry.rfind('/', name - 1);
    if (folder != std::string::npos) {
        const std::string device = entry.substr(name + 1, entry.rfind('.') - name - 1), slots = entry.substr(0, folder) + "/slots";
        if (DIR *dir = opendir(slots.c_str())) {
            while (const dirent *e = readdir(dir)) {
                std::string address;
                if (e->d_name[0] != '.' && std::getline(std::ifstream(slots + "/" + e->d_name + "/address"), address) &&
                    address == device) {
                    facts.physicalSlot = e->d_name;
                    break;
                }
            }
            closedir(dir);
        }
    }
    if (modules) {
        std::ifstream alias(entry + "/modalias");
        std::string text;
        if (std::getline(alias, text))
            facts.modules = modules->modulesFor(text);
    }
    return facts;
}

}  // namespace viewer
