# Vantrel. The two commands that matter:
#   make run    install what is missing, build, create the default hosted
#               machine, install Vantrel into it and start it
#   make test   install what is missing, build, run every test
#
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in
# a folder of its own.

SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DVANTREL_SANITIZE=ON
else
BUILD_DIR ?= build
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps build test run clean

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

clean:
	rm -rf build build-sanitize
