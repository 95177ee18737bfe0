# Entry points: make run, make test. Each installs what is missing first.
BUILD := build
JOBS := $(shell nproc)

.PHONY: all build run test deps bench clean test-asan fuzz

all: build

deps:
	@scripts/deps.sh base qt

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The window needs a display; pcitable prints the same table without one.
run: build
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
		echo "make run: no display to open the pciview window on (DISPLAY is not set)." >&2; \
		echo "Run it from a desktop session, over ssh -X, or see the table as text: $(BUILD)/pcitable 0 0 0" >&2; \
		exit 1; \
	fi
	$(BUILD)/pciview

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@scripts/deps.sh bench
	bench/run.sh $(BUILD)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer; any
# report fails the test that made it. tests/sanitizers.supp says which leaks of
# libraries outside this tree are not ours, and why.
ASAN_BUILD := build-asan
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers.supp:print_suppressions=0

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPCIVIEW_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS seconds (tests/fuzz/run.sh).
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60

fuzz: deps
	@scripts/deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCIVIEW_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_conversion fuzz_ports
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
