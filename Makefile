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
	@echo "lumo: the kit is built, but the assistant application is not built yet; nothing to start."
	@echo "lumo: run 'make test' to exercise what exists."

clean:
	rm -rf $(BUILD_DIR)
