# Entry points: make run, make check, make test. Each but check installs what is missing first.
BUILD := build
PACKAGE_BUILD := build-package
JOBS := $(shell nproc)
CONFIGURE := -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr

.PHONY: all build run check test deps testdeps bench clean test-asan fuzz win32 test-win32 package package-win32

all: build

deps:
	@scripts/deps.sh base qt

testdeps:
	@scripts/deps.sh base qt test

# The whole tree with its tests, configured afresh each time.
build: testdeps
	@cmake -S . -B $(BUILD) $(CONFIGURE) -DBUILD_TESTING=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only the window and its helper. A tree is configured once, without its
# tests when run is the first to make it; after that the build reruns cmake
# by itself when a CMakeLists.txt changes.
run: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CONFIGURE) -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target pciview pciview-helper
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
		echo "make run: no display to open the pciview window on (DISPLAY is not set)." >&2; \
		echo "Run it from a desktop session, over ssh -X, or see the table as text: cmake --build $(BUILD) --target pcitable; $(BUILD)/pcitable 0 0 0" >&2; \
		exit 1; \
	fi
	$(BUILD)/pciview

# The Debian packages pcitable and pciview, $(PACKAGE_BUILD)/*_VERSION_ARCH.deb,
# from a tree of its own without tests, so that it needs no test tools.
package: deps
	@scripts/deps.sh package
	@[ -f $(PACKAGE_BUILD)/CMakeCache.txt ] || cmake -S . -B $(PACKAGE_BUILD) $(CONFIGURE) -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@cd $(PACKAGE_BUILD) && cpack -G DEB

# The unit and CLI tests (ctest labels unit and cli) in a tree of their own,
# without the window's tests: as an ordinary user, with no root, no display
# server and nothing installed. It needs what the build needs and
# libgtest-dev (scripts/deps.sh base qt test installs them); lspci, where
# installed, is the CLI tests' oracle, and the parts that need it skip where not.
CHECK_BUILD := build-check

check:
	@cmake -S . -B $(CHECK_BUILD) $(CONFIGURE) -DBUILD_TESTING=ON -DPCIVIEW_WINDOW_TESTS=OFF \
		-DPCIVIEW_PACKAGE_TESTS=OFF >/dev/null
	@cmake --build $(CHECK_BUILD) -j $(JOBS) --target check_programs
	ctest --test-dir $(CHECK_BUILD) -L '^(unit|cli)$$' --output-on-failure -j $(JOBS)

# Every test: those of the package check the package of the tested tree,
# those through the real pkexec and polkitd need the polkit group, then the
# Windows program's (test-win32).
test: build
	@scripts/deps.sh package packagetest polkit
	@cd $(BUILD) && cpack -G DEB
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-win32

bench: build
	@scripts/deps.sh bench polkit
	bench/run.sh $(BUILD)
	bench/window.sh $(BUILD)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer; any
# report fails the test that made it. tests/sanitizers.supp says which leaks of
# libraries outside this tree are not ours, and why.
ASAN_BUILD := build-asan
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers.supp:print_suppressions=0

test-asan: testdeps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPCIVIEW_SANITIZE=ON -DPCIVIEW_PACKAGE_TESTS=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS seconds (tests/fuzz/run.sh).
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := parse conversion ports helper cli decode

fuzz: testdeps
	@scripts/deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCIVIEW_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The native Windows program, cross-compiled with mingw-w64: win32 builds the
# 32-bit product, $(WIN32_BUILD)/pciview.exe, with the tests' dlportio.dll and
# window harness beside it. test-win32 checks it by inspection, then runs the
# harness and the program under Wine's i386 loader, emulated by qemu-i386 in a
# Debian 12 tree kept in /var/cache/pciview (made on the first run, as root:
# scripts/i386-tree.sh); then the same sources built for 64-bit Windows under
# wine64. Both on private Xvfb displays.
WIN32_BUILD := build-win32
WIN64_BUILD := build-win64

win32:
	@scripts/deps.sh win
	@cmake -S . -B $(WIN32_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WIN32_BUILD) -j $(JOBS)

# The Windows download, $(WIN32_BUILD)/pciview-VERSION-win32.zip.
package-win32: win32
	@cd $(WIN32_BUILD) && cpack -G ZIP

test-win32: package-win32
	@cmake -S . -B $(WIN64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WIN64_BUILD) -j $(JOBS)
	@scripts/deps.sh wine32
	@if [ "$$(id -u)" = 0 ]; then scripts/i386-tree.sh >/dev/null; fi
	ctest --test-dir $(WIN32_BUILD) --output-on-failure
	ctest --test-dir $(WIN64_BUILD) --output-on-failure

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(PACKAGE_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN32_BUILD) $(WIN64_BUILD)
