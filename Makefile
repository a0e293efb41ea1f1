# Morvellan: make run | make test | make bench | make soak | make setup
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test bench soak clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja

build: setup configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/Morvellan $(ARGS)

test: build
	bash scripts/run-tests.sh $(BUILD_DIR)

bench: build
	$(BUILD_DIR)/bin/morvellan_bench --benchmark_format=console --benchmark_out=$(BUILD_DIR)/bench.json --benchmark_out_format=json

soak: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -L soak --timeout 1200
	@tail -n 1 $(BUILD_DIR)/soak-report.jsonl 2>/dev/null || true

clean:
	rm -rf $(BUILD_DIR)
