# Lumo: `make run` starts the assistant, `make test` runs the whole suite.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps configure build test bench run clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@scripts/run-tests $(BUILD_DIR)

bench: build
	@scripts/run-bench $(BUILD_DIR)

run: build
	@if [ -z "$$DISPLAY" ]; then \
	  echo "lumo: no display (DISPLAY is not set): Lumo is a tray application for a desktop session."; \
	  echo "lumo: to run it without one, use a virtual display: xvfb-run -a $(BUILD_DIR)/app/lumo"; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/app/lumo

clean:
	rm -rf $(BUILD_DIR)
