# Lumo: `make run` starts the assistant, `make test` runs the whole suite.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)
# The sanitizer build: the kit, its tests and the fuzz targets under ASan and UBSan (clang).
ASAN_DIR ?= build-asan
ASAN_FLAGS ?= -DCMAKE_BUILD_TYPE=Sanitize -DLUMO_SANITIZE=ON -DLUMO_KIT_ONLY=ON \
	-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
FUZZ_SECONDS ?= 60

.PHONY: deps configure build test soak soak-asan format-check asan test-asan fuzz bench previews run clean

deps:
	@LUMO_WHISPER_DIR=$(BUILD_DIR)/whisper scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@scripts/run-tests $(BUILD_DIR)

# The kill and race tests again at SOAK_ROUNDS rounds each (make test runs a few), and the
# long day of use (LUMO_DAY_MINUTES of working, 60 by default).
SOAK_ROUNDS ?= 2000
SOAK_TESTS ?= Kill|Races|Racing|Temporaries|AtOnce|CreatingASpace|Concurrent|Parallel|LoseNo|LosesNo|LoseEach|LosingWrites|Meanwhile|Outlasts|AppendedDuring|AppendsDuring|ExcludeEachOther|SeveralProcesses|WaitsForAnotherWriter|BackingUpTheSameDay|WhileItIsWritten|DayOfUse
soak: build
	@LUMO_SOAK_ROUNDS=$(SOAK_ROUNDS) scripts/run-tests $(BUILD_DIR) -R '$(SOAK_TESTS)' --timeout 36000

# The day of use with the app itself under ASan and UBSan: its own build folder (the app,
# its probes and the day's tests only: the kit-only sanitizer build above stays CI's), the
# short and the long day; any sanitizer report in the app's output fails the day.
ASAN_APP_DIR ?= build-asan-app
ASAN_APP_FLAGS ?= -DCMAKE_BUILD_TYPE=Sanitize -DLUMO_SANITIZE=ON -DLUMO_KIT_ONLY=OFF \
	-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
soak-asan: deps
	@cmake -S . -B $(ASAN_APP_DIR) -G Ninja $(ASAN_APP_FLAGS) >/dev/null
	@cmake --build $(ASAN_APP_DIR) -j $(JOBS) --target lumo app_window_probe app_gtk_probe app_day_tests
	@LUMO_SOAK_ROUNDS=$(SOAK_ROUNDS) ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		scripts/run-tests $(ASAN_APP_DIR) -R DayOfUse --timeout 36000

asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja $(ASAN_FLAGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

# The kit suite again under the sanitizers: any report fails the test that caused it.
test-asan: asan
	@ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		scripts/run-tests $(ASAN_DIR)

# Every fuzz target for FUZZ_SECONDS each (make fuzz FUZZ_SECONDS=5 for a quick pass).
fuzz: asan
	@scripts/run-fuzz $(ASAN_DIR) $(FUZZ_SECONDS)

# Fails on any tracked source that clang-format would change, and on any include, DEPS or
# link entry against the folder orders in kit/LAYERS and app/LAYERS (the check itself is
# tried on each form that breaks them); seconds, no build needed. `make test` checks the
# built tree again, as the compiler resolved it.
format-check:
	@git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror
	@scripts/check-layers
	@scripts/check-soak
	@scripts/tests/check-layers-forms --source-only

bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@scripts/run-bench $(BUILD_DIR)

# Every preview rendered offscreen into previews/, with previews/summary.txt.
previews: build
	@$(BUILD_DIR)/app/preview/lumo-render-previews --out previews

# The app alone in a build folder of its own: the packages it needs at run time and the
# `lumo` target with the helpers it starts; no test, probe or benchmark is configured.
RUN_DIR ?= build-run
run:
	@LUMO_WHISPER_DIR=$(RUN_DIR)/whisper scripts/install-deps --run
	@cmake -S . -B $(RUN_DIR) -G Ninja $(CMAKE_FLAGS) -DLUMO_TESTS=OFF >/dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS) --target lumo
	@if [ -z "$$DISPLAY" ]; then \
	  echo "lumo: no display (DISPLAY is not set): Lumo is a tray application for a desktop session."; \
	  echo "lumo: to run it without one, use a virtual display: xvfb-run -a $(RUN_DIR)/app/lumo"; \
	  exit 1; \
	fi
	@$(RUN_DIR)/app/lumo

clean:
	rm -rf $(BUILD_DIR) $(RUN_DIR) $(ASAN_DIR) $(ASAN_APP_DIR)
