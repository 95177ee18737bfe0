// One refresh on the Linux backend against the floor of 256 direct one-byte
// reads, by root's own open and through pciview-helper's descriptors; a bus
// scan of domain 0 against the floor of 8,192 bare vendor-ID reads.
//
// Run as root. The helper is started as root; the second backend starts
// while this process acts as nobody, whose own reads the kernel cuts to 64
// bytes, so it gets every file from the helper, as a desktop user's does.
#include "busscan.h"
#include "helperclient.h"
#include "kernel.h"
#include "registertable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Function {
    std::string name;   // "0000:BB:DD.F"
    unsigned bus = 0, dev = 0, fn = 0;
};

// The first two domain-0 functions this machine has.
std::vector<Function> firstFunctions()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(portio::KernelBackend::DefaultDevices)) {
        while (dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.rfind("0000:", 0) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > 2)
        names.resize(2);
    std::vector<Function> found;
    for (const std::string &name : names) {
        Function f{name};
        if (std::sscanf(name.c_str(), "0000:%x:%x.%x", &f.bus, &f.dev, &f.fn) == 3)
            found.push_back(f);
    }
    return found;
}

std::vector<Function> functions;   // firstFunctions(), found once in main
std::vector<int> floorFiles;       // the functions refreshInTurn reads, opened by root
std::unique_ptr<portio::KernelBackend> asRoot, throughHelper;
std::unique_ptr<launch::HelperConnection> roundTrips;   // a helper of its own

// The same files in the same turns as the refreshes below: devices differ in
// what one configuration read costs.
void Floor_256DirectPreads(benchmark::State &state)
{
    if (floorFiles.empty()) {
        state.SkipWithError("no readable PCI function");
        return;
    }
    size_t turn = 0;
    for (auto _ : state) {
        const int fd = floorFiles[turn++ % floorFiles.size()];
        for (int offset = 0; offset < 256; ++offset) {
            unsigned char byte;
            benchmark::DoNotOptimize(pread(fd, &byte, 1, offset));
            benchmark::DoNotOptimize(byte);
        }
    }
}
BENCHMARK(Floor_256DirectPreads);

// Refreshes the functions in turn, so that with two of them every refresh
// opens its file anew: through the helper, one round trip each.
void refreshInTurn(benchmark::State &state, portio::KernelBackend *kernel)
{
    if (!kernel || functions.empty()) {
        state.SkipWithError("no PCI function, or not run as root");
        return;
    }
    struct Fields {
        std::string bus, dev, fn;
    };
    std::vector<Fields> fields;
    for (const Function &f : functions)
        fields.push_back({std::to_string(f.bus), std::to_string(f.dev), std::to_string(f.fn)});
    portio::bind(*kernel);
    viewer::RegisterTable table;
    table.writeLabels();
    size_t turn = 0;
    for (auto _ : state) {
        const Fields &f = fields[turn++ % fields.size()];
        table.refresh(std::string_view(f.bus), std::string_view(f.dev), std::string_view(f.fn));
        benchmark::DoNotOptimize(table.cell(16, 16).data());
    }
}

void Refresh_KernelBackend(benchmark::State &state) { refreshInTurn(state, asRoot.get()); }
BENCHMARK(Refresh_KernelBackend);

void Refresh_ThroughHelper(benchmark::State &state) { refreshInTurn(state, throughHelper.get()); }
BENCHMARK(Refresh_ThroughHelper);

// What a function change adds through the helper: one request, one reply
// with a descriptor, and closing it.
void RoundTrip_ThroughHelper(benchmark::State &state)
{
    if (!roundTrips || functions.empty()) {
        state.SkipWithError("no PCI function, or not run as root");
        return;
    }
    const Function &f = functions[0];
    for (auto _ : state) {
        int fd = roundTrips->openConfig(f.bus, f.dev, f.fn);
        if (fd < 0) {
            state.SkipWithError("the helper refused");
            return;
        }
        close(fd);
    }
}
BENCHMARK(RoundTrip_ThroughHelper);

// A scan of domain 0 by hand, as the backend made it before it told absent
// functions from the folder's listing: for each bus and device, function 0's
// vendor ID, a 2-byte read where its config file exists and a failed open
// where it does not.
void Floor_8192VendorReads(benchmark::State &state)
{
    for (auto _ : state) {
        int present = 0;
        for (unsigned bus = 0; bus < 256; ++bus)
            for (unsigned dev = 0; dev < 32; ++dev) {
                char path[64];
                std::snprintf(path, sizeof path, "%s/0000:%02x:%02x.0/config", portio::KernelBackend::DefaultDevices, bus, dev);
                const int fd = open(path, O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                uint16_t vendor = 0;
                benchmark::DoNotOptimize(pread(fd, &vendor, 2, 0));
                present += vendor != 0xFFFF;
                close(fd);
            }
        benchmark::DoNotOptimize(present);
    }
}
BENCHMARK(Floor_8192VendorReads)->Unit(benchmark::kMillisecond);

void scan(benchmark::State &state, portio::KernelBackend *kernel)
{
    if (!kernel) {
        state.SkipWithError("not run as root");
        return;
    }
    portio::bind(*kernel);
    for (auto _ : state)
        benchmark::DoNotOptimize(viewer::scanBus().size());
}

void Scan_KernelBackend(benchmark::State &state) { scan(state, asRoot.get()); }
BENCHMARK(Scan_KernelBackend)->Unit(benchmark::kMillisecond);

void Scan_ThroughHelper(benchmark::State &state) { scan(state, throughHelper.get()); }
BENCHMARK(Scan_ThroughHelper)->Unit(benchmark::kMillisecond);

// Starts pciview-helper over a socket pair.
std::unique_ptr<launch::HelperConnection> startHelper()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    char *argv[] = {const_cast<char *>(HELPER), nullptr};
    pid_t pid;
    int spawned = posix_spawn(&pid, HELPER, &actions, nullptr, argv, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return nullptr;
    }
    return std::make_unique<launch::HelperConnection>(ends[0], pid);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    functions = firstFunctions();
    if (geteuid() == 0 && !functions.empty()) {
        for (const Function &f : functions) {
            const std::string path = std::string(portio::KernelBackend::DefaultDevices) + "/" + f.name + "/config";
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                floorFiles.push_back(fd);
        }
        asRoot = std::make_unique<portio::KernelBackend>();
        roundTrips = startHelper();
        std::unique_ptr<launch::HelperConnection> helper = startHelper();
        if (helper && seteuid(65534) == 0) {
            bool used = false;
            throughHelper = std::make_unique<portio::KernelBackend>(portio::KernelBackend::DefaultDevices, [&] {
                used = true;
                return std::move(helper);
            });
            if (seteuid(0) != 0)
                return 1;
            if (!used)
                throughHelper.reset();   // it read whole files itself: nothing to measure
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    throughHelper.reset();
    roundTrips.reset();
    asRoot.reset();
    return 0;
}
