// Decoding one function of 4096 bytes (a PCI Express card with AER, VC and
// DSN, from tests/fixtures) against one refresh of the grid: 256 reads over
// the simulated bridge, and, as root, on the Linux backend.
#include "decode.h"
#include "lspci.h"
#include "kernel.h"
#include "registertable.h"
#include "simulated.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

std::vector<uint8_t> bytes;   // 03:00.0 of the fixture, all 4096 bytes

std::vector<uint8_t> readFunction(const std::string &path, const std::string &slot)
{
    std::ifstream in(path);
    std::vector<uint8_t> out;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.size() > 8 && line[2] == ':' && line[5] == '.') {
            inside = line.rfind(slot, 0) == 0;
            continue;
        }
        size_t colon = line.find(':');
        if (!inside || colon == std::string::npos) continue;
        std::istringstream row(line.substr(colon + 1));
        unsigned v;
        while (row >> std::hex >> v) out.push_back(uint8_t(v));
    }
    return out;
}

void Decode_Function(benchmark::State &state)
{
    for (auto _ : state) {
        viewer::DecodedFunction d = viewer::decodeFunction(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(d.structures.data());
    }
}
BENCHMARK(Decode_Function);

// What the register view does on each tick: decode and build its rows.
void Decode_FunctionAndRows(benchmark::State &state)
{
    for (auto _ : state) {
        viewer::DecodedFunction d = viewer::decodeFunction(bytes.data(), bytes.size());
        std::vector<viewer::DetailRow> rows = viewer::detailRows(d);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(Decode_FunctionAndRows);

std::unique_ptr<portio::SimulatedBridge> simulated;

void refresh(benchmark::State &state, portio::Backend *backend, const std::string &bus, const std::string &dev,
             const std::string &fn)
{
    if (!backend) {
        state.SkipWithError("not run as root, or no PCI function");
        return;
    }
    portio::bind(*backend);
    viewer::RegisterTable table;
    table.writeLabels();
    for (auto _ : state) {
        table.refresh(std::string_view(bus), std::string_view(dev), std::string_view(fn));
        benchmark::DoNotOptimize(table.cell(16, 16).data());
        // The bridge logs every access; a long run must not measure a growing log.
        if (backend == simulated.get()) simulated->clearTraffic();
    }
    portio::unbind();
}

std::unique_ptr<portio::KernelBackend> kernel;
std::string kernelBus, kernelDev, kernelFn;

void Refresh_SimulatedBridge(benchmark::State &state) { refresh(state, simulated.get(), "3", "0", "0"); }
BENCHMARK(Refresh_SimulatedBridge);

void Refresh_KernelBackend(benchmark::State &state) { refresh(state, kernel.get(), kernelBus, kernelDev, kernelFn); }
BENCHMARK(Refresh_KernelBackend);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bytes = readFunction(FIXTURE_DIR "/pcie-atheros-amd990.lspci", "03:00.0");
    if (bytes.size() != 4096) {
        std::fprintf(stderr, "bench_decode: the fixture's 03:00.0 is not 4096 bytes\n");
        return 1;
    }
    portio::ConfigImage image{};
    std::copy(bytes.begin(), bytes.begin() + 256, image.begin());
    simulated = std::make_unique<portio::SimulatedBridge>(
        std::map<portio::FunctionAddress, portio::ConfigImage>{{{3, 0, 0}, image}});
    if (geteuid() == 0) {
        try {
            // The first function this machine has, as bench_refresh reads it.
            std::vector<std::string> names;
            if (DIR *dir = opendir(portio::KernelBackend::DefaultDevices)) {
                while (dirent *e = readdir(dir))
                    if (std::string(e->d_name).rfind("0000:", 0) == 0) names.push_back(e->d_name);
                closedir(dir);
            }
            std::sort(names.begin(), names.end());
            unsigned b, d, f;
            if (!names.empty() && std::sscanf(names[0].c_str(), "0000:%x:%x.%x", &b, &d, &f) == 3) {
                kernel = std::make_unique<portio::KernelBackend>();
                kernelBus = std::to_string(b), kernelDev = std::to_string(d), kernelFn = std::to_string(f);
            }
        } catch (const std::exception &) {
            kernel.reset();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
