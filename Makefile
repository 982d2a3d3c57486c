# Psicloud: `make run` installs what is needed, builds and starts the program;
# `make test` installs, builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench clean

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

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/psicloud-bench

clean:
	rm -rf $(BUILD)
