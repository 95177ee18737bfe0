// Decoding one function of 4096 bytes (a PCI Express card with AER, VC and
// DSN, from tests/fixtures) against one refresh of the grid: 256 reads over
// the simulated bridge, and, as root, on the Linux backend.
#include "busscan.h"
#include "compare.h"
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
#include <iterator>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// One execution of the decoder's fuzz target on each checked-in input in
// turn (functions of 64, 256 and 4096 bytes), as make fuzz runs it, without
// the sanitizers' cost.
void Fuzz_DecodeInput(benchmark::State &state)
{
    static std::vector<std::vector<uint8_t>> inputs;
    if (inputs.empty()) {
        const std::string dir = std::string(FIXTURE_DIR) + "/../fuzz/corpus/decode";
        if (DIR *d = opendir(dir.c_str())) {
            while (const dirent *e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
                std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (!data.empty()) inputs.push_back(std::move(data));
            }
            closedir(d);
        }
    }
    if (inputs.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> &in = inputs[i++ % inputs.size()];
        benchmark::DoNotOptimize(LLVMFuzzerTestOneInput(in.data(), in.size()));
    }
}
BENCHMARK(Fuzz_DecodeInput);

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

// Two reads of the 4096-byte function, the second with its link speed
// changed: what --compare and each changed tick of --watch do per function.
void Compare_TwoFunctions(benchmark::State &state)
{
    std::vector<uint8_t> after = bytes;
    after[0x72] ^= 0x03;   // LnkSta's speed, in the Express capability at 60
    for (auto _ : state) {
        viewer::FunctionChanges c = viewer::compareFunction(bytes.data(), bytes.size(), after.data(), after.size());
        benchmark::DoNotOptimize(c.registers.data());
    }
}
BENCHMARK(Compare_TwoFunctions);

// Every function of this machine read as pcitable --watch reads it (the
// scan, then each function's 256 bytes and extended space), without and
// with the comparison against the tick before.
std::vector<viewer::FunctionRead> readAll()
{
    std::vector<viewer::FunctionRead> now;
    for (const viewer::PciFunction &fn : viewer::scanBus()) {
        const viewer::ConfigBytes b = viewer::readFunctionDwords(fn.bus, fn.device, fn.function);
        viewer::FunctionRead f{0, fn, std::vector<uint8_t>(b.begin(), b.end())};
        const std::vector<uint8_t> extended = viewer::readExtendedSpace(fn.bus, fn.device, fn.function);
        f.bytes.insert(f.bytes.end(), extended.begin(), extended.end());
        now.push_back(std::move(f));
    }
    return now;
}

void Read_EveryFunction(benchmark::State &state)
{
    if (!kernel) return state.SkipWithError("not run as root, or no PCI function");
    portio::bind(*kernel);
    for (auto _ : state) benchmark::DoNotOptimize(readAll().data());
    portio::unbind();
}
BENCHMARK(Read_EveryFunction);

void Watch_Tick(benchmark::State &state)
{
    if (!kernel) return state.SkipWithError("not run as root, or no PCI function");
    portio::bind(*kernel);
    std::vector<viewer::FunctionRead> previous = readAll();
    for (auto _ : state) {
        std::vector<viewer::FunctionRead> now = readAll();
        benchmark::DoNotOptimize(viewer::compareReads(previous, now).data());
        previous.swap(now);
    }
    portio::unbind();
}
BENCHMARK(Watch_Tick);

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
