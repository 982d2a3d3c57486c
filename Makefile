# Psicloud: `make run` installs what is needed, builds and starts the program;
# `make test` installs, builds and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test test-fast asan bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: there is no display (DISPLAY and WAYLAND_DISPLAY are unset)."; \
	  echo "Run it on a desktop, or in a virtual one: xvfb-run -s '-screen 0 1280x1024x24' $(BUILD)/psicloud"; \
	  exit 1; \
	fi
	@./$(BUILD)/psicloud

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

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPSICLOUD_SANITIZE=ON -DPSICLOUD_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

bench: build
	@QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/psicloud-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
