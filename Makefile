# Morvellan: make run | make test | make bench | make soak | make fuzz | make setup
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test bench soak fuzz clean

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

# The libFuzzer targets of fuzz/, built by clang in their own folder, each run
# for FUZZ_SECONDS on a copy of its seeds under ASan and UBSan.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_TARGETS ?= fuzz_projectfile:projectfile sampler_state_fuzz:sampler_state zip_directory_fuzz:zip_directory \
	sfz_files_fuzz:sfz_files signed_json_fuzz:signed_json midi_file_fuzz:midi_file articulation_map_fuzz:articulation_map \
	cover_art_fuzz:cover_art recovery_session_fuzz:recovery_session midifx_text_fuzz:midifx_text

fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(foreach t,$(FUZZ_TARGETS),$(firstword $(subst :, ,$(t))))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  target=$${t%%:*}; seeds=$${t##*:}; \
	  program=$$(find $(FUZZ_DIR) -name $$target -type f -perm -u+x | head -n 1); \
	  mkdir -p $(FUZZ_DIR)/corpus/$$seeds; \
	  echo "== $$target ($(FUZZ_SECONDS) s)"; \
	  UBSAN_OPTIONS=halt_on_error=1 $$program -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    $(FUZZ_DIR)/corpus/$$seeds fuzz/corpus/$$seeds; \
	done

clean:
	rm -rf $(BUILD_DIR)
