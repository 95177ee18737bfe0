#!/bin/sh
# Runs each fuzz target named for SECONDS seconds, starting from its checked-in
# corpus, and fails on any finding. An input that fails is written into the
# checked-in corpus, where the ordinary tests (fuzz_corpus_*) run it from then
# on: commit it with the fix.
# usage: tests/fuzz/run.sh BUILD_DIR SECONDS TARGET...   (TARGET: parse for fuzz_parse)
set -eu
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
# A smaller quarantine and shorter allocation stacks than ASan's defaults:
# the decoder allocates a string for every field, and at the defaults ASan's
# bookkeeping of each took about a third of a run. A freed block still waits
# behind 32 MB of others (a run frees far less) and a report still names the
# allocating code. Flags given by the caller win.
export ASAN_OPTIONS="quarantine_size_mb=32:malloc_context_size=8${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
status=0
passed=0
failed=0
for target in "$@"; do
    # Inputs that reach new code go here, not into the checked-in seeds.
    work=$build/fuzz-corpus/$target
    log=$build/fuzz-$target.log
    mkdir -p "$work"
    echo "fuzz_$target: ${seconds}s"
    if "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$here/corpus/$target/" "$work" "$here/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
        echo "  $runs executions, $cov, corpus $(ls "$work" | wc -l) inputs"
        passed=$((passed + 1))
    else
        echo "  FINDING, kept in tests/fuzz/corpus/$target/; the end of $log:"
        tail -n 40 "$log"
        status=1
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
