# Lumo: `make run` starts the assistant, `make test` runs the whole suite.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps configure build test format-check bench run clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@scripts/run-tests $(BUILD_DIR)

# Fails on any tracked source that clang-format would change; seconds, no build needed.
format-check:
	@git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror

bench: build
	@scripts/run-bench $(BUILD_DIR)

run: build
	@echo "lumo: the kit is built, but the assistant application is not built yet; nothing to start."
	@echo "lumo: run 'make test' to exercise what exists."

clean:
	rm -rf $(BUILD_DIR)
