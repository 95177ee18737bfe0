#!/bin/sh
# Measures one refresh against the floor of direct reads (the window's FRESH
# reads the same 256 bytes), the bus scan against bare vendor-ID reads,
# pcitable against lspci, and pcitable's start and scan
# as an ordinary user through pkexec against root's.
# usage: bench/run.sh BUILD_DIR   (as root: the kernel shows others 64 bytes only)
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
results=$(mktemp)
trap 'rm -f "$results"' EXIT
fn=$(ls /sys/bus/pci/devices | grep '^0000:' | sort | head -n 1)
[ -n "$fn" ] || { echo "no PCI function to measure"; exit 1; }
bdf=${fn#0000:}
bus=${bdf%%:*}; rest=${bdf#*:}; dev=${rest%%.*}; func=${rest#*.}

echo "== one refresh (256 reads) on the Linux backend, $bdf and the next function in turn"
"$build/bench/bench_refresh" --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '
    /_median"/ { name = $1; gsub(/"/, "", name); sub(/_median/, "", name); t[name] = $3 }
    END {
        printf "floor (256 direct preads):    %.2f ms\nrefresh:                      %.2f ms\nratio refresh/floor:          %.3f\n",
            t["Floor_256DirectPreads"] / 1e6, t["Refresh_KernelBackend"] / 1e6,
            t["Refresh_KernelBackend"] / t["Floor_256DirectPreads"]
        printf "refresh through the helper:   %.2f ms\nratio through helper/floor:   %.3f\n",
            t["Refresh_ThroughHelper"] / 1e6, t["Refresh_ThroughHelper"] / t["Floor_256DirectPreads"]
        printf "one round trip to the helper: %.1f us (%.2f%% of the floor)\n",
            t["RoundTrip_ThroughHelper"] / 1e3, 100 * t["RoundTrip_ThroughHelper"] / t["Floor_256DirectPreads"]
        printf "== a scan of domain 0 (256 buses)\n"
        printf "floor (8,192 vendor-ID reads): %.1f ms\nscan as root:                  %.1f ms\nratio scan/floor:              %.2f (goal 1.2 or less)\n",
            t["Floor_8192VendorReads"], t["Scan_KernelBackend"], t["Scan_KernelBackend"] / t["Floor_8192VendorReads"]
        printf "scan through the helper:       %.1f ms (goal under 500)\n", t["Scan_ThroughHelper"]
    }'

echo "== decoding one function of 4096 bytes against one refresh (256 reads)"
"$build/bench/bench_decode" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '
    /_median"/ { name = $1; gsub(/"/, "", name); sub(/_median/, "", name); t[name] = $4 }
    END {
        printf "decode:                        %.1f us CPU\ndecode and the view'"'"'s rows:   %.1f us CPU\n",
            t["Decode_Function"] / 1e3, t["Decode_FunctionAndRows"] / 1e3
        printf "refresh, Linux backend:        %.2f ms CPU\nratio decode/refresh:          %.3f (goal 0.05 or less)\n",
            t["Refresh_KernelBackend"] / 1e6, t["Decode_Function"] / t["Refresh_KernelBackend"]
        printf "refresh, simulated bridge:     %.1f us CPU\nratio decode/simulated refresh: %.2f\n",
            t["Refresh_SimulatedBridge"] / 1e3, t["Decode_Function"] / t["Refresh_SimulatedBridge"]
        printf "compare two 4096-byte reads:   %.1f us CPU\nratio compare/refresh:         %.3f (goal 0.05 or less)\n",
            t["Compare_TwoFunctions"] / 1e3, t["Compare_TwoFunctions"] / t["Refresh_KernelBackend"]
        printf "a watch tick (every function): %.2f ms CPU\nratio tick/plain read:         %.3f (goal 1.05 or less)\n",
            t["Watch_Tick"] / 1e6, t["Watch_Tick"] / t["Read_EveryFunction"]
        printf "fuzz_decode, one input:        %.1f us CPU (%.0f executions/s without sanitizers)\nratio fuzz input/decode:       %.2f\n",
            t["Fuzz_DecodeInput"] / 1e3, 1e9 / t["Fuzz_DecodeInput"], t["Fuzz_DecodeInput"] / t["Decode_Function"]
    }'

echo "== pcitable --watch: peak memory after 10,000 and 100,000 ticks on the simulated bridge while a byte changes"
m1=$("$build/bench/watch_memory" 10000) m2=$("$build/bench/watch_memory" 100000)
awk -v a="$m1" -v b="$m2" 'BEGIN { printf "peak: %d KiB and %d KiB, ratio 100,000/10,000 ticks: %.3f (goal 1.0)\n", a, b, b / a }'

echo "== pcitable --json -v of every function against lspci -vv (whole processes)"
hyperfine -N -w 5 -r 30 --export-json "$results" "$build/pcitable --json -v" "lspci -vv" >/dev/null
python3 - "$results" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
p, l = r[0]["median"], r[1]["median"]
print(f"pcitable --json -v: {p*1e3:.1f} ms, lspci -vv: {l*1e3:.1f} ms, ratio: {p/l:.2f} (goal 1.0 or less)")
PY

echo "== pcitable against lspci -xxx -s $bdf (whole processes)"
hyperfine -N -w 5 -r 50 --export-json "$results" \
    "$build/pcitable \$$bus \$$dev $func" "lspci -xxx -s $bdf" >/dev/null
python3 - "$results" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
p, l = r[0]["median"], r[1]["median"]
print(f"pcitable: {p*1e3:.1f} ms, lspci: {l*1e3:.1f} ms, ratio pcitable/lspci: {p/l:.2f}")
PY

echo "== pcitable -xxx (every function) against lspci -xxx, pcitable -l against lspci -nn (whole processes)"
# Interleaved, so that the load of a shared machine falls on both alike.
python3 - "$build/pcitable" <<'PY'
import statistics, subprocess, sys, time
pcitable = sys.argv[1]
commands = [[pcitable, "-xxx"], ["lspci", "-xxx"], [pcitable, "-l"], ["lspci", "-nn"]]
times = [[] for _ in commands]
for run in range(45):
    for i, command in enumerate(commands):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        if run >= 5:   # the first runs warm the caches
            times[i].append(time.perf_counter() - start)
m = [statistics.median(t) * 1e3 for t in times]
print(f"pcitable -xxx: {m[0]:.1f} ms, lspci -xxx: {m[1]:.1f} ms, ratio: {m[0]/m[1]:.2f} (goal 0.8 or less)")
print(f"pcitable -l: {m[2]:.1f} ms, lspci -nn: {m[3]:.1f} ms, ratio: {m[2]/m[3]:.2f} (goal 1.0 or less)")
PY

echo "== pcitable -vv against lspci -vv: this machine, and the largest dump under tests/fixtures with -F (CPU time)"
# CPU time of the whole process (user and system), interleaved: a shared
# machine's load lengthens wall time, not the work done.
dump=$(ls -S "$here"/../tests/fixtures/*.lspci "$here"/../tests/fixtures/dumps/*.lspci 2>/dev/null | head -n 1)
python3 - "$build/pcitable" "$dump" <<'PY'
import os, statistics, subprocess, sys
pcitable, dump = sys.argv[1], sys.argv[2]
ids = ["-i", "/usr/share/misc/pci.ids"]
pairs = [("this machine", [pcitable, "-vv"] + ids, ["lspci", "-vv"] + ids),
         ("-F " + os.path.basename(dump), [pcitable, "-vv", "-F", dump] + ids, ["lspci", "-vv", "-F", dump] + ids)]
def cpu(command):
    p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(p.pid, 0)
    return usage.ru_utime + usage.ru_stime
for name, ours, theirs in pairs:
    a, b = [], []
    for run in range(25):
        x, y = cpu(ours), cpu(theirs)
        if run >= 3:
            a.append(x); b.append(y)
    ma, mb = statistics.median(a) * 1e3, statistics.median(b) * 1e3
    print(f"{name}: pcitable -vv {ma:.1f} ms, lspci -vv {mb:.1f} ms, ratio: {ma/mb:.2f} (goal 1.0 or less)")
PY

echo "== pcitable's start as an ordinary user through pkexec and pciview-helper against root, $bdf"
"$here/../scripts/polkit-env.sh" "$build" "$here/start_through_helper.sh" "\$$bus" "\$$dev" "$func"

echo "== pcitable -l (a scan of domain 0) as an ordinary user through pkexec and pciview-helper"
"$here/../scripts/polkit-env.sh" "$build" "$here/scan_through_helper.sh"
