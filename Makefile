# Psicloud: `make run` installs what is needed, builds and starts the program
# (`make explore` the explorer);
SHELL := /bin/bash
# `make test` installs, builds and runs every test, the package's checks too;
# `make package` makes the .deb.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra CMake settings for both builds; CI passes -DPSICLOUD_WERROR=ON.
CMAKE_FLAGS ?=

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run explore test test-fast asan package check-package fuzz bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: there is no display (DISPLAY and WAYLAND_DISPLAY are unset)."; \
	  echo "Run it on a desktop, or in a virtual one: xvfb-run -s '-screen 0 1280x1024x24' $(BUILD)/psicloud"; \
	  exit 1; \
	fi
	@./$(BUILD)/psicloud

# psicloud-explorer, on the state STATE when given: make explore STATE="0.6*1s + 0.8*2p_z"
explore: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make explore: there is no display (DISPLAY and WAYLAND_DISPLAY are unset)."; \
	  echo "Run it on a desktop, or in a virtual one: xvfb-run -s '-screen 0 1400x900x24' $(BUILD)/psicloud-explorer"; \
	  exit 1; \
	fi
	@./$(BUILD)/psicloud-explorer $(if $(STATE),--state "$(STATE)")

# Every test twice: in the release build, and built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the run.
test: test-fast asan
	@cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

test-fast: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The .deb of the release build, in $(BUILD): psicloud_<version>-1_<arch>.deb.
package: build
	@cd $(BUILD) && cpack -G DEB

# The .deb checked as Debian would (made twice and compared, lintian,
# appstreamcli, desktop-file-validate, the manual pages rendered) and run from
# a scratch root. `make test` runs the same script as the test package_check.
check-package: build
	@bash scripts/check-package.sh $(BUILD)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPSICLOUD_SANITIZE=ON -DPSICLOUD_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# libFuzzer runs of the field parsers, number text, the export program's
# arguments and the state grammar, each for FUZZ_SECONDS on a copy of its
# checked-in seed corpus.
# The fuzzers are targets of the build (fuzz/CMakeLists.txt), made with clang
# in a folder of their own; the fuzzers target builds every one of them.
FUZZERS = number number_text export_args state

fuzz:
	@bash scripts/install-deps.sh clang libclang-rt-14-dev
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DPSICLOUD_FUZZ=ON -DPSICLOUD_BUILD_TESTS=OFF -DPSICLOUD_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@set -e; for f in $(FUZZERS); do \
	  rm -rf $(FUZZ_BUILD)/corpus_$$f && mkdir -p $(FUZZ_BUILD)/corpus_$$f && \
	  cp fuzz/corpus/$$f/* $(FUZZ_BUILD)/corpus_$$f/; \
	  dict=""; [ -f fuzz/$$f.dict ] && dict="-dict=fuzz/$$f.dict"; \
	  echo "fuzz_$$f: $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$dict \
	    -artifact_prefix=$(FUZZ_BUILD)/crash_$$f- $(FUZZ_BUILD)/corpus_$$f 2>&1 | \
	    grep -E "^(stat::number_of_executed_units|Done|==|SUMMARY)" ; \
	  [ "$${PIPESTATUS[0]}" = 0 ] || { echo "fuzz_$$f found a failure"; exit 1; }; \
	done

bench: build
	@QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/psicloud-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
