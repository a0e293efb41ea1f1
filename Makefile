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
# for FUZZ_SECONDS on a copy of its seeds under ASan and UBSan (leaks inside
# Debian libraries listed in fuzz/lsan.supp). One target alone:
#   make fuzz FUZZ_TARGETS=drum_kits_fuzz:drum_kits FUZZ_SECONDS=300
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_TARGETS ?= fuzz_projectfile:projectfile sampler_state_fuzz:sampler_state zip_directory_fuzz:zip_directory \
	sfz_files_fuzz:sfz_files signed_json_fuzz:signed_json midi_file_fuzz:midi_file articulation_map_fuzz:articulation_map \
	cover_art_fuzz:cover_art recovery_session_fuzz:recovery_session midifx_text_fuzz:midifx_text \
	kept_versions_fuzz:kept_versions templates_fuzz:templates audio_decoders_fuzz:audio_decoders \
	instrument_file_fuzz:instrument_file morvpoly_preset_fuzz:morvpoly_preset drum_kits_fuzz:drum_kits \
	shortcut_presets_fuzz:shortcut_presets inhouse_states_fuzz:inhouse_states host_files_fuzz:host_files \
	plugin_caches_fuzz:plugin_caches package_archive_fuzz:package_archive package_record_fuzz:package_record \
	signed_lists_fuzz:signed_lists theme_layout_fuzz:theme_layout script_library_fuzz:script_library \
	draw_replay_fuzz:draw_replay store_lists_fuzz:store_lists

fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(foreach t,$(FUZZ_TARGETS),$(firstword $(subst :, ,$(t))))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  target=$${t%%:*}; seeds=$${t##*:}; \
	  program=$$(find $(FUZZ_DIR) -name $$target -type f -perm -u+x | head -n 1); \
	  mkdir -p $(FUZZ_DIR)/corpus/$$seeds; \
	  echo "== $$target ($(FUZZ_SECONDS) s)"; \
	  QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=halt_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp $$program -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    $(FUZZ_DIR)/corpus/$$seeds fuzz/corpus/$$seeds; \
	done

clean:
	rm -rf $(BUILD_DIR)
