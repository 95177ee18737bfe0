# Entry points: make run, make test. Each installs what is missing first.
BUILD := build
JOBS := $(shell nproc)

.PHONY: all build run test deps bench clean

all: build

deps:
	@scripts/deps.sh base

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/pcitable 0 0 0

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@scripts/deps.sh bench
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
