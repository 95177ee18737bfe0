// One refresh on the Linux backend against the floor of 256 direct one-byte reads.
#include "kernel.h"
#include "registertable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The first domain-0 function this machine has, as "0000:BB:DD.F".
std::string firstFunction()
{
    std::string found;
    if (DIR *dir = opendir(portio::KernelBackend::DefaultDevices)) {
        while (dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.rfind("0000:", 0) == 0 && (found.empty() || name < found))
                found = name;
        }
        closedir(dir);
    }
    return found;
}

void Floor_256DirectPreads(benchmark::State &state)
{
    std::string path = std::string(portio::KernelBackend::DefaultDevices) + "/" + firstFunction() + "/config";
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("no readable PCI function");
        return;
    }
    for (auto _ : state) {
        for (int offset = 0; offset < 256; ++offset) {
            unsigned char byte;
            benchmark::DoNotOptimize(pread(fd, &byte, 1, offset));
            benchmark::DoNotOptimize(byte);
        }
    }
    close(fd);
}
BENCHMARK(Floor_256DirectPreads);

void Refresh_KernelBackend(benchmark::State &state)
{
    std::string name = firstFunction();
    unsigned bus = 0, dev = 0, fn = 0;
    if (name.empty() || std::sscanf(name.c_str(), "0000:%x:%x.%x", &bus, &dev, &fn) != 3) {
        state.SkipWithError("no PCI function");
        return;
    }
    static portio::KernelBackend kernel;
    portio::bind(kernel);
    viewer::RegisterTable table;
    table.writeLabels();
    std::string busText = std::to_string(bus), devText = std::to_string(dev), fnText = std::to_string(fn);
    for (auto _ : state) {
        table.refresh(std::string_view(busText), std::string_view(devText), std::string_view(fnText));
        benchmark::DoNotOptimize(table.cell(16, 16).data());
    }
}
BENCHMARK(Refresh_KernelBackend);

}  // namespace

BENCHMARK_MAIN();
