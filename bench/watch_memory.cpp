// pcitable --watch's loop for N ticks over the simulated bridge, a byte
// changing on every tick; prints the process's peak memory in KiB. Run with
// two counts, the two peaks show whether memory grows with the ticks.
#include "changes.h"
#include "lspcidump.h"
#include "portio.h"
#include "simulated.h"
#include "textfile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    const long ticks = argc > 1 ? std::atol(argv[1]) : 100000;
    portio::SimulatedBridge bridge(
        portio::parseLspciDump(viewer::readTextFile(FIXTURE_DIR "/qemu-virtio.lspci", 1u << 20)));
    portio::bind(bridge);
    long tick = 0;
    auto read = [&](std::vector<viewer::FunctionRead> &now) {
        bridge.images()[{0, 3, 0}][0x04] ^= 0x04;   // BusMaster flips on every tick
        // The functions the bridge holds, each probed and read as -s probes
        // one slot: a whole scan per tick would only make the run long.
        for (const auto &[address, image] : bridge.images()) {
            viewer::PciFunction fn;
            if (!viewer::probeListed(address.bus, address.device, address.function, fn)) continue;
            const viewer::ConfigBytes b = viewer::readFunctionDwords(fn.bus, fn.device, fn.function);
            now.push_back({0, fn, std::vector<uint8_t>(b.begin(), b.end())});
        }
        bridge.clearTraffic();   // the bridge's own log of accesses is no part of the watch
        if (++tick == ticks) std::raise(SIGINT);
        return true;
    };
    size_t lines = 0;
    auto write = [&](const std::string &text) {
        lines += !text.empty();
        return true;
    };
    if (!pcitable::watch(1e-6, read, viewer::PciIds(), false, false, write)) return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return lines + 1 >= size_t(ticks) ? 0 : 1;
}
