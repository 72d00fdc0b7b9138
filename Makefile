# Thin wrapper over the CMake presets: every verb first makes sure the
# toolchain is installed, configures once, then forwards to CMake/CTest.
BUILD ?= build
PRESET ?= default
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc)

.PHONY: all toolchain configure demo test bench fuzz install deb clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

toolchain:
	@scripts/install-toolchain

configure: toolchain
	@test -f $(BUILD)/CMakeCache.txt || cmake --preset $(PRESET) -B $(BUILD) >/dev/null

demo: all
	@scripts/demo $(BUILD)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Builds the benchmark (and the modules it depends on), then times the shipped
# tavrik.o against a baseline object (BASELINE=path/to/tavrik.o, or the module
# of BASELINE_COMMIT built from git history; by default of the commit
# bench/CMakeLists.txt names)
# and its general-loop build, and draws the chart (CHART=path.png).
CHART ?= $(BUILD)/bench-chart.png
BASELINE ?=
BASELINE_COMMIT ?=
bench: configure
	cmake -DBENCH_BASELINE="$(BASELINE)" -DBENCH_BASELINE_COMMIT="$(BASELINE_COMMIT)" $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target bench_resample
	$(BUILD)/bench/bench_resample $(BUILD)/out/tavrik.o $(BUILD)/out/tavrik_general.o \
	  $(BUILD)/out/tavrik_base.o --chart $(CHART)

fuzz: all
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || cmake --preset fuzz -B $(FUZZ_BUILD) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_SEED_BUILD=$(BUILD) scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: all
	cmake --install $(BUILD) --prefix $(or $(PREFIX),$(BUILD)/sysroot)

# The Debian packages tavrik and tavrik-dev (i386), built with debhelper over
# the build tree, into $(BUILD)/deb.
deb: all
	scripts/make-deb $(BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
