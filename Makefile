# Vantrel. The two commands that matter:
#   make run    install what is missing, build, create the default hosted
#               machine, install Vantrel into it and start it
#   make test   install what is missing, build, run every test
#
# Both work for an ordinary user: packages are installed through sudo, and
# only when some are missing.
#
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in
# a folder of its own. BUILD_DIR names the build folder, CMAKE_FLAGS adds
# options to every configure step (build, bench and fuzz alike), and
# GENERATOR= leaves the generator to CMake (Unix Makefiles) instead of Ninja.
#
#   make bench  build the benchmarks (optimised, in build-bench) and print
#               their figures
#   make fuzz   build the libFuzzer targets with clang (in build-fuzz) and
#               run each for FUZZ_SECONDS seconds
#   make package  build the Debian package vantrel_VERSION_ARCH.deb (in the
#               build folder) for `apt-get install ./vantrel_*.deb`

SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DVANTREL_SANITIZE=ON
else
BUILD_DIR ?= build
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# An ordinary user packs the files as root's through fakeroot.
AS_ROOT := $(shell [ "$$(id -u)" -eq 0 ] || echo fakeroot)

.PHONY: all deps configure build test run package bench fuzz clean

all: build

deps:
	@scripts/install-deps

# A new build folder is configured with the generator and CMAKE_FLAGS; an
# existing one takes CMAKE_FLAGS given later as well (its generator stays).
configure:
ifneq ($(wildcard $(BUILD_DIR)/CMakeCache.txt),)
	$(if $(strip $(CMAKE_FLAGS)),cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS),@true)
else
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) $(CMAKE_FLAGS)
endif

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: build
	@scripts/run-vantrel $(BUILD_DIR)/bin

package: build
	cd $(BUILD_DIR) && $(AS_ROOT) cpack -G DEB
	@ls $(BUILD_DIR)/vantrel_*.deb

BENCH_DIR ?= build-bench
BENCH_PACKAGES :=
bench:
	@scripts/install-deps $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_DIR) $(if $(wildcard $(BENCH_DIR)/CMakeCache.txt),,$(GENERATOR)) -DCMAKE_BUILD_TYPE=Release \
	    -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	bench/run $(BENCH_DIR)

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PACKAGES := clang libclang-rt-14-dev llvm-14
fuzz:
	@scripts/install-deps $(FUZZ_PACKAGES)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(if $(wildcard $(FUZZ_DIR)/CMakeCache.txt),,$(GENERATOR)) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(sort build build-sanitize $(BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR))
