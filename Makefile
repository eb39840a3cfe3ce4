# Vantrel. The two commands that matter:
#   make run    install what is missing, build, create the default hosted
#               machine, install Vantrel into it and start it
#   make test   install what is missing, build, run every test
#
# Both work for an ordinary user: packages are installed through sudo, and
# only when some are missing.
#
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in
# a folder of its own.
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

.PHONY: all deps build test run package bench fuzz clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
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
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	bench/run $(BENCH_DIR)

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PACKAGES := clang libclang-rt-14-dev llvm-14
fuzz:
	@scripts/install-deps $(FUZZ_PACKAGES)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize $(BENCH_DIR) $(FUZZ_DIR)
